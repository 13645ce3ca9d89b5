state 3
state 6
display < 421 Service not available, closing control connection.
state 0
state 2
state 1
done 5 421
--- commands
