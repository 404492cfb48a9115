* Bitwise CRC-16 (polynomial $1021, initial value $FFFF, most significant
* bit first) of the 256 bytes 0, 1, ... 255, run over and over: each pass
* stores the CRC at RESULT and counts itself at PASSES.

RESULT   EQU   $0010
PASSES   EQU   $0012
DATA     EQU   $2000

         ORG   $1000
START    LDS   #$0F00
         LDD   #0
         STD   PASSES
         LDX   #DATA
         CLRA
FILLD    STA   ,X+
         INCA
         BNE   FILLD
PASS     LDD   #$FFFF
         LDX   #DATA
BYTE     EORA  ,X+
         LDY   #8
BIT      ASLB
         ROLA
         BCC   NOXOR
         EORA  #$10
         EORB  #$21
NOXOR    LEAY  -1,Y
         BNE   BIT
         CMPX  #DATA+256
         BNE   BYTE
         STD   RESULT
         LDD   PASSES
         ADDD  #1
         STD   PASSES
         BRA   PASS
