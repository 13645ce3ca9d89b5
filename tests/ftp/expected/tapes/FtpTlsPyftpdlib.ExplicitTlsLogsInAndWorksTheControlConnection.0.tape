state 3
state 6
display < 220 pyftpdlib 1.5.7 ready.
state 4
state 7
display > AUTH TLS
display < 234 AUTH TLS successful.
display ! Session encrypted (TLSv1.3 TLS_AES_256_GCM_SHA384)
state 4
state 2
state 7
display > USER <user>
display < 331 Username ok, send password.
state 2
state 7
display > PASS ****
display < 230 Login successful.
display > PBSZ 0
display < 200 PBSZ=0 successful.
display > PROT P
display < 200 Protection set to Private
state 2
state 1
done 5 0
state 7
display > PWD
display < 257 "/" is the current directory.
state 1
done 32 0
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
PWD
QUIT
