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
display > PORT <hostport>
display < 200 PORT ok
state 2
state 7
display > RETR f
display ! Data connection from 127.0.0.2 closed: not the server's address (1 so far)
display < 150 go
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
PORT <hostport>
RETR f
PWD
