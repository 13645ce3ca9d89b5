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
display > SIZE huge.bin
display < 213 4294979641
state 1
done 17 0
state 7
display > PASV
display < 227 Entering passive mode (<hostport>).
state 2
state 7
display > REST 4294975545
display < 350 Restarting at position 4294975545.
state 2
state 7
display > RETR huge.bin
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 4096 bytes received/sent in <time>
state 2
state 1
done 39 0
state 7
display > PASV
display < 227 Entering passive mode (<hostport>).
state 2
state 7
display > REST 4294976569
display < 350 Restarting at position 4294976569.
state 2
state 7
display > STOR up-huge.bin
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 3072 bytes received/sent in <time>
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
SIZE huge.bin
PASV
REST 4294975545
RETR huge.bin
PASV
REST 4294976569
STOR up-huge.bin
QUIT
