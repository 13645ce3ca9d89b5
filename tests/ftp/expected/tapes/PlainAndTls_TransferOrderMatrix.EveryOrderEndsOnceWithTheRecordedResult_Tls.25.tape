state 3
state 6
display < 220 ordered FTP peer
state 4
state 7
display > AUTH TLS
display < 234 Proceed with negotiation.
display ! Session encrypted (TLSv1.3 TLS_AES_256_GCM_SHA384)
state 4
state 2
state 7
display > USER <user>
display < 331 Password please.
state 2
state 7
display > PASS ****
display < 230 Logged in.
display > PBSZ 0
display < 200 OK.
display > PROT P
display < 200 OK.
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
display ! 425 No data connection from the server 0 seconds after the transfer command
display > ABOR
display > NOOP
display ! No answer after ABOR: connecting again to go on in passive mode
state 2
state 3
state 6
display < 220 ordered FTP peer
state 4
state 7
display > AUTH TLS
display < 234 Proceed with negotiation.
display ! Session encrypted (TLSv1.3 TLS_AES_256_GCM_SHA384)
state 4
state 2
state 7
display > USER <user>
display < 331 Password please.
state 2
state 7
display > PASS ****
display < 230 Logged in.
display > PBSZ 0
display < 200 OK.
display > PROT P
display < 200 OK.
state 2
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > RETR f.bin
display < 150 Scripted reply.
display < 226 Scripted reply.
display ! 10240 bytes received/sent in <time>
state 2
state 1
done 10 0
state 5
state 1
--- commands
AUTH TLS
USER <user>
PASS pw
PBSZ 0
PROT P
PORT <hostport>
RETR f.bin
ABOR
NOOP
AUTH TLS
USER <user>
PASS pw
PBSZ 0
PROT P
PASV
RETR f.bin
