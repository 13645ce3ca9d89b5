display < 220 scripted
display > USER u
display < 331 pass
display > PASS ****
display < 230 in
display > RNFR a
done 5 0
display < 350 more
display > RNTO b
display < 250 renamed
done 26 0
display > PWD
display < 257 "/"
done 32 0
--- commands
USER u
PASS p
RNFR a
RNTO b
PWD
