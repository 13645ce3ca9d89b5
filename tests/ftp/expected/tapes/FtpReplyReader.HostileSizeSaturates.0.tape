state 3
state 6
display < 220 hi
state 4
state 2
state 7
display > USER u
display < 230 in
state 2
state 1
done 5 0
state 7
display > SIZE big
display < 213 99999999999999999999
state 1
done 17 0
state 7
display > QUIT
display < 221 bye
state 0
state 2
state 1
done 15 0
--- commands
USER u
SIZE big
QUIT
