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
display < 530 Authentication failed.
state 1
done 5 530
--- commands
USER <user>
PASS <password>
