state 3
state 6
display < 220 pyftpdlib 1.5.7 ready.
state 4
state 7
display > AUTH TLS
display < 500 Command "AUTH" not understood.
state 1
display ! The server refused TLS <cipher>: not logging in without it
state 0
state 2
done 5 500
--- commands
AUTH TLS
