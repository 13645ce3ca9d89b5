state 3
state 1
done 5 11001
--- commands
