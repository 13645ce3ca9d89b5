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
display < 125 go ahead
display < 125 done as well
display ! 16 bytes received/sent in <time>
state 2
state 1
done 10 0
state 7
display > QUIT
display < 221 bye
state 0
state 2
state 1
done 15 0
--- commands
USER u
PASS p
PASV
RETR f
QUIT
