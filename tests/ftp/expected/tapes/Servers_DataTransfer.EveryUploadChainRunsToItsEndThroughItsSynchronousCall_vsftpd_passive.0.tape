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
display > STOR c-put.bin
display < 150 Ok to send data.
display < 226 Transfer complete.
display ! 50000 bytes received/sent in <time>
state 2
state 1
done 18 0
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > STOR c-restput.bin
display < 150 Ok to send data.
display < 226 Transfer complete.
display ! 50000 bytes received/sent in <time>
state 2
state 1
done 18 0
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > APPE c-append.bin
display < 150 Ok to send data.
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
display > CWD <tmp>/home
display < 250 Directory successfully changed.
state 2
state 7
display > TYPE I
display < 200 Switching to Binary mode.
state 2
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > STOR c-transmit.bin
display < 150 Ok to send data.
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
display > CWD <tmp>/home
display < 250 Directory successfully changed.
state 2
state 7
display > TYPE I
display < 200 Switching to Binary mode.
state 2
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > STOR c-restart.bin
display < 150 Ok to send data.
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
display > CWD <tmp>/home
display < 250 Directory successfully changed.
state 2
state 7
display > TYPE I
display < 200 Switching to Binary mode.
state 2
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > APPE c-tappend.bin
display < 150 Ok to send data.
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
PASV
STOR c-put.bin
PASV
STOR c-restput.bin
PASV
APPE c-append.bin
QUIT
USER <user>
PASS <password>
CWD <tmp>/home
TYPE I
PASV
STOR c-transmit.bin
QUIT
USER <user>
PASS <password>
CWD <tmp>/home
TYPE I
PASV
STOR c-restart.bin
QUIT
USER <user>
PASS <password>
CWD <tmp>/home
TYPE I
PASV
APPE c-tappend.bin
QUIT
