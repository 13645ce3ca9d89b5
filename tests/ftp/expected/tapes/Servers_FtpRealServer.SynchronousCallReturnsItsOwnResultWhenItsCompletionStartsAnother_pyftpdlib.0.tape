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
display > DELE no-such-file.txt
display < 550 No such file or directory.
state 1
state 7
display > PWD
display < 257 "/" is the current directory.
state 1
state 7
display > DELE five.txt
display < 250 File removed.
state 1
state 7
display > PWD
display < 257 "/" is the current directory.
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
