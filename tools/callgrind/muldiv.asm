* Multiply and divide: for i = 1 ... 255, n = i * i (MUL) divided by
* i / 2 + 3 with a 16-bit shift-and-subtract division; the sum of every
* quotient and remainder (modulo 65536) is stored at RESULT after each pass,
* and PASSES counts the passes. Variables in the direct page.

RESULT   EQU   $0010
PASSES   EQU   $0012
SUM      EQU   $0014
NUM      EQU   $0016
DVSR     EQU   $0018
I        EQU   $001A

         ORG   $1000
START    LDS   #$0F00
         LDD   #0
         STD   PASSES
PASS     LDD   #0
         STD   SUM
         LDA   #1
         STA   I
ILOOP    LDA   I
         LDB   I
         MUL
         STD   NUM
         LDB   I
         LSRB
         ADDB  #3
         CLRA
         STD   DVSR
         BSR   DIVIDE
         ADDD  SUM              remainder + quotient + sum
         ADDD  NUM
         STD   SUM
         INC   I
         BNE   ILOOP
         STD   RESULT
         LDD   PASSES
         ADDD  #1
         STD   PASSES
         BRA   PASS

* NUM / DVSR: quotient in NUM, remainder in D.
DIVIDE   LDD   #0
         LDY   #16
DLOOP    ASL   NUM+1
         ROL   NUM
         ROLB
         ROLA
         CMPD  DVSR
         BLO   DSKIP
         SUBD  DVSR
         INC   NUM+1
DSKIP    LEAY  -1,Y
         BNE   DLOOP
         RTS
