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
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 15 0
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
state 7
display > CWD <tmp>/home/chains
display < 250 Directory successfully changed.
state 2
state 7
display > TYPE I
display < 200 Switching to Binary mode.
state 2
state 7
display > PORT <hostport>
display < 200 PORT command successful. Consider using PASV.
state 2
state 7
display > RETR get.bin
display < 150 Opening BINARY mode data connection for get.bin (70000 bytes).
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
state 7
display > CWD <tmp>/home/chains
display < 250 Directory successfully changed.
state 2
state 7
display > TYPE I
display < 200 Switching to Binary mode.
state 2
state 7
display > PORT <hostport>
display < 200 PORT command successful. Consider using PASV.
state 2
state 7
display > REST 30000
display < 350 Restart position accepted (30000).
state 2
state 7
display > RETR get.bin
display < 150 Opening BINARY mode data connection for get.bin (70000 bytes).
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
state 7
display > CWD <tmp>/home/chains
display < 250 Directory successfully changed.
state 2
state 7
display > PORT <hostport>
display < 200 PORT command successful. Consider using PASV.
state 2
state 7
display > LIST
display < 150 Here comes the directory listing.
display < 226 Directory send OK.
display ! 65 bytes received/sent in <time>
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
state 7
display > CWD <tmp>/home/chains
display < 250 Directory successfully changed.
state 2
state 7
display > PORT <hostport>
display < 200 PORT command successful. Consider using PASV.
state 2
state 7
display > NLST
display < 150 Here comes the directory listing.
display < 226 Directory send OK.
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
CWD <tmp>/home/chains
TYPE I
PORT <hostport>
RETR get.bin
QUIT
USER <user>
PASS <password>
CWD <tmp>/home/chains
TYPE I
PORT <hostport>
REST 30000
RETR get.bin
QUIT
USER <user>
PASS <password>
CWD <tmp>/home/chains
PORT <hostport>
LIST
QUIT
USER <user>
PASS <password>
CWD <tmp>/home/chains
PORT <hostport>
NLST
QUIT
