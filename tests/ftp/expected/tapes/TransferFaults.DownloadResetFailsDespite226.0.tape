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
display > RETR f
display < 150 go
display ! Data: Receive error 10054
display < 226 done
display ! 20000 bytes received/sent in <time>
state 1
done 10 426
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
RETR f
PWD
