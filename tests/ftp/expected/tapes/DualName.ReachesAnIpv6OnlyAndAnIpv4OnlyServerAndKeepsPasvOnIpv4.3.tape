state 3
state 6
display < 220 pyftpdlib 1.5.7 ready.
state 4
state 2
state 7
display > USER <user>
display < 331 Username ok, send password.
state 2
state 7
display > PASS ****
display < 230 Login successful.
state 2
state 1
done 5 0
state 7
display > TYPE I
display < 200 Type set to: Binary.
state 1
done 37 0
state 7
display > PORT <hostport>
display < 200 Active data connection established.
state 2
state 7
display > LIST v6
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 75 bytes received/sent in <time>
state 2
state 1
done 7 0
state 7
display > PORT <hostport>
display < 200 Active data connection established.
state 2
state 7
display > RETR v6/data.bin
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 262144 bytes received/sent in <time>
state 2
state 1
done 10 0
state 7
display > PORT <hostport>
display < 200 Active data connection established.
state 2
state 7
display > STOR up.bin
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 262144 bytes received/sent in <time>
state 2
state 1
done 18 0
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 15 0
--- commands
USER <user>
PASS <password>
TYPE I
PORT <hostport>
LIST v6
PORT <hostport>
RETR v6/data.bin
PORT <hostport>
STOR up.bin
QUIT
