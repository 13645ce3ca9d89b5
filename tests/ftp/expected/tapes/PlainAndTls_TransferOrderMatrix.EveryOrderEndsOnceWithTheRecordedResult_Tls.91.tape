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
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > APPE f.bin
display < 150 Scripted reply.
display < 226 Scripted reply.
display ! 5000 bytes received/sent in <time>
state 2
state 1
done 19 0
state 5
state 1
--- commands
AUTH TLS
USER <user>
PASS pw
PBSZ 0
PROT P
PASV
APPE f.bin
