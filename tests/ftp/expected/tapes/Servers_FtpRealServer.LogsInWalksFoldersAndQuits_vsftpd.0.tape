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
display > PWD
display < 257 "<tmp>/home" is the current directory
state 1
done 32 0
state 7
display > CWD sub
display < 250 Directory successfully changed.
state 1
done 4 0
state 7
display > PWD
display < 257 "<tmp>/home/sub" is the current directory
state 1
done 32 0
state 7
display > CDUP
display < 250 Directory successfully changed.
state 1
done 34 0
state 7
display > PWD
display < 257 "<tmp>/home" is the current directory
state 1
done 32 0
state 7
display > CWD five.txt
display < 550 Failed to change directory.
state 1
done 4 550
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
PWD
CWD sub
PWD
CDUP
PWD
CWD five.txt
QUIT
