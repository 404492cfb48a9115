* Loop benchmark program for 0xE800-0xFFFF, loaded as "to770.rom".
*
* Fills the colour half of the display memory once, then rewrites the whole
* form half (8000 bytes, every pixel of the picture) over and over with a
* pattern that changes on each pass. A pass takes about 15000 cycles, so
* every emulated frame (19968 cycles) redraws the whole picture at least
* once: the heaviest display load a TO7/70 program can make. No interrupts;
* S is a data register here.

PDDR     EQU   $E7C2            MC6846 port C data direction
PDR      EQU   $E7C3            port C data; bit 0 = form (1) or colour (0) half
SCREEN   EQU   $4000
SCREND   EQU   $5F40            40 bytes x 200 rows
RSTVEC   EQU   $FFFE

         ORG   $E800
START    ORCC  #$50
         LDA   #$01
         STA   PDDR
         CLR   PDR              colour half at SCREEN
         LDX   #SCREEN
         CLRB
COLOUR   STB   ,X+
         INCB
         CMPX  #SCREND
         BNE   COLOUR
         LDA   #$01
         STA   PDR              form half at SCREEN
         LDD   #0
PASS     ADDD  #$0301
         TFR   D,X
         TFR   D,Y
         TFR   D,S
         LDU   #SCREND
FILL     PSHU  D,X,Y,S          4 x 8 bytes, downwards from SCREND
         PSHU  D,X,Y,S
         PSHU  D,X,Y,S
         PSHU  D,X,Y,S
         CMPU  #SCREEN
         BHI   FILL
         BRA   PASS

         RMB   $F07C-*          stay below the ROM patches

         ORG   RSTVEC
         FDB   START
