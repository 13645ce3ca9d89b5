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
display > PORT <hostport>
display < 200 PORT command successful.
state 2
state 7
display > RETR f.bin
display < 150 Scripted reply.
display < 426 Scripted reply.
display ! RETR/LIST/NLST Failed
state 1
done 10 426
state 5
state 1
--- commands
USER <user>
PASS pw
PORT <hostport>
RETR f.bin
