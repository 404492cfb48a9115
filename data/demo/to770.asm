* Septante demo ROM for 0xE800-0xFFFF, loaded as "to770.rom".
*
* A small monitor of this project's own, free to share: it sets the machine
* up as the TO7/70 system ROM would (stack, 50 Hz timer interrupt, keyboard
* through the system PIA), draws a welcome screen with its own 8x8 font,
* plays a short tune on the buzzer and on the 6-bit converter, then shows
* the names of the keys being held.
*
* The emulator patches a few bytes of the system ROM (0xF07C-0xF07D, 0xF1F2,
* 0xFBD3-0xFBD4, 0xFD17, 0xFD19, 0xFD25, 0xFD2D): code and data stay clear
* of them, which the RMB guards below check at assembly time.

* --- I/O page -------------------------------------------------------------
CSR      EQU   $E7C0            MC6846 composite status
PCR      EQU   $E7C1            MC6846 peripheral control (CP2 = buzzer)
PDDR     EQU   $E7C2            MC6846 port C data direction
PDR      EQU   $E7C3            MC6846 port C data; bit 0 = form/colour
TCR      EQU   $E7C5            MC6846 timer control
TMSB     EQU   $E7C6            timer latch high / counter (read acks)
TLSB     EQU   $E7C7            timer latch low
SPIA_PA  EQU   $E7C8            system PIA port A: keyboard columns
SPIA_PB  EQU   $E7C9            system PIA port B: keyboard row
SPIA_CRA EQU   $E7CA
SPIA_CRB EQU   $E7CB
GPIA_PB  EQU   $E7CD            game PIA port B: 6-bit converter
GPIA_CRB EQU   $E7CF

BUZZ_LO  EQU   $38              PCR: CP2 output, level bit 3 set
BUZZ_HI  EQU   $30              PCR: CP2 output, level bit 3 clear

* --- display --------------------------------------------------------------
SCREEN   EQU   $4000            40 bytes a row, 200 rows
ROW      EQU   40
KEYLINE  EQU   SCREEN+168*ROW   where the held keys are listed

* Colour bytes: bits 0-2 background, 3-5 foreground, bit 6/7 set = the
* foreground/background comes from the first eight colours.
C_TITLE  EQU   $C0+3*8+4        yellow on blue
C_STRIPE EQU   $40+7            orange (background 7 of the second eight)
C_BODY   EQU   $C0+7*8+0        white on black
C_FILES  EQU   $C0+6*8+0        cyan on black
C_LABEL  EQU   $C0+2*8+0        green on black
C_KEYS   EQU   $C0+3*8+0        yellow on black
C_FOOTER EQU   $40+0*8+0        black on grey

* --- variables in the base RAM (direct page $61) --------------------------
STACK    EQU   $A000
VARS     EQU   $6100
TICKS    EQU   VARS             incremented by every timer interrupt
PHASE    EQU   VARS+1           tone output level, 0 or $FF
VOICE    EQU   VARS+2           0 buzzer, 1 converter
HALF     EQU   VARS+3           tone half period in delay loops (word)
COUNT    EQU   VARS+5
IDX      EQU   VARS+6
CHANGED  EQU   VARS+7
PRESSED  EQU   VARS+8
KEYS     EQU   VARS+16          8 rows, bit set = key held
OLDKEYS  EQU   KEYS+8

FONT     EQU   $F200            glyphs of $20-$7E, 8 bytes each

         ORG   $E800
         SETDP $61

reset    ORCC  #$50             no interrupts while setting up
         LDS   #STACK
         LDA   #VARS>>8
         TFR   A,DP
         LDX   #VARS
         LDB   #32
clear    CLR   ,X+
         DECB
         BNE   clear

* Port C: only bit 0 (display memory half) is driven.
         LDA   #$01
         STA   PDDR

* Timer: latch $4DFF, continuous mode, interrupt enabled, no prescaler:
* one interrupt every 19968 cycles, fifty times a second.
         LDD   #$4DFF
         STA   TMSB
         STB   TLSB
         LDA   #$42
         STA   TCR

* System PIA: port A reads the keyboard columns, port B bits 0-2 select
* the row (bits 3-7, the RAM bank lines, stay inputs).
         CLR   SPIA_CRA         data direction registers
         CLR   SPIA_CRB
         CLR   SPIA_PA          port A all inputs
         LDA   #$07
         STA   SPIA_PB          port B bits 0-2 outputs
         LDA   #$04
         STA   SPIA_CRA         data registers
         STA   SPIA_CRB

* Game PIA: port B bits 0-5 drive the 6-bit converter.
         CLR   GPIA_CRB
         LDA   #$3F
         STA   GPIA_PB
         LDA   #$04
         STA   GPIA_CRB
         CLR   GPIA_PB

         LDA   #BUZZ_LO
         STA   PCR
         ANDCC #$EF             interrupts on

         JSR   screen
         JSR   tune

main     LDA   <TICKS
wait     CMPA  <TICKS           one pass per timer tick
         BEQ   wait
         JSR   keys
         BRA   main

* Timer interrupt: reading the counter high byte acknowledges it.
irq      LDA   TMSB
         INC   <TICKS
none     RTI

* --- screen ---------------------------------------------------------------

* Paints the colour bands, clears the form bytes and draws the texts.
screen   LDA   PDR
         ANDA  #$FE             colour half
         STA   PDR
         LDX   #SCREEN
         LDU   #bands
scr1     LDY   ,U++
         BEQ   scr2
         LDA   ,U+
         BSR   fill
         BRA   scr1
scr2     LDA   PDR
         ORA   #$01             form half
         STA   PDR
         LDX   #SCREEN
         LDY   #8000
         CLRA
         BSR   fill
         LDX   #SCREEN+8*ROW+12
         LDU   #title
         BSR   big
         LDU   #texts
scr3     LDX   ,U++
         BEQ   scr4
         BSR   print
         BRA   scr3
scr4     RTS

* Stores A into Y bytes from X.
fill     STA   ,X+
         LEAY  -1,Y
         BNE   fill
         RTS

* Prints the zero-terminated string at U from X.
print    LDB   ,U+
         BEQ   print9
         BSR   putc
         BRA   print
print9   RTS

* Prints the string at U up to a space, leaving U after the space.
word     LDB   ,U+
         CMPB  #' 
         BEQ   word9
         BSR   putc
         BRA   word
word9    RTS

* Draws character B at X in the form half and moves X one column right.
putc     PSHS  X,Y
         SUBB  #$20
         CMPB  #$7E-$20
         BLS   putc1
         LDB   #'?-$20
putc1    LDA   #8
         MUL
         ADDD  #FONT
         TFR   D,Y
         LDA   #8
putc2    LDB   ,Y+
         STB   ,X
         LEAX  ROW,X
         DECA
         BNE   putc2
         PULS  X,Y
         LEAX  1,X
         RTS

* Prints the string at U from X at twice the size: 16x16 characters.
big      LDB   ,U+
         BEQ   big9
         PSHS  X,U
         SUBB  #$20
         LDA   #8
         MUL
         ADDD  #FONT
         TFR   D,Y
         LDU   #double
         LDA   #8
         STA   <COUNT
big1     LDB   ,Y
         LSRB
         LSRB
         LSRB
         LSRB
         LDA   B,U              left half, each pixel doubled
         LDB   ,Y+
         ANDB  #$0F
         LDB   B,U              right half
         STD   ,X
         STD   ROW,X
         LEAX  2*ROW,X
         DEC   <COUNT
         BNE   big1
         PULS  X,U
         LEAX  2,X
         BRA   big
big9     RTS

* --- keyboard -------------------------------------------------------------

* Reads the 8 rows of the matrix into KEYS, a set bit for a held key.
scan     LDX   #KEYS
         CLRB
scan1    STB   SPIA_PB          select row B
         LDA   SPIA_PA          its columns, clear while held
         COMA
         STA   B,X
         INCB
         CMPB  #8
         BNE   scan1
         RTS

* Scans the keyboard; when the held keys change, lists them again, with a
* click for a newly pressed key.
keys     BSR   scan
         CLR   <CHANGED
         CLR   <PRESSED
         LDX   #KEYS
         LDB   #7
keys1    LEAY  B,X
         LDA   ,Y
         CMPA  8,Y
         BEQ   keys2
         INC   <CHANGED
         LDA   8,Y
         COMA
         ANDA  ,Y               newly pressed
         ORA   <PRESSED
         STA   <PRESSED
         LDA   ,Y
         STA   8,Y
keys2    DECB
         BPL   keys1
         TST   <CHANGED
         BEQ   keys9
         BSR   keyline
         TST   <PRESSED
         BEQ   keys9
         CLR   <VOICE
         LDU   #click
         JSR   play
keys9    RTS

* Lists the names of the held keys on the key line.
keyline  LDX   #KEYLINE
         LDY   #8*ROW
         CLRA
         JSR   fill
         LDX   #KEYLINE+2
         LDU   #names
         LDY   #KEYS
         CLR   <IDX
kl1      LDA   ,Y               the row of key IDX
         LDB   <IDX
         ANDB  #7
         BEQ   kl3
kl2      LSRA
         DECB
         BNE   kl2
kl3      LSRA                   its bit into C
         BCC   kl5
         LDA   ,U
         CMPA  #'~              no key there
         BEQ   kl5
         CMPX  #KEYLINE+ROW-7   line full
         BHI   kl5
         JSR   word
         LEAX  1,X
         BRA   kl6
kl5      LDA   ,U+              skip the name
         CMPA  #' 
         BNE   kl5
kl6      INC   <IDX
         LDB   <IDX
         BITB  #7
         BNE   kl7
         LEAY  1,Y
kl7      CMPB  #64
         BNE   kl1
         RTS

* --- sound ----------------------------------------------------------------

tune     CLR   <VOICE
         LDU   #melody
         BSR   play
         LDA   #1
         STA   <VOICE
         LDU   #chord
         BSR   play
         RTS

* Plays the notes at U on VOICE: pairs of words (half period in delay
* loops, number of half periods), ended by a zero word.
play     LDD   ,U++
         BEQ   play9
         STD   <HALF
         LDY   ,U++
play1    COM   <PHASE
         BSR   output
         LDX   <HALF
play2    LEAX  -1,X             8 cycles a loop
         BNE   play2
         LEAY  -1,Y
         BNE   play1
         BRA   play
play9    CLR   <PHASE
         BSR   output
         RTS

output   TST   <VOICE
         BNE   out2
         LDA   #BUZZ_LO
         TST   <PHASE
         BEQ   out1
         LDA   #BUZZ_HI
out1     STA   PCR
         RTS
out2     LDA   <PHASE
         ANDA  #$30
         STA   GPIA_PB
         RTS

* A note of F Hz for T ms; about 60 cycles of each half period are spent
* outside the delay loop, at about 1 MHz.
melody   FDB   (500000/523-60)/8,523*2*90/1000       C5
         FDB   (500000/659-60)/8,659*2*90/1000       E5
         FDB   (500000/784-60)/8,784*2*90/1000       G5
         FDB   (500000/1047-60)/8,1047*2*250/1000    C6
         FDB   0
chord    FDB   (500000/784-60)/8,784*2*120/1000      G5
         FDB   (500000/1047-60)/8,1047*2*300/1000    C6
         FDB   0
click    FDB   (500000/2000-60)/8,2000*2*8/1000
         FDB   0

* --- data -----------------------------------------------------------------

* Each pixel of a 4-pixel nibble doubled.
double   FCB   $00,$03,$0C,$0F,$30,$33,$3C,$3F
         FCB   $C0,$C3,$CC,$CF,$F0,$F3,$FC,$FF

* Colour bands from the top: number of bytes, colour byte.
bands    FDB   32*ROW
         FCB   C_TITLE
         FDB   4*ROW
         FCB   C_STRIPE
         FDB   62*ROW
         FCB   C_BODY
         FDB   20*ROW
         FCB   C_FILES
         FDB   20*ROW
         FCB   C_BODY
         FDB   10*ROW
         FCB   C_FILES
         FDB   8*ROW
         FCB   C_BODY
         FDB   10*ROW
         FCB   C_LABEL
         FDB   12*ROW
         FCB   C_KEYS
         FDB   6*ROW
         FCB   C_BODY
         FDB   16*ROW
         FCB   C_FOOTER
         FDB   0

title    FCC   "Septante"
         FCB   0

         INCLUDE "texts.asm"

* Names of the matrix keys, row 0 bit 0 first, each followed by a space;
* "~" where no key sits.
names    FCC   "N DELETE J H U Y 7 6 "
         FCC   ", INSERT K G I T 8 5 "
         FCC   "; TOP L F O R 9 4 "
         FCC   "< RIGHT M D P E 0 3 "
         FCC   "SPACE DOWN B S : Z % 2 "
         FCC   "X LEFT V Q * A + 1 "
         FCC   "W UP C RAZ RETURN CNT ~ ~ "
         FCC   "SHIFT ~ ~ ~ ~ ~ ~ ~ "

         RMB   $F07C-*          guard: stay below the cassette patch

         ORG   FONT
         INCLUDE "../firmware/font.asm"

         RMB   $FBD3-*          guard: stay below the light-pen patch

         ORG   $FFF2
         FDB   none             SWI3
         FDB   none             SWI2
         FDB   none             FIRQ
         FDB   irq              IRQ
         FDB   none             SWI
         FDB   none             NMI
         FDB   reset            RESET
