state 7
display > QUIT
state 1
done 15 0
state 7
display > ABOR
state 1
done 16 500
--- commands
