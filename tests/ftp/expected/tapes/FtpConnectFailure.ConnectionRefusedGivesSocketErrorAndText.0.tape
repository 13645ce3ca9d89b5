state 3
state 6
state 1
state 2
state 1
done 5 10061
state 3
state 6
state 1
state 2
state 1
done 5 10061
--- commands
