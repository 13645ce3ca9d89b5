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
display < 530 Login incorrect.
state 1
done 5 530
--- commands
USER <user>
PASS <password>
