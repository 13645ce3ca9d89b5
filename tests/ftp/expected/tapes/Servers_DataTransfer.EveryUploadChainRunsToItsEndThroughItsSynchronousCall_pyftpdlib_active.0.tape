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
display > STOR c-put.bin
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 50000 bytes received/sent in <time>
state 2
state 1
done 18 0
state 7
display > PORT <hostport>
display < 200 Active data connection established.
state 2
state 7
display > STOR c-restput.bin
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 50000 bytes received/sent in <time>
state 2
state 1
done 18 0
state 7
display > PORT <hostport>
display < 200 Active data connection established.
state 2
state 7
display > APPE c-append.bin
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 50000 bytes received/sent in <time>
state 2
state 1
done 19 0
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
display > CWD /
display < 250 "/" is the current directory.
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
display > STOR c-transmit.bin
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 50000 bytes received/sent in <time>
state 2
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 18 0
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
display > CWD /
display < 250 "/" is the current directory.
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
display > STOR c-restart.bin
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 50000 bytes received/sent in <time>
state 2
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 18 0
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
display > CWD /
display < 250 "/" is the current directory.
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
display > APPE c-tappend.bin
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 50000 bytes received/sent in <time>
state 2
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 19 0
--- commands
USER <user>
PASS <password>
TYPE I
PORT <hostport>
STOR c-put.bin
PORT <hostport>
STOR c-restput.bin
PORT <hostport>
APPE c-append.bin
QUIT
USER <user>
PASS <password>
CWD /
TYPE I
PORT <hostport>
STOR c-transmit.bin
QUIT
USER <user>
PASS <password>
CWD /
TYPE I
PORT <hostport>
STOR c-restart.bin
QUIT
USER <user>
PASS <password>
CWD /
TYPE I
PORT <hostport>
APPE c-tappend.bin
QUIT
