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
display < 227 Entering passive mode (127,0,0,1,200).
state 2
state 1
done 10 550
state 7
display > PWD
display < 257 "/" is the current directory.
state 1
done 32 0
--- commands
USER <user>
PASS <password>
TYPE I
PASV
PWD
