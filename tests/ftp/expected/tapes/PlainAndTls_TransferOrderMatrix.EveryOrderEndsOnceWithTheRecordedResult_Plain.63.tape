state 3
state 6
display < 220 ordered FTP peer
state 4
state 2
state 7
display > USER <user>
display < 331 Password please.
state 2
state 7
display > PASS ****
display < 230 Logged in.
state 2
state 1
done 5 0
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > STOR f.bin
display < 150 Scripted reply.
display < 226 Scripted reply.
display ! 5000 bytes received/sent in <time>
state 2
state 1
done 18 0
state 5
state 1
--- commands
USER <user>
PASS pw
PASV
STOR f.bin
