state 3
state 6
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
state 2
state 1
done 5 0
state 7
display > MKD newdir
display < 257 "<tmp>/home/newdir" created
state 1
done 22 0
state 7
display > RMD newdir
display < 250 Remove directory operation successful.
state 1
done 23 0
state 7
display > RMD sub
display < 550 Remove directory operation failed.
state 1
done 23 550
state 7
display > RNFR old.txt
display < 350 Ready for RNTO.
state 2
state 7
display > RNTO renamed.txt
display < 250 Rename successful.
state 2
state 1
done 26 0
state 7
display > DELE renamed.txt
display < 250 Delete operation successful.
state 1
done 25 0
state 7
display > DELE renamed.txt
display < 550 Delete operation failed.
state 1
done 25 550
state 7
display > SYST
display < 215 UNIX Type: L8
state 1
done 14 0
state 7
display > TYPE A
display < 200 Switching to ASCII mode.
state 1
done 37 0
state 7
display > TYPE I
display < 200 Switching to Binary mode.
state 1
done 37 0
state 7
display > SIZE five.txt
display < 213 5
state 1
done 17 0
state 7
display > NOOP
display < 200 NOOP ok.
state 1
done 33 0
state 7
display > BOGUS
display < 500 Unknown command.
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
