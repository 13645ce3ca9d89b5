state 3
state 6
display < 220 (vsFTPd 3.0.3)
state 4
state 2
state 7
display > USER <user>
display < 331 Please specify the password.
state 2
state 7
display > PASS ****
display < 230 Login successful.
state 2
state 1
done 5 0
state 7
display > TYPE I
display < 200 Switching to Binary mode.
state 1
done 37 0
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > REST 120000
display < 350 Restart position accepted (120000).
state 2
state 7
display > RETR resume.bin
display < 150 Opening BINARY mode data connection for resume.bin (300000 bytes).
display < 226 Transfer complete.
display ! 180000 bytes received/sent in <time>
state 2
state 1
done 39 0
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > REST 100000
display < 350 Restart position accepted (100000).
state 2
state 7
display > STOR restart.bin
display < 150 Ok to send data.
display < 226 Transfer complete.
display ! 200000 bytes received/sent in <time>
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
PASV
REST 120000
RETR resume.bin
PASV
REST 100000
STOR restart.bin
QUIT
