state 3
state 6
display < 220 (vsFTPd 3.0.3)
state 4
state 7
display > AUTH TLS
display < 234 Proceed with negotiation.
display ! Session encrypted (TLSv1.3 TLS_AES_256_GCM_SHA384)
state 4
state 2
state 7
display > USER <user>
display < 331 Please specify the password.
state 2
state 7
display > PASS ****
display < 230 Login successful.
display > PBSZ 0
display < 200 PBSZ set to 0.
display > PROT P
display < 200 PROT now Private.
state 2
state 1
done 5 0
state 7
display > TYPE I
display < 200 Switching to Binary mode.
state 1
done 37 0
state 7
display > EPSV
display < 229 Entering Extended Passive Mode (|||<port>|)
state 2
state 7
display > LIST v6
display < 150 Here comes the directory listing.
display < 226 Directory send OK.
display ! 66 bytes received/sent in <time>
state 2
state 1
done 7 0
state 7
display > EPSV
display < 229 Entering Extended Passive Mode (|||<port>|)
state 2
state 7
display > RETR v6/data.bin
display < 150 Opening BINARY mode data connection for v6/data.bin (1048576 bytes).
display < 226 Transfer complete.
display ! 1048576 bytes received/sent in <time>
state 2
state 1
done 10 0
state 7
display > EPSV
display < 229 Entering Extended Passive Mode (|||<port>|)
state 2
state 7
display > STOR up.bin
display < 150 Ok to send data.
display < 226 Transfer complete.
display ! 1048576 bytes received/sent in <time>
state 2
state 1
done 18 0
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 15 0
state 3
state 6
display < 220 (vsFTPd 3.0.3)
state 4
state 7
display > AUTH TLS
display < 234 Proceed with negotiation.
display ! Session encrypted (TLSv1.3 TLS_AES_256_GCM_SHA384)
state 4
state 2
state 7
display > USER <user>
display < 331 Please specify the password.
state 2
state 7
display > PASS ****
display < 230 Login successful.
display > PBSZ 0
display < 200 PBSZ set to 0.
display > PROT P
display < 200 PROT now Private.
state 2
state 1
done 5 0
state 7
display > TYPE I
display < 200 Switching to Binary mode.
state 1
done 37 0
state 7
display > EPRT |<eprt>|
display < 200 EPRT command successful. Consider using EPSV.
state 2
state 7
display > LIST v6
display < 150 Here comes the directory listing.
display < 226 Directory send OK.
display ! 66 bytes received/sent in <time>
state 2
state 1
done 7 0
state 7
display > EPRT |<eprt>|
display < 200 EPRT command successful. Consider using EPSV.
state 2
state 7
display > RETR v6/data.bin
display < 150 Opening BINARY mode data connection for v6/data.bin (1048576 bytes).
display < 226 Transfer complete.
display ! 1048576 bytes received/sent in <time>
state 2
state 1
done 10 0
state 7
display > EPRT |<eprt>|
display < 200 EPRT command successful. Consider using EPSV.
state 2
state 7
display > STOR up.bin
display < 150 Ok to send data.
display < 226 Transfer complete.
display ! 1048576 bytes received/sent in <time>
state 2
state 1
done 18 0
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 15 0
--- commands
AUTH TLS
USER <user>
PASS <password>
PBSZ 0
PROT P
TYPE I
EPSV
LIST v6
EPSV
RETR v6/data.bin
EPSV
STOR up.bin
QUIT
AUTH TLS
USER <user>
PASS <password>
PBSZ 0
PROT P
TYPE I
EPRT |<eprt>|
LIST v6
EPRT |<eprt>|
RETR v6/data.bin
EPRT |<eprt>|
STOR up.bin
QUIT
