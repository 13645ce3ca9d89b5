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
display > CWD outer
display < 250 Directory successfully changed.
state 1
done 4 0
state 7
display > CWD inner
display < 250 Directory successfully changed.
state 1
done 4 0
state 7
display > TYPE A
display < 200 Switching to ASCII mode.
state 1
done 37 0
state 7
display > PORT <hostport>
display < 200 PORT command successful. Consider using PASV.
state 2
state 7
display > LIST
display ! 425 No data connection from the server 4 seconds after the transfer command
display > ABOR
display > NOOP
display ! No answer after ABOR: connecting again to go on in passive mode
state 2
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
display > CWD outer/inner
display < 250 Directory successfully changed.
state 2
state 7
display > TYPE A
display < 200 Switching to ASCII mode.
state 2
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > LIST
display < 150 Here comes the directory listing.
display < 226 Directory send OK.
display ! 66 bytes received/sent in <time>
state 2
state 1
done 7 0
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
CWD outer
CWD inner
TYPE A
PORT <hostport>
LIST
ABOR
NOOP
USER <user>
PASS <password>
CWD outer/inner
TYPE A
PASV
LIST
QUIT
