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
display > PORT <hostport>
display < 200 ok
state 2
state 7
display > STOR up.txt
display ! 425 No data connection from the server 0 seconds after the transfer command
display > ABOR
display > NOOP
display < 225 ABOR ok.
display < 425 Failed to establish connection.
display < 200 NOOP ok.
state 2
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>)
state 2
state 7
display > STOR up.txt
display < 150 go ahead
display < 226 stored
display ! 5 bytes received/sent in <time>
state 2
state 1
done 18 0
state 7
display > PWD
display < 257 "/after" is current
state 1
done 32 0
state 7
display > TYPE I
display < 200 Type set to I.
state 1
done 37 0
state 7
display > SYST
display < 215 UNIX Type: L8
state 1
done 14 0
state 0
state 2
--- commands
USER u
PASS p
PORT <hostport>
STOR up.txt
ABOR
NOOP
PASV
STOR up.txt
PWD
TYPE I
SYST
