state 3
state 6
display < 220 pyftpdlib 1.5.7 ready.
state 4
state 2
state 7
display > USER <user>
display < 230 Logged in without password.
state 2
state 1
done 5 0
state 7
display > USER <user>
display < 230 Logged in without password.
state 1
done 2 0
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 15 0
--- commands
USER <user>
USER <user>
QUIT
