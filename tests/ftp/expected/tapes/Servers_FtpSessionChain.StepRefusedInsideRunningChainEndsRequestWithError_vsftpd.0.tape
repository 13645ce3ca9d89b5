state 3
state 6
display < 220 (vsFTPd 3.0.3)
state 4
state 2
state 1
done 5 500
state 5
state 1
state 3
state 6
display < 220 (vsFTPd 3.0.3)
state 4
state 2
state 7
display > USER <user>
display < 331 Please specify the password.
state 2
state 1
done 5 500
state 5
state 1
--- commands
USER <user>
