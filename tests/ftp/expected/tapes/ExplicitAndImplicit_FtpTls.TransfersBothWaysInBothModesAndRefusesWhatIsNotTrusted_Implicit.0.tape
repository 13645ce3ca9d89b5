state 3
state 6
display ! Session encrypted (TLSv1.3 TLS_AES_256_GCM_SHA384)
display < 220 (vsFTPd 3.0.3)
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
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > LIST
display < 150 Here comes the directory listing.
display < 226 Directory send OK.
display ! 65 bytes received/sent in <time>
state 2
state 1
done 7 0
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > RETR big.bin
display < 150 Opening BINARY mode data connection for big.bin (10485760 bytes).
display < 226 Transfer complete.
display ! 10485760 bytes received/sent in <time>
state 2
state 1
done 10 0
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > STOR up.bin
display < 150 Ok to send data.
display < 226 Transfer complete.
display ! 10485760 bytes received/sent in <time>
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
display ! Session encrypted (TLSv1.3 TLS_AES_256_GCM_SHA384)
display < 220 (vsFTPd 3.0.3)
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
display > PORT <hostport>
display < 200 PORT command successful. Consider using PASV.
state 2
state 7
display > LIST
display < 150 Here comes the directory listing.
display < 226 Directory send OK.
display ! 129 bytes received/sent in <time>
state 2
state 1
done 7 0
state 7
display > PORT <hostport>
display < 200 PORT command successful. Consider using PASV.
state 2
state 7
display > RETR big.bin
display < 150 Opening BINARY mode data connection for big.bin (10485760 bytes).
display < 226 Transfer complete.
display ! 10485760 bytes received/sent in <time>
state 2
state 1
done 10 0
state 7
display > PORT <hostport>
display < 200 PORT command successful. Consider using PASV.
state 2
state 7
display > STOR up.bin
display < 150 Ok to send data.
display < 226 Transfer complete.
display ! 10485760 bytes received/sent in <time>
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
display ! Session encrypted (TLSv1.3 TLS_AES_256_GCM_SHA384)
display < 220 (vsFTPd 3.0.3)
state 4
state 2
state 7
display > USER <user>
display < 331 Please specify the password.
state 2
state 7
display > PASS ****
display < 530 Login incorrect.
state 1
done 5 530
state 5
state 1
state 3
state 6
state 1
state 2
state 1
done 5 20102
state 3
state 6
display ! Session encrypted (TLSv1.3 TLS_AES_256_GCM_SHA384)
display < 220 (vsFTPd 3.0.3)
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
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 15 0
state 3
state 6
state 1
state 2
state 1
done 5 20103
--- commands
USER <user>
PASS <password>
PBSZ 0
PROT P
PASV
LIST
PASV
RETR big.bin
PASV
STOR up.bin
QUIT
USER <user>
PASS <password>
PBSZ 0
PROT P
PORT <hostport>
LIST
PORT <hostport>
RETR big.bin
PORT <hostport>
STOR up.bin
QUIT
USER <user>
PASS wrong
USER <user>
PASS <password>
PBSZ 0
PROT P
QUIT
