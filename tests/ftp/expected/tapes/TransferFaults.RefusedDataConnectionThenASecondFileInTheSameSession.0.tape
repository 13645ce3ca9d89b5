state 3
state 6
display < 220 scripted
state 4
state 2
state 7
display > USER u
display < 331 pass
state 2
state 7
display > PASS ****
display < 230 in
state 2
state 1
done 5 0
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>)
state 2
state 7
display > RETR first
display ! Unable to establish data connection, error #10061
display < 425 No data connection.
state 1
done 10 550
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>)
state 2
state 7
display > RETR second
display < 150 here
display < 226 done
display ! 15 bytes received/sent in <time>
state 2
state 1
done 10 0
state 7
display > PWD
display < 257 "/"
state 1
done 32 0
state 0
state 2
--- commands
USER u
PASS p
PASV
RETR first
PASV
RETR second
PWD
