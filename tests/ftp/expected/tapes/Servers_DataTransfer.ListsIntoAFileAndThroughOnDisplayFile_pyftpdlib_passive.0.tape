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
display > PASV
display < 227 Entering passive mode (<hostport>).
state 2
state 7
display > LIST list
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 151 bytes received/sent in <time>
state 2
state 1
done 7 0
state 7
display > PASV
display < 227 Entering passive mode (<hostport>).
state 2
state 7
display > LIST list
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 151 bytes received/sent in <time>
state 2
state 1
done 7 0
state 7
display > PASV
display < 227 Entering passive mode (<hostport>).
state 2
state 7
display > NLST list
display < 125 Data connection already open. Transfer starting.
display < 226 Transfer complete.
display ! 21 bytes received/sent in <time>
state 2
state 1
done 8 0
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
PASV
LIST list
PASV
LIST list
PASV
NLST list
QUIT
