state 3
state 6
display < 220 pyftpdlib 1.5.7 ready.
state 4
state 2
state 7
display > USER <user>
display < 331 Username ok, send password.
state 2
state 7
display > PASS ****
display < 230 Login successful.
state 2
state 1
done 5 0
state 7
display > MKD newdir
display < 257 "/newdir" directory created.
state 1
done 22 0
state 7
display > RMD newdir
display < 250 Directory removed.
state 1
done 23 0
state 7
display > RMD sub
display < 550 Directory not empty.
state 1
done 23 550
state 7
display > RNFR old.txt
display < 350 Ready for destination name.
state 2
state 7
display > RNTO renamed.txt
display < 250 Renaming ok.
state 2
state 1
done 26 0
state 7
display > DELE renamed.txt
display < 250 File removed.
state 1
done 25 0
state 7
display > DELE renamed.txt
display < 550 No such file or directory.
state 1
done 25 550
state 7
display > SYST
display < 215 UNIX Type: L8
state 1
done 14 0
state 7
display > TYPE A
display < 200 Type set to: ASCII.
state 1
done 37 0
state 7
display > TYPE I
display < 200 Type set to: Binary.
state 1
done 37 0
state 7
display > SIZE five.txt
display < 213 5
state 1
done 17 0
state 7
display > NOOP
display < 200 I successfully did nothing'.
state 1
done 33 0
state 7
display > BOGUS
display < 500 Command "BOGUS" not understood.
state 1
done 33 500
state 7
display > QUIT
display < 221 Goodbye.
state 0
state 2
state 1
done 15 0
--- commands
USER <user>
PASS <password>
MKD newdir
RMD newdir
RMD sub
RNFR old.txt
RNTO renamed.txt
DELE renamed.txt
DELE renamed.txt
SYST
TYPE A
TYPE I
SIZE five.txt
NOOP
BOGUS
QUIT
