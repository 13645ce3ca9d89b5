state 3
state 5
state 1
done 5 426
state 3
state 5
state 1
done 5 426
--- commands
