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
state 5
state 1
--- commands
USER u
