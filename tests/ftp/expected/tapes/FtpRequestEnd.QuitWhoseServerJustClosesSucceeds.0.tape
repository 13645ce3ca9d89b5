state 3
state 6
display < 220 hi
state 4
state 2
state 7
display > USER u
display < 530 no
state 1
done 5 530
state 7
display > QUIT
state 0
state 2
state 1
done 15 0
--- commands
USER u
QUIT
