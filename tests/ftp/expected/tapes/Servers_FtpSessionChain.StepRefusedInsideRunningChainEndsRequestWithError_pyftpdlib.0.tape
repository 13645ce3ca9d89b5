state 3
state 6
display < 220 pyftpdlib 1.5.7 ready.
state 4
state 2
state 1
done 5 500
state 5
state 1
state 3
state 6
display < 220 pyftpdlib 1.5.7 ready.
state 4
state 2
state 7
display > USER <user>
display < 331 Username ok, send password.
state 2
state 1
done 5 500
state 5
state 1
--- commands
USER <user>
