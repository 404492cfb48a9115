* Display-heavy machine program for 0xE800-0xFFFF, loaded as "to770.rom":
* rewrites the whole display memory, colour half then form half, with
* 16-bit stores (STD ,X++), over and over, with a pattern that changes on
* each pass. A half takes about 39000 cycles, two frames. No interrupts.

PDDR     EQU   $E7C2            MC6846 port C data direction
PDR      EQU   $E7C3            port C data; bit 0 = form (1) or colour (0) half
SCREEN   EQU   $4000
SCREND   EQU   $5F40
RSTVEC   EQU   $FFFE

         ORG   $E800
START    ORCC  #$50
         LDS   #$9FF0
         LDA   #$01
         STA   PDDR
         LDD   #0
PASS     ADDD  #$0301
         PSHS  D
         CLR   PDR              colour half
         PULS  D
         BSR   FILL
         PSHS  D
         LDA   #$01
         STA   PDR              form half
         PULS  D
         BSR   FILL
         BRA   PASS

FILL     LDX   #SCREEN
FLOOP    STD   ,X++
         STD   ,X++
         STD   ,X++
         STD   ,X++
         CMPX  #SCREND
         BNE   FLOOP
         RTS

         RMB   $F07C-*          stay below the ROM patches

         ORG   RSTVEC
         FDB   START
