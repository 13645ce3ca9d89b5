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
display > REST 100
display < 350 Restart position accepted (100).
state 2
state 1
done 39 550
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > RETR data.bin
display < 150 Opening BINARY mode data connection for data.bin (200000 bytes).
display ! Error writing local file
display < 226 Transfer complete.
display ! 199900 bytes received/sent in <time>
state 1
done 10 550
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > RETR small.txt
display < 150 Opening BINARY mode data connection for small.txt (13 bytes).
display ! Error writing local file
display < 226 Transfer complete.
display ! 13 bytes received/sent in <time>
state 1
done 10 550
state 7
display > PWD
display < 257 "<tmp>/home" is the current directory
state 1
done 32 0
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 15 0
