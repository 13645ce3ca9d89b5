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
display > PORT <hostport>
display < 200 Active data connection established.
state 2
state 7
display > APPE log.txt
display < 125 Data connection already open. Transfer starting.
display < 425 Can't open data connection.
display ! STOR Failed
state 1
done 19 425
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
PORT <hostport>
APPE log.txt
QUIT
