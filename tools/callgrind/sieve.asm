* Sieve of Eratosthenes over 8190 odd candidates (flag i stands for 2i+3),
* run over and over: each pass stores the number of primes found at RESULT
* and counts itself at PASSES. 1899 primes.

SIZE     EQU   8190
RESULT   EQU   $0010
PASSES   EQU   $0012
FLAGS    EQU   $2000

         ORG   $1000
START    LDS   #$0F00
         LDD   #0
         STD   PASSES
PASS     LDX   #FLAGS
         LDD   #$0101
FILLF    STD   ,X++
         CMPX  #FLAGS+SIZE
         BNE   FILLF
         LDU   #0
         LDX   #FLAGS
SCAN     TST   ,X
         BEQ   NEXT
         TFR   X,D              prime = 2i+3
         SUBD  #FLAGS
         ASLB
         ROLA
         ADDD  #3
         LEAY  D,X
STRIKE   CMPY  #FLAGS+SIZE
         BHS   COUNT
         CLR   ,Y
         LEAY  D,Y
         BRA   STRIKE
COUNT    LEAU  1,U
NEXT     LEAX  1,X
         CMPX  #FLAGS+SIZE
         BNE   SCAN
         STU   RESULT
         LDD   PASSES
         ADDD  #1
         STD   PASSES
         BRA   PASS
