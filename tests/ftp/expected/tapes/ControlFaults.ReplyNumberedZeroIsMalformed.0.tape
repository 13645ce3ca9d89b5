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
display > PWD
display < 0 "/"
state 1
done 32 500
state 7
display > NOOP
display < 000 fine
state 1
done 33 500
state 7
display > PWD
display < 257 "/"
state 1
done 32 0
state 0
state 2
--- commands
USER u
PASS p
PWD
NOOP
PWD
