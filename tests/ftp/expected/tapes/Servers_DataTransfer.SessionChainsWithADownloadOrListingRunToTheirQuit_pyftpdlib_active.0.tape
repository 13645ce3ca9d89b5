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
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 15 0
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
state 7
display > CWD /chains
display < 250 "/chains" is the current directory.
state 2
state 7
display > TYPE I
display < 200 Type set to: Binary.
state 2
state 7
display > PORT <hostport>
display < 200 Active data connection established.
state 2
state 7
display > RETR get.bin
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 70000 bytes received/sent in <time>
state 2
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 6 0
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
state 7
display > CWD /chains
display < 250 "/chains" is the current directory.
state 2
state 7
display > TYPE I
display < 200 Type set to: Binary.
state 2
state 7
display > PORT <hostport>
display < 200 Active data connection established.
state 2
state 7
display > REST 30000
display < 350 Restarting at position 30000.
state 2
state 7
display > RETR get.bin
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 40000 bytes received/sent in <time>
state 2
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 40 0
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
state 7
display > CWD /chains
display < 250 "/chains" is the current directory.
state 2
state 7
display > PORT <hostport>
display < 200 Active data connection established.
state 2
state 7
display > LIST
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 74 bytes received/sent in <time>
state 2
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 11 0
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
state 7
display > CWD /chains
display < 250 "/chains" is the current directory.
state 2
state 7
display > PORT <hostport>
display < 200 Active data connection established.
state 2
state 7
display > NLST
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 9 bytes received/sent in <time>
state 2
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 12 0
--- commands
USER <user>
PASS <password>
TYPE I
QUIT
USER <user>
PASS <password>
CWD /chains
TYPE I
PORT <hostport>
RETR get.bin
QUIT
USER <user>
PASS <password>
CWD /chains
TYPE I
PORT <hostport>
REST 30000
RETR get.bin
QUIT
USER <user>
PASS <password>
CWD /chains
PORT <hostport>
LIST
QUIT
USER <user>
PASS <password>
CWD /chains
PORT <hostport>
NLST
QUIT
