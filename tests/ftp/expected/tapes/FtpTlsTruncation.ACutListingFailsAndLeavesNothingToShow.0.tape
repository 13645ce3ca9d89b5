state 3
state 6
display < 220 scripted TLS peer
state 4
state 7
display > AUTH TLS
display < 234 Proceed with negotiation.
display ! Session encrypted (TLSv1.3 TLS_AES_256_GCM_SHA384)
state 4
state 2
state 7
display > USER me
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
display > LIST
display < 150 Opening BINARY mode data connection.
display ! Data connection closed without TLS close_notify after 14527 bytes: the data may have been cut short on the way
display < 226 Transfer complete.
display ! 14527 bytes received/sent in <time>
state 1
done 7 426
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 15 0
--- commands
AUTH TLS
USER me
PASS <password>
PBSZ 0
PROT P
PASV
LIST
QUIT
