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
display > PORT <hostport>
display < 550 Permission denied.
state 2
state 7
display > PASV
display < 550 Permission denied.
state 1
done 7 550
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
PASV
QUIT
