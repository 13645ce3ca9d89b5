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
display > DELE no-such-file.txt
display < 550 Delete operation failed.
state 1
state 7
display > PWD
display < 257 "<tmp>/home" is the current directory
state 1
state 7
display > DELE five.txt
display < 250 Delete operation successful.
state 1
state 7
display > PWD
display < 257 "<tmp>/home" is the current directory
state 1
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
--- commands
USER <user>
PASS <password>
DELE no-such-file.txt
PWD
DELE five.txt
PWD
QUIT
