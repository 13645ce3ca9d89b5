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
display > TYPE I
display < 200 Switching to Binary mode.
state 1
done 37 0
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > LIST pub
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
display > RETR pub/big.bin
display < 150 Opening BINARY mode data connection for pub/big.bin (10485760 bytes).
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
display > TYPE I
display < 200 Switching to Binary mode.
state 1
done 37 0
state 7
display > PASV
display < 227 Entering Passive Mode (<hostport>).
state 2
state 7
display > LIST pub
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
display > RETR pub/big.bin
display < 150 Opening BINARY mode data connection for pub/big.bin (10485760 bytes).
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
--- commands
USER <user>
PASS <password>
TYPE I
PASV
LIST pub
PASV
RETR pub/big.bin
PASV
STOR up.bin
QUIT
USER <user>
PASS <password>
TYPE I
PASV
LIST pub
PASV
RETR pub/big.bin
PASV
STOR up.bin
QUIT
