state 3
state 6
state 0
state 2
state 1
done 5 500
--- commands
