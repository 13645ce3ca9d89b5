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
display > SYST
display < 215 UNIX Type: L8
state 2
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 13 0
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
display > CWD work
display < 250 Directory successfully changed.
state 2
state 7
display > SIZE five.txt
display < 213 5
state 2
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 17 0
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
display > CWD work
display < 250 Directory successfully changed.
state 2
state 7
display > MKD made
display < 257 "<tmp>/home/work/made" created
state 2
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 30 0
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
display > CWD work
display < 250 Directory successfully changed.
state 2
state 7
display > RMD made
display < 250 Remove directory operation successful.
state 2
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 31 0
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
display > CWD work
display < 250 Directory successfully changed.
state 2
state 7
display > RNFR five.txt
display < 350 Ready for RNTO.
state 2
state 7
display > RNTO six.txt
display < 250 Rename successful.
state 2
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 24 0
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
display > CWD work
display < 250 Directory successfully changed.
state 2
state 7
display > DELE six.txt
display < 250 Delete operation successful.
state 2
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 29 0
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
display > CWD work
display < 250 Directory successfully changed.
state 2
state 7
display > NOOP
display < 200 NOOP ok.
state 2
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 35 0
--- commands
USER <user>
PASS <password>
SYST
QUIT
USER <user>
PASS <password>
CWD work
SIZE five.txt
QUIT
USER <user>
PASS <password>
CWD work
MKD made
QUIT
USER <user>
PASS <password>
CWD work
RMD made
QUIT
USER <user>
PASS <password>
CWD work
RNFR five.txt
RNTO six.txt
QUIT
USER <user>
PASS <password>
CWD work
DELE six.txt
QUIT
USER <user>
PASS <password>
CWD work
NOOP
QUIT
