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
display > LIST
display < 150 here
display < 226 done
display ! 23 bytes received/sent in <time>
state 2
state 1
done 7 0
state 0
state 2
--- commands
USER u
PASS p
PASV
LIST
