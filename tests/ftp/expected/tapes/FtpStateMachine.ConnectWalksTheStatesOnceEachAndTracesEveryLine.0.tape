display < 220-hello
display < 220 ready
display > USER u
display < 331 pw
display > PASS ****
display < 230 in
done 5 0
--- commands
USER u
PASS p
