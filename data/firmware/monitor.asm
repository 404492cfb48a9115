* Septante free monitor for 0xE800-0xFFFF: the TO7/70 system ROM's place.
*
* Written for this project from the public descriptions of the TO7/70
* monitor (its entry points, direct-page variables, hooks and start-up
* state); free to share. It runs machine-code programs written for the
* TO7/70: it sets the machine up as they expect, offers the monitor's
* entry points at 0xE800-0xE835, starts a cartridge with a valid header,
* and otherwise shows its start screen with a small command line that
* loads and runs a binary file from the tape (LOADM). BASIC needs the
* maker's cartridge and ROM.
*
* Where the public facts are silent, this monitor decides as follows (the
* README says the same):
* - PUTC prints on 25 rows of 40 characters of 8x8 pixels, in the colour
*   byte COLOUR; FORME and FOND ($6039) are its foreground and background
*   colours 0-15. A double-height character also covers the row above.
*   $0E (teletel) selects the videotex mosaics for $20-$3F and $60-$7F
*   (STATUS bit 7), $0F the text set again; $18 clears to the end of the
*   line; codes above $7E print "?"; $07 and other codes do nothing.
*   ESC $5D inverse video, ESC $5C normal (as videotex).
*   The row and column of a locate ($1F) count from 0 ($40).
* - GETC returns lower-case letters unshifted, capitals with SHIFT (CAPSLOCK,
*   the shifted SPACE, swaps them); CNT+letter gives letter - 64. Cursor
*   keys: LEFT 8, RIGHT 9, DOWN 10, UP 11; RAZ 12, RETURN 13, INSERT $1C,
*   TOP $1E (home), DELETE $7F. A key held repeats after about half a second
*   while the timer interrupt runs. C and a nonzero B: a key; Z: none.
* - KTST: C set while any key but SHIFT and CNT is down.
* - JOYS: A = 0 (joystick 1) or 1 (joystick 2); B = direction, C = fire.
* - PLOT sets the point (X, Y) in colour FORME (FORME negative: clears it);
*   DRAW draws from (PLOTX, PLOTY) to (X, Y); both leave PLOTX/PLOTY at
*   the end point. GETP: B = colour of (X, Y). CHPL: character CHDRAW (a
*   block when 0) at column X, row Y. GETS returns 0.
* - NOTE: B = 1-12 (DO to SI), 0 a rest; the length is DUREE x TEMPO x 4 ms;
*   OCTAVE 1, 2, 4, 8, 16 from the lowest; TIMBRE is kept, every note is a
*   square wave on the buzzer.
* - DKCO runs the disk routines at their places in the disk-controller
*   ROM's space (the emulator serves them with or without that ROM).
* - The IRQ vector goes through IRQPT (the monitor's handler when 0), the
*   FIRQ vector through FIRQPT (RTI when 0), SWI through $602F.
* - Reset: TSTRST = $A55A is a warm start (the chips, the hooks and the
*   screen set up again); anything else a cold start that also clears the
*   direct page. The start screen is ready for typing at once (no tune), so
*   that a command typed right after a reset is not lost. Both then start a cartridge with a valid header (warm or
*   cold address), else the start screen.
*
* The emulator plants traps in the ROM space (0xF07C-0xF07D cassette,
* 0xF1F2 keyboard, 0xFBD3-0xFBD4 light pen, 0xFD17-0xFD2D character table):
* the cassette and light-pen routines are used through them, and the RMB
* guards below keep code and data clear of the others.

* --- I/O page -------------------------------------------------------------
CSR      EQU   $E7C0            MC6846 composite status
PCR      EQU   $E7C1            MC6846 peripheral control (CP2 = buzzer)
PDDR     EQU   $E7C2            MC6846 port C data direction
PDR      EQU   $E7C3            MC6846 port C: b0 form/colour, b1 pen button
TCR      EQU   $E7C5
TMSB     EQU   $E7C6
TLSB     EQU   $E7C7
SPIA_PA  EQU   $E7C8            system PIA: keyboard columns
SPIA_PB  EQU   $E7C9            keyboard row
SPIA_CRA EQU   $E7CA
SPIA_CRB EQU   $E7CB
GPIA_PA  EQU   $E7CC            game PIA: joystick directions
GPIA_PB  EQU   $E7CD            fire buttons (b6, b7), 6-bit converter
GPIA_CRA EQU   $E7CE
GPIA_CRB EQU   $E7CF

BUZZ_LO  EQU   $38              PCR: CP2 output, level bit 3 set
BUZZ_HI  EQU   $30

* --- the traps' routines ----------------------------------------------------
K7BYTE   EQU   $F07C            cassette byte routine (trap)
PENPOS   EQU   $FBD3            light-pen position (trap)
DKINIT   EQU   $E12E            disk entry routine
DKWRITE  EQU   $E17D            disk sector write
DKREAD   EQU   $E202            disk sector read
DKCHECK  EQU   $E23F            disk drive check

* --- direct page $6000-$60FF -------------------------------------------------
STATUS   EQU   $6019
RANG     EQU   $601B            cursor row 0-24
TOPTAB   EQU   $601C            scroll window: left column,
TOPRAN   EQU   $601D            top row,
BOTTAB   EQU   $601E            right column,
BOTRAN   EQU   $601F            bottom row
COLN     EQU   $6020            cursor column 0-39
IRQPT    EQU   $6021
FIRQPT   EQU   $6023
TIMEPT   EQU   $6027
K7OPC    EQU   $6029
K7STA    EQU   $602A
RSOPC    EQU   $602B
SWIPT    EQU   $602F
TEMPO    EQU   $6031
DUREE    EQU   $6033            word, 1-96 in its low byte
TIMBRE   EQU   $6035
OCTAVE   EQU   $6036            word, 1/2/4/8/16 in its low byte
FORME    EQU   $6038            foreground colour
FOND     EQU   $6039            background colour
COLOUR   EQU   $603B            colour byte PUTC writes
PLOTX    EQU   $603D
PLOTY    EQU   $603F
CHDRAW   EQU   $6041
DKOPC    EQU   $6048
DKDRV    EQU   $6049
DKTRK    EQU   $604B
DKSEC    EQU   $604C
DKNUM    EQU   $604D
DKSTA    EQU   $604E
DKBUF    EQU   $604F
SCRPT    EQU   $605A
BUZZ     EQU   $6073
CONFIG   EQU   $6074
DKFLG    EQU   $6080
PTGENE   EQU   $60CF
TSTRST   EQU   $60FE

* The monitor's own variables, in bytes of the direct page no public name
* covers.
KEYLAST  EQU   $6000            code of the key held, 0 none
KEYTIME  EQU   $6001            ticks before it repeats
CAPS     EQU   $6002            nonzero: CAPSLOCK on
TICKS    EQU   $6003            timer interrupts counted (word)
PSTATE   EQU   $6005            PUTC: 0 plain, 1 after ESC, 2/3 locate, 4/5 accent
PROW     EQU   $6006            PUTC: row of a locate
SIZE     EQU   $6007            b0 double width, b1 double height
NOSCRL   EQU   $6008            nonzero: no scroll, the cursor wraps to the top
T0       EQU   $6009            scratch words
T1       EQU   $600B
T2       EQU   $600D
T3       EQU   $600F
T4       EQU   $6011
T5       EQU   $6013
BORDER   EQU   $6015
RAMRTI   EQU   $6016            an RTI in RAM: the SWI2 and SWI3 vectors
INVERSE  EQU   $6017            nonzero: inverse video
* LOADM
BLKLEFT  EQU   $6051            bytes left in the current data block
BLKTYPE  EQU   $6052
RUNFLAG  EQU   $6053            nonzero: run the file once loaded
NAMELEN  EQU   $6054            length of the name asked for, 0 any
RECLEFT  EQU   $6055            word: bytes left in the current BIN record
RECADDR  EQU   $6057            word: where they go
LDNAME   EQU   $6075            8 bytes: the name asked for
KBUF     EQU   $6060            type-ahead buffer of KBUFLEN keys
KBUFLEN  EQU   8
KHEAD    EQU   $6068            next key to give
MOSAIC   EQU   $606A            8 bytes: the glyph of a mosaic character
KTAIL    EQU   $6069            where the next key goes
LINE     EQU   $60D2            the command line, LINEMAX characters and a 0
LINEMAX  EQU   40

STACK    EQU   $60CC
ROWBYTES EQU   40
SCREEN   EQU   $4000

* Colour bytes: bits 0-2 background, 3-5 foreground, bit 7/6 set: the
* background/foreground among the first eight colours.
DEF_FG   EQU   7                white
DEF_BG   EQU   0                on black

         ORG   $E800
* --- entry points ------------------------------------------------------------
         JMP   init             $E800 INIT
         JMP   putc             $E803 PUTC
         JMP   getc             $E806 GETC
         JMP   ktst             $E809 KTST
         JMP   draw             $E80C DRAW
         JMP   plot             $E80F PLOT
         JMP   rsco             $E812 RSCO
         JMP   K7BYTE           $E815 K7CO
         JMP   getl             $E818 GETL
         JMP   lpin             $E81B LPIN
         JMP   note             $E81E NOTE
         JMP   getp             $E821 GETP
         JMP   gets             $E824 GETS
         JMP   joys             $E827 JOYS
         JMP   dkco             $E82A DKCO
         JMP   menu             $E82D MENU
         JMP   kbin             $E830 KBIN
         JMP   chpl             $E833 CHPL

* --- reset ---------------------------------------------------------------
reset    ORCC  #$50
         LDS   #STACK
         LDA   #$60
         TFR   A,DP
         LDD   TSTRST
         CMPD  #$A55A
         BEQ   warm
* Cold start: the whole direct page cleared, then as a warm start.
         LDX   #$6000
cold1    CLR   ,X+
         CMPX  #$6100
         BNE   cold1
         LDD   #$A55A
         STD   TSTRST
         BSR   setup
         JSR   cart_ok
         BNE   cold2
         JMP   [$001E]          the cartridge's cold start
cold2    JSR   welcome
         JMP   prompt
warm     BSR   setup
         JSR   cart_ok
         BNE   warm2
         JMP   [$001C]          the cartridge's warm start
warm2    JSR   welcome
         JMP   prompt

* Sets the chips, the hooks and the screen up; interrupts on.
setup    ORCC  #$50
         LDA   #$71             port C: video half, border colour
         STA   PDDR
* System PIA: port A reads the keyboard columns, port B bits 0-2 the row.
         CLR   SPIA_CRA
         CLR   SPIA_CRB
         CLR   SPIA_PA
         LDA   #$07
         STA   SPIA_PB
         LDA   #$04
         STA   SPIA_CRA
         STA   SPIA_CRB
* Game PIA: port A joysticks in; port B bits 0-5 the converter, 6-7 fire in.
         CLR   GPIA_CRA
         CLR   GPIA_CRB
         CLR   GPIA_PA
         LDA   #$3F
         STA   GPIA_PB
         LDA   #$04
         STA   GPIA_CRA
         STA   GPIA_CRB
         CLR   GPIA_PB
         LDA   #BUZZ_LO
         STA   PCR
* Hooks and variables.
         LDD   #irq
         STD   IRQPT
         LDD   #0
         STD   FIRQPT
         STD   TIMEPT
         STD   SWIPT
         STD   TICKS
         STD   PLOTX
         STD   PLOTY
         CLR   KEYLAST
         CLR   STATUS
         CLR   K7STA
         CLR   CHDRAW
         LDA   #5
         STA   TEMPO
         LDD   #24
         STD   DUREE
         LDD   #4
         STD   OCTAVE
         CLR   TIMBRE
         LDA   #$05             cassette and the game/music interface
         STA   CONFIG
         LDA   #$FF
         STA   DKFLG
         LDD   #FONT-$100       8 bytes a character from code 0
         STD   PTGENE
         LDA   #1
         STA   BUZZ
         LDA   #$3B             RTI
         STA   RAMRTI
         CLR   KHEAD
         CLR   KTAIL
         JSR   init0
* Default timer: TMSB 12499, continuous, interrupt on.
         LDD   #12499
         STA   TMSB
         STB   TLSB
         LDA   #$42
         STA   TCR
         ANDCC #$AF
         RTS

* Z set when a cartridge with a valid header is there: its name starts with
* a space at $0000 and ends with $04, and $001A = $55 + the sum of $0000-$0019.
cart_ok  LDA   >$0000
         CMPA  #$20
         BNE   cart9
         LDX   #$0000
         LDB   #$55
cart1    ADDB  ,X+
         CMPX  #$001A
         BNE   cart1
         CMPB  >$001A
         BNE   cart9
         LDX   #$0000
cart2    LDA   ,X+
         CMPA  #$04
         BEQ   cart8
         CMPX  #$001A
         BNE   cart2
         BRA   cart9
cart8    CLRA                   Z set
         RTS
cart9    LDA   #1               Z clear
         RTS

* --- interrupts ----------------------------------------------------------------
irqv     LDX   IRQPT
         BEQ   irq
         JMP   ,X
firqv    TST   FIRQPT
         BNE   firq1
         TST   FIRQPT+1
         BEQ   rti
firq1    JMP   [FIRQPT]
swiv     LDX   SWIPT
         BEQ   rti
         JMP   ,X

* The monitor's IRQ handler: on the timer's interrupt, the user routine at
* TIMEPT when STATUS bit 5 is set (A = STATUS; it ends with JMP KBIN, or
* reads TMSB and returns with RTI); KBIN counts the tick and acknowledges.
irq      LDA   CSR
         BITA  #$01
         BEQ   rti
         LDA   STATUS
         BITA  #$20
         BEQ   kbin
         LDX   TIMEPT
         BEQ   kbin
         JMP   ,X
kbin     LDX   TICKS
         LEAX  1,X
         STX   TICKS
         TST   KEYTIME
         BEQ   kbin1
         DEC   KEYTIME
kbin1    LDA   TMSB             acknowledges the timer
rti      RTI

* --- INIT and PUTC ------------------------------------------------------------

* INIT: default colours, full-screen window, normal size, cursor home; the
* screen cleared.
init     JSR   init0
         JMP   cls
init0    PSHS  D,X,Y,U
         CLR   INVERSE
         LDA   #DEF_FG
         STA   FORME
         LDA   #DEF_BG
         STA   FOND
         STA   BORDER
         JSR   mkcol
         JSR   setbord
         CLR   TOPTAB
         CLR   TOPRAN
         LDA   #39
         STA   BOTTAB
         LDA   #24
         STA   BOTRAN
         CLR   PSTATE
         CLR   SIZE
         CLR   NOSCRL
         LDA   STATUS
         ANDA  #$62             text set, cursor off, colours written, no accent
         STA   STATUS
         PULS  D,X,Y,U,PC

* COLOUR from FORME and FOND.
mkcol    PSHS  D
         LDA   FORME
         LDB   FOND
         TST   INVERSE
         BEQ   mkcol0
         EXG   A,B              inverse video: the colours swapped
mkcol0   PSHS  B
         ANDA  #$0F
         CMPA  #8
         BLO   mkcol1
         ANDA  #7
         BRA   mkcol2
mkcol1   ORA   #$08             b6 after the shifts: among the first eight
mkcol2   LSLA
         LSLA
         LSLA
         LDB   ,S
         STA   ,S
         ANDB  #$0F
         CMPB  #8
         BLO   mkcol3
         ANDB  #7
         BRA   mkcol4
mkcol3   ORB   #$80
mkcol4   ORB   ,S+
         STB   COLOUR
         PULS  D,PC

* The border colour into port C bits 4-6.
setbord  PSHS  A
         LDA   PDR
         ANDA  #$8F
         STA   ,-S
         LDA   BORDER
         ANDA  #7
         LSLA
         LSLA
         LSLA
         LSLA
         ORA   ,S+
         STA   PDR
         PULS  A,PC

* PUTC: prints character or control code B. Keeps every register.
putc     PSHS  CC,D,X,Y,U
         LDA   PSTATE
         BNE   pesc
         CMPB  #$20
         LBLO  pctrl
         CMPB  #$7F             DEL: nothing, but the full mosaic in teletel
         BNE   putc1
         TST   STATUS
         BPL   pdone
putc1    JSR   pchar
pdone    JSR   setscr
         PULS  CC,D,X,Y,U,PC

* The bytes after ESC, $1F or SS2.
pesc     CMPA  #1
         LBNE  pesc2
         CLR   PSTATE
         CMPB  #$40
         BLO   pdone
         CMPB  #$48
         BLO   pfg
         CMPB  #$4C
         BLO   pdone
         CMPB  #$50
         BLO   psize
         CMPB  #$58
         BLO   pbg
         CMPB  #$5C
         BEQ   pnorm
         CMPB  #$5D
         BEQ   pinv
         CMPB  #$60
         BLO   pdone
         CMPB  #$68
         BLO   pbord
         BEQ   pform
         CMPB  #$6B
         BEQ   pnoscr
         CMPB  #$69
         BEQ   pcolw
         CMPB  #$6A
         BEQ   pscr
         BRA   pdone
pfg      ANDB  #7
         STB   FORME
         JSR   mkcol
         BRA   pdone
pbg      ANDB  #7
         STB   FOND
         JSR   mkcol
         BRA   pdone
pnorm    CLR   INVERSE          $5C normal, $5D inverse video
         JSR   mkcol
         JMP   pdone
pinv     LDA   #1
         STA   INVERSE
         JSR   mkcol
         JMP   pdone
pbord    ANDB  #7
         STB   BORDER
         JSR   setbord
         BRA   pdone
psize    ANDB  #3               $4C normal, $4D high, $4E wide, $4F both
         LDA   #0
         LSRB
         BCC   psize1
         ORA   #2
psize1   LSRB
         BCC   psize2
         ORA   #1
psize2   STA   SIZE
         LBRA  pdone
pform    LDA   STATUS           form plane only
         ORA   #$08
         STA   STATUS
         LBRA  pdone
pcolw    LDA   STATUS           colours written again
         ANDA  #$E7
         STA   STATUS
         LBRA  pdone
pnoscr   LDA   #1
         STA   NOSCRL
         LBRA  pdone
pscr     CLR   NOSCRL
         LBRA  pdone
pesc2    CMPA  #2
         BNE   pesc3
         SUBB  #$40             locate: the row
         STB   PROW
         LDA   #3
         STA   PSTATE
         LBRA  pdone
pesc3    CMPA  #3
         BNE   pesc4
         CLR   PSTATE
         SUBB  #$40             the column
         CMPB  #39
         LBHI  pdone
         LDA   PROW
         CMPA  #24
         LBHI  pdone
         STA   RANG
         STB   COLN
         LBRA  pdone
pesc4    CMPA  #4               accent: its letter comes next
         BNE   pesc5
         LDA   #5
         STA   PSTATE
         LBRA  pdone
pesc5    CLR   PSTATE           the accented letter, printed plain
         JSR   pchar
         LBRA  pdone

pctrl    CMPB  #$1B
         BNE   pc1
         LDA   #1
         STA   PSTATE
         LBRA  pdone
pc1      CMPB  #$1F
         BNE   pc2
         LDA   #2
         STA   PSTATE
         LBRA  pdone
pc2      CMPB  #$16
         BNE   pc3
         LDA   #4
         STA   PSTATE
         LBRA  pdone
pc3      CMPB  #$0D
         BNE   pc4
         LDA   TOPTAB
         STA   COLN
         LBRA  pdone
pc4      CMPB  #$0A
         BNE   pc5
         JSR   lfeed
         LBRA  pdone
pc5      CMPB  #$0C
         BNE   pc6
         JSR   cls
         LBRA  pdone
pc6      CMPB  #$08
         BNE   pc7
         LDA   COLN
         CMPA  TOPTAB
         BLS   pc6a
         DEC   COLN
         LBRA  pdone
pc6a     LDA   BOTTAB           to the end of the row above
         STA   COLN
         LDA   RANG
         CMPA  TOPRAN
         LBLS  pdone
         DEC   RANG
         JMP   pdone
pc7      CMPB  #$09
         BNE   pc8
         JSR   right
         JMP   pdone
pc8      CMPB  #$0B
         BNE   pc9
         LDA   RANG
         CMPA  TOPRAN
         LBLS  pdone
         DEC   RANG
         JMP   pdone
pc9      CMPB  #$1E
         BNE   pc10
         LDA   TOPRAN
         STA   RANG
         LDA   TOPTAB
         STA   COLN
         JMP   pdone
pc10     CMPB  #$14
         BNE   pc11
         LDA   STATUS
         ANDA  #$FB
         STA   STATUS
         JMP   pdone
pc11     CMPB  #$11
         BNE   pc12
         LDA   STATUS
         ORA   #$04
         STA   STATUS
         JMP   pdone
pc12     CMPB  #$0E             teletel: the semigraphic (mosaic) set
         BNE   pc13
         LDA   STATUS
         ORA   #$80
         STA   STATUS
         JMP   pdone
pc13     CMPB  #$0F             back to the text set
         BNE   pc14
         LDA   STATUS
         ANDA  #$7F
         STA   STATUS
         JMP   pdone
pc14     CMPB  #$18             clear to the end of the line
         LBNE  pdone
         LDA   COLN
         PSHS  A
pc12a    JSR   blankc
         LDA   COLN
         CMPA  BOTTAB
         BHS   pc12b
         INC   COLN
         BRA   pc12a
pc12b    PULS  A
         STA   COLN
         JMP   pdone

* SCRPT: where the cursor is in display memory.
setscr   LDA   RANG
         JSR   rowaddr
         ADDB  COLN
         ADCA  #0
         STD   SCRPT
         RTS

* Prints printable character B at the cursor and moves the cursor on.
pchar    JSR   pglyph
         LDA   SIZE
         BITA  #1
         BEQ   right
         BSR   right
* The cursor one column right; past the window's right edge, to the start of
* the next row.
right    LDA   COLN
         CMPA  BOTTAB
         BHS   right1
         INC   COLN
         RTS
right1   LDA   TOPTAB
         STA   COLN
* Line feed: the next row; below the window's bottom the window scrolls up
* (or, with no scroll, the cursor goes to its top row).
lfeed    LDA   RANG
         CMPA  BOTRAN
         BHS   lfeed1
         INC   RANG
         RTS
lfeed1   TST   NOSCRL
         BEQ   scroll
         LDA   TOPRAN
         STA   RANG
         RTS

* Scrolls the window's rows up by one and blanks its bottom row, both
* halves of display memory.
scroll   PSHS  D,X,Y,U
         JSR   fullw
         LBEQ  fscroll
         LDA   PDR
         PSHS  A
         ANDA  #$FE
         STA   PDR
         BSR   scroll1          colour half
         LDA   PDR
         ORA   #1
         STA   PDR
         BSR   scroll1          form half
         PULS  A
         STA   PDR
         LDA   BOTRAN
         STA   RANG
         LDB   TOPTAB
         STB   COLN
         PSHS  B
scroll2  LBSR  blankc
         LDA   COLN
         CMPA  BOTTAB
         BHS   scroll3
         INC   COLN
         BRA   scroll2
scroll3  PULS  B
         STB   COLN
         PULS  D,X,Y,U,PC
* One half: each pixel line of rows TOPRAN+1..BOTRAN copied 8 lines up.
scroll1  LDA   TOPRAN
         JSR   rowaddr
         ADDB  TOPTAB
         ADCA  #0
         TFR   D,X              first byte of the window
         LDA   BOTRAN
         SUBA  TOPRAN
         LDB   #8
         MUL
         STB   T0               pixel lines to move
         BEQ   scroll9
         LDB   BOTTAB
         SUBB  TOPTAB
         INCB
         STB   T0+1             bytes a line
scroll4  LDB   T0+1
         TFR   X,Y
scroll5  LDA   8*ROWBYTES,Y
         STA   ,Y+
         DECB
         BNE   scroll5
         LEAX  ROWBYTES,X
         DEC   T0
         BNE   scroll4
scroll9  RTS

* Z set when the window spans the screen's width.
fullw    LDA   TOPTAB
         BNE   fullw9
         LDA   BOTTAB
         CMPA  #39
fullw9   RTS

* Scrolls a full-width window: rows TOPRAN+1..BOTRAN move up a row (six
* bytes at a time; the few bytes a last group takes past the end land in
* the bottom row, blanked next).
fscroll  LDA   PDR
         PSHS  A
         ANDA  #$FE
         STA   PDR
         BSR   fscr1
         LDA   PDR
         ORA   #1
         STA   PDR
         BSR   fscr1
         PULS  A
         STA   PDR
         LDA   BOTRAN
         STA   RANG
         LDB   #1
         BSR   fillrows
         PULS  D,X,Y,U,PC
fscr1    LDA   BOTRAN
         INCA
         JSR   rowaddr
         STD   T4               the end
         LDA   TOPRAN
         INCA
         JSR   rowaddr
         TFR   D,U
         CMPU  T4
         BHS   fscr9
fscr2    PULU  D,X,Y
         STD   -326,U
         STX   -324,U
         STY   -322,U
         CMPU  T4
         BLO   fscr2
fscr9    RTS

* D = the address of row A's first byte.
rowaddr  LDB   #ROWBYTES*8/4
         MUL
         LSLB
         ROLA
         LSLB
         ROLA
         ADDD  #SCREEN
         RTS

* Blanks B rows from row A (full width): COLOUR in the colour half (unless
* STATUS says colours are not written), no pixels in the form half.
fillrows PSHS  D,X,Y,U
         BSR   rowaddr
         STD   T3               the start
         LDA   ,S
         ADDA  1,S
         BSR   rowaddr
         STD   T4               the end
         JSR   colhalf
         BEQ   fillr1
         LDA   COLOUR
         TFR   A,B
         BSR   fillmem
fillr1   JSR   formhalf
         CLRA
         CLRB
         BSR   fillmem
         PULS  D,X,Y,U,PC
* D into T3..T4 (a multiple of 40 bytes), from the end down.
fillmem  TFR   D,X
         TFR   D,Y
         LDU   T4
fillm1   PSHU  D,X,Y
         PSHU  D,X,Y
         PSHU  D,X,Y
         PSHU  D,X,Y
         PSHU  D,X,Y
         PSHU  D,X,Y
         PSHU  D,X
         CMPU  T3
         BHI   fillm1
         RTS

* The cell at the cursor blank: background colour, no pixels.
blankc   LDB   #$20
         JMP   pglyph1

* Draws glyph B at the cursor in COLOUR, at the current size.
pglyph   LDA   SIZE
         BEQ   pglyph1
         JMP   pbig
pglyph1  PSHS  D,X,Y,U
         BSR   glyphad
         TFR   D,U
         LBSR  celladr
         LBSR  colhalf
         BEQ   pgl3             colours not written
         LDA   COLOUR           (unrolled: PUTC's time is mostly here)
         STA   ,X
         STA   ROWBYTES,X
         STA   2*ROWBYTES,X
         STA   3*ROWBYTES,X
         STA   4*ROWBYTES,X
         STA   5*ROWBYTES,X
         STA   6*ROWBYTES,X
         STA   7*ROWBYTES,X
pgl3     LBSR  formhalf
         LDD   ,U
         STA   ,X
         STB   ROWBYTES,X
         LDD   2,U
         STA   2*ROWBYTES,X
         STB   3*ROWBYTES,X
         LDD   4,U
         STA   4*ROWBYTES,X
         STB   5*ROWBYTES,X
         LDD   6,U
         STA   6*ROWBYTES,X
         STB   7*ROWBYTES,X
         PULS  D,X,Y,U,PC

* D = the address of glyph B (8 bytes): the font's, '?' for codes it lacks.
glyphad  TST   STATUS           semigraphic mode: mosaics for $20-$3F, $60-$7F
         BPL   glyph0
         CMPB  #$20
         BLO   glyph0
         CMPB  #$40
         BLO   mosaic
         CMPB  #$60
         BLO   glyph0
         CMPB  #$7F
         BLS   mosaic
glyph0   CMPB  #$20
         BLO   glyph1
         CMPB  #$7F
         BLS   glyph2
glyph1   LDB   #'?
glyph2   LDA   #8
         MUL
         ADDD  PTGENE
         RTS

* D = the glyph of mosaic character B, built in MOSAIC: 2 x 3 blocks, bits
* 0/1 the top pair (left/right), 2/3 the middle one, 4/6 the bottom one,
* 3, 2 and 3 pixel lines high.
mosaic   PSHS  X
         LDX   #MOSAIC
         CLRA
         BITB  #$01
         BEQ   mos1
         ORA   #$F0
mos1     BITB  #$02
         BEQ   mos2
         ORA   #$0F
mos2     STA   ,X
         STA   1,X
         STA   2,X
         CLRA
         BITB  #$04
         BEQ   mos3
         ORA   #$F0
mos3     BITB  #$08
         BEQ   mos4
         ORA   #$0F
mos4     STA   3,X
         STA   4,X
         CLRA
         BITB  #$10
         BEQ   mos5
         ORA   #$F0
mos5     BITB  #$40
         BEQ   mos6
         ORA   #$0F
mos6     STA   5,X
         STA   6,X
         STA   7,X
         TFR   X,D
         PULS  X,PC

* X = the address of the cursor's cell in display memory.
celladr  PSHS  D
         LBSR  setscr
         LDX   SCRPT
         PULS  D,PC

* Colour half of display memory; Z set when STATUS says colours are not
* written (then the form half is selected instead).
colhalf  PSHS  A
         LDA   STATUS
         BITA  #$18
         BNE   colh1
         LDA   PDR
         ANDA  #$FE
         STA   PDR
         ANDCC #$FB
         PULS  A,PC
colh1    BSR   formhalf
         ORCC  #$04
         PULS  A,PC
formhalf PSHS  A
         LDA   PDR
         ORA   #1
         STA   PDR
         PULS  A,PC

* Glyph B at double width and/or height. Double height covers the cursor's
* row and the one above (the cursor's row when it is the top one).
pbig     PSHS  D,X,Y,U
         LBSR  glyphad
         TFR   D,U
         BSR   celladr
         LDA   SIZE
         BITA  #2
         BEQ   pbig1
         LDA   RANG
         BEQ   pbig1
         LEAX  -8*ROWBYTES,X
pbig1    STX   T1               top left byte
         LDA   #8               pixel lines: 8, or 16 when high
         LDB   SIZE
         BITB  #2
         BEQ   pbig2
         LDA   #16
pbig2    STA   T2
         BSR   colhalf
         BEQ   pbig4
         LDA   COLOUR
         LDB   COLOUR
pbig3    BSR   pbput
         DEC   T2
         BNE   pbig3
         LDX   T1
pbig4    BSR   formhalf
         LDA   #8
         STA   T2
pbig5    LDB   ,U+
         CLRA
         PSHS  B
         LDB   SIZE
         BITB  #1
         PULS  B
         BEQ   pbig6
         PSHS  B                wide: each pixel doubled
         LSRB
         LSRB
         LSRB
         LSRB
         LDY   #double
         LDA   B,Y
         PULS  B
         ANDB  #$0F
         LDB   B,Y
         EXG   A,B
pbig6    BSR   pbput
         PSHS  B
         LDB   SIZE
         BITB  #2
         PULS  B
         BEQ   pbig8
         BSR   pbput            high: each line twice
pbig8    DEC   T2
         BNE   pbig5
         PULS  D,X,Y,U,PC
* Stores B at X (and A at X+1 when wide); X to the next pixel line.
pbput    STB   ,X
         PSHS  B
         LDB   SIZE
         BITB  #1
         PULS  B
         BEQ   pbput1
         STA   1,X
pbput1   LEAX  ROWBYTES,X
         RTS

* Clears the window: background colour, no pixels; cursor at its top left.
cls      PSHS  D,X,Y,U
         JSR   fullw
         BNE   cls0
         LDA   TOPRAN           a full-width window: whole rows at once
         LDB   BOTRAN
         SUBB  TOPRAN
         INCB
         JSR   fillrows
         BRA   cls4
cls0     LDA   TOPRAN
         STA   RANG
cls1     LDA   TOPTAB
         STA   COLN
cls2     JSR   blankc
         LDA   COLN
         CMPA  BOTTAB
         BHS   cls3
         INC   COLN
         BRA   cls2
cls3     LDA   RANG
         CMPA  BOTRAN
         BHS   cls4
         INC   RANG
         BRA   cls1
cls4     LDA   TOPRAN
         STA   RANG
         LDA   TOPTAB
         STA   COLN
         JSR   setscr
         PULS  D,X,Y,U,PC

* --- keyboard ----------------------------------------------------------------

* A = the code of the first key held (SHIFT and CNT applied), 0 for none.
scankey  PSHS  B,X
         CLRB
skey1    STB   SPIA_PB
         LDA   SPIA_PA
         CMPB  #6
         BNE   skey2
         ORA   #$20             CNT is no key of its own
skey2    CMPB  #7
         BNE   skey3
         LDA   #$FF             nor is SHIFT
skey3    COMA
         BNE   skey4
         INCB
         CMPB  #8
         BNE   skey1
         CLRA
         PULS  B,X,PC
skey4    LSLB                   row x 8
         LSLB
         LSLB
skey5    LSRA                   + the key's bit number
         BCS   skey6
         INCB
         BRA   skey5
skey6    LDX   #keys
         LDA   #7
         STA   SPIA_PB
         LDA   SPIA_PA
         BITA  #$01
         BNE   skey7
         LDX   #skeys           SHIFT held
skey7    LDA   B,X
         CMPA  #'a
         BLO   skey8
         CMPA  #'z
         BHI   skey8
         TST   CAPS
         BEQ   skey8
         EORA  #$20
skey8    PSHS  A
         LDA   #6
         STA   SPIA_PB
         LDA   SPIA_PA
         BITA  #$20
         PULS  A
         BNE   skey9
         ANDA  #$1F             CNT held: a control code
skey9    PULS  B,X,PC

* KTST: C set while a key is held.
ktst     PSHS  A
         BSR   scankey
         TSTA
         BEQ   ktst1
         PULS  A
         ORCC  #$01
         RTS
ktst1    PULS  A
         ANDCC #$FE
         RTS

* Polls the keyboard: a key just pressed, or the held key once it repeats,
* goes into the type-ahead buffer. Two scans must agree, so that a key
* pressed or released during a scan (with or without its SHIFT) is not
* taken for another.
kpoll    PSHS  D,X
         JSR   scankey
         PSHS  A
         JSR   scankey
         CMPA  ,S+
         BNE   kpoll9
         TSTA
         BEQ   kpoll0
         CMPA  KEYLAST
         BEQ   kpoll2
         STA   KEYLAST
         LDB   #40              first repeat after half a second
         STB   KEYTIME
kpoll1   CMPA  #$01             CAPSLOCK
         BNE   kpoll3
         COM   CAPS
         BRA   kpoll9
kpoll3   LDB   KTAIL
         LDX   #KBUF
         STA   B,X
         INCB
         ANDB  #KBUFLEN-1
         CMPB  KHEAD
         BEQ   kpoll9           full: the key is dropped
         STB   KTAIL
         BRA   kpoll9
kpoll2   TST   KEYTIME
         BNE   kpoll9
         LDB   #6               then every 75 ms
         STB   KEYTIME
         CMPA  #$01
         BNE   kpoll3
         BRA   kpoll9
kpoll0   CLR   KEYLAST
kpoll9   PULS  D,X,PC

* GETC: B = the next key typed, else 0 (C set and Z clear for a key).
getc     PSHS  A,X
         BSR   kpoll
         LDB   KHEAD
         CMPB  KTAIL
         BEQ   getc8
         LDX   #KBUF
         LDA   B,X
         INCB
         ANDB  #KBUFLEN-1
         STB   KHEAD
         TFR   A,B
         PULS  A,X
         ORCC  #$01
         TSTB
         RTS
getc8    CLRB
         PULS  A,X
         ANDCC #$FE
         TSTB
         RTS

         RMB   $F07C-*          guard: the cassette trap
         ORG   $F07C
         FCB   $02,$39          (planted by the emulator)

* --- data --------------------------------------------------------------------

* Key codes by matrix position (row x 8 + bit), without and with SHIFT.
* CAPSLOCK (the shifted SPACE) is the code 1, handled by GETC.
keys     FCB   'n,$7F,'j,'h,'u,'y,'7,'6
         FCB   ',,$1C,'k,'g,'i,'t,'8,'5
         FCB   ';,$1E,'l,'f,'o,'r,'9,'4
         FCB   '<,$09,'m,'d,'p,'e,'0,'3
         FCB   $20,$0A,'b,'s,':,'z,'%,'2
         FCB   'x,$08,'v,'q,'*,'a,'+,'1
         FCB   'w,$0B,'c,$0C,$0D,0,0,0
         FCB   0,0,0,0,0,0,0,0
skeys    FCB   'N,$7F,'J,'H,'U,'Y,'7,'-
         FCB   '?,$1C,'K,'G,'I,'T,'!,'(
         FCB   '.,$1E,'L,'F,'O,'R,'9,''
         FCB   '>,$09,'M,'D,'P,'E,'@,'"
         FCB   $01,$0A,'B,'S,'/,'Z,'),'#
         FCB   'X,$08,'V,'Q,'$,'A,'=,'&
         FCB   'W,$0B,'C,$0C,$0D,0,0,0
         FCB   0,0,0,0,0,0,0,0

* JOYS directions by the pressed bits (b0 up, b1 down, b2 left, b3 right).
dirs     FCB   0,1,5,0,7,8,6,7,3,2,4,3,0,1,5,0

* Each pixel of a 4-pixel nibble doubled.
double   FCB   $00,$03,$0C,$0F,$30,$33,$3C,$3F
         FCB   $C0,$C3,$CC,$CF,$F0,$F3,$FC,$FF


         RMB   $F1F2-*          guard: the keyboard trap
         ORG   $F1F4

* --- the start screen and its command line --------------------------------------

* The start screen; the keyboard is polled after each character, so that
* what is typed meanwhile reaches the command line.
welcome  JSR   init0
         LDU   #wtext
welc1    LDB   ,U+
         BEQ   welc9
         JSR   putc
         JSR   kpoll
         BRA   welc1
welc9    RTS

* MENU: back to the start screen.
menu     LDS   #STACK
         JSR   setup
         JSR   welcome
         JMP   prompt

* Prints the zero-terminated string at U.
puts     LDB   ,U+
         BEQ   puts9
         JSR   putc
         BRA   puts
puts9    RTS

prompt   LDS   #STACK
         LDU   #tready
         BSR   puts
         JSR   getline
         JSR   command
         BRA   prompt

* Reads a line into LINE (upper case), echoing it, up to RETURN.
getline  LDX   #LINE
getl1    CLR   ,X
         LDB   #'_              the cursor
         JSR   putc
         LDB   #$08
         JSR   putc
getl2    JSR   getc
         BEQ   getl2
         CMPB  #$0D
         BEQ   getl9
         CMPB  #$08
         BEQ   getl5
         CMPB  #$7F
         BEQ   getl5
         CMPB  #$20
         BLO   getl2
         CMPX  #LINE+LINEMAX
         BHS   getl2
         CMPB  #'a
         BLO   getl3
         CMPB  #'z
         BHI   getl3
         SUBB  #$20
getl3    STB   ,X+
         JSR   putc
         BRA   getl1
getl5    CMPX  #LINE
         BEQ   getl2
         LEAX  -1,X
         LDB   #$20
         JSR   putc
         LDB   #$08
         JSR   putc
         JSR   putc
         BRA   getl1
getl9    LDB   #$20             the cursor away
         JSR   putc
         LDB   #$0D
         JSR   putc
         LDB   #$0A
         JMP   putc

* Runs the command in LINE.
command  LDX   #LINE
         JSR   skipsp
         TST   ,X
         BEQ   cmd9
         LDU   #wloadm
         JSR   match
         BEQ   loadm
         LDU   #tbasic          any other command is BASIC's
         JMP   puts
cmd9     RTS

* Skips spaces at X.
skipsp   LDA   ,X
         CMPA  #$20
         BNE   skip9
         LEAX  1,X
         BRA   skipsp
skip9    RTS

* Z set when the text at X starts with the zero-terminated word at U; X
* then points after it.
match    PSHS  X
match1   LDA   ,U+
         BEQ   match8
         CMPA  ,X+
         BEQ   match1
         PULS  X
         ANDCC #$FB
         RTS
match8   LEAS  2,S
         ORCC  #$04
         RTS

* LOADM"NAME",OFFSET,R: the name (a "CASS:" before it is dropped; empty:
* the first binary file), ",R" at the end runs it. The offset is ignored.
loadm    JSR   skipsp
         CLR   NAMELEN
         CLR   RUNFLAG
         LDA   ,X
         CMPA  #'"
         BNE   ldm3
         LEAX  1,X
         LDU   #wcass
         JSR   match
         LDU   #LDNAME
ldm1     LDA   ,X
         BEQ   ldm3
         LEAX  1,X
         CMPA  #'"
         BEQ   ldm3
         LDB   NAMELEN
         CMPB  #8
         BHS   ldm1
         STA   ,U+
         INC   NAMELEN
         BRA   ldm1
ldm3     LDA   ,X+              ",R" anywhere after the name
         BEQ   ldm4
         CMPA  #'R
         BNE   ldm3
         STA   RUNFLAG
         BRA   ldm3
ldm4     LDU   #LDNAME          the name padded with spaces
         LDB   NAMELEN
ldm5     CMPB  #8
         BHS   ldm6
         LDA   #$20
         STA   B,U
         INCB
         BRA   ldm5
ldm6     LDA   #$01             open the tape for reading
         STA   K7OPC
         JSR   K7BYTE
* Looks for the header block of a binary file of that name.
ldm7     JSR   block
         LBCS  notfound
         LDA   BLKTYPE
         BEQ   ldm7a
         JSR   skipblk          data and end blocks of other files
         LBCS  notfound
         BRA   ldm7
ldm7a    LDA   BLKLEFT
         CMPA  #12
         BLO   ldm7b
         LDU   #LINE            the header: name (8), extension (3), type
         LDB   #12              (into LINE: the command is done with)
ldm8     JSR   k7byte
         LBCS  notfound
         STA   ,U+
         DEC   BLKLEFT
         DECB
         BNE   ldm8
ldm7b    JSR   skipblk          the rest of the header and its checksum
         LBCS  notfound
         LDA   LINE+11
         CMPA  #$02             a binary file
         BNE   ldm7
         LDB   NAMELEN
         BEQ   ldm10
         LDX   #LINE
         LDU   #LDNAME
         LDB   #8
ldm9     LDA   ,X+              (the command line is in capitals)
         CMPA  #'a
         BLO   ldm9a
         CMPA  #'z
         BHI   ldm9a
         SUBA  #$20
ldm9a    CMPA  ,U+
         BNE   ldm7
         DECB
         BNE   ldm9
ldm10    LDU   #tfound
         JSR   puts
         LDX   #LINE
         LDB   #8
ldm11    PSHS  B
         LDB   ,X+
         JSR   putc
         PULS  B
         DECB
         BNE   ldm11
         LDB   #$0D
         JSR   putc
         LDB   #$0A
         JSR   putc
* BIN records: $00, length, address, bytes; $FF, 0, 0, exec address.
rec      JSR   fbyte
         BCS   k7err
         CMPA  #$FF
         BEQ   recend
         TSTA
         BNE   k7err
         JSR   fword
         BCS   k7err
         STD   RECLEFT
         JSR   fword
         BCS   k7err
         TFR   D,X
         LDY   RECLEFT
         BEQ   rec
rec1     JSR   fbyte
         BCS   k7err
         STA   ,X+
         LEAY  -1,Y
         BNE   rec1
         BRA   rec
recend   JSR   fword
         BCS   k7err
         JSR   fword
         BCS   k7err
         STD   RECADDR
         TST   RUNFLAG
         BEQ   ldmok
         LDX   #2000            the RETURN that ran it released first (for
ldmw     JSR   scankey          a program that stops at any key), a second
         TSTA                   at most
         BEQ   ldmw9
         LEAX  -1,X
         BNE   ldmw
ldmw9    CLR   KHEAD            nothing typed before is the program's
         CLR   KTAIL
         LDS   #STACK
         JSR   [RECADDR]        a program that returns gets the prompt
         JMP   prompt
ldmok    RTS
k7err    LDU   #tk7err
         JMP   puts
notfound LDU   #tnofile
         JMP   puts

* A = the next byte of the tape; C set at its end or on an error.
k7byte   PSHS  B
         LDA   #$02
         STA   K7OPC
         JSR   K7BYTE
         TFR   B,A
         PULS  B,PC

* Reads on to the next block's start ($01 $3C after the leader): its type
* in BLKTYPE, its length in BLKLEFT. C set at the end of the tape.
block    BSR   k7byte
         BCS   block9
block1   CMPA  #$01
         BNE   block
         BSR   k7byte
         BCS   block9
         CMPA  #$3C
         BNE   block1
         BSR   k7byte
         BCS   block9
         STA   BLKTYPE
         BSR   k7byte
         BCS   block9
         STA   BLKLEFT
block9   RTS

* Skips the BLKLEFT bytes left in the block and its checksum.
skipblk  BSR   k7byte
         BCS   skip9b
         TST   BLKLEFT
         BEQ   skip8b
         DEC   BLKLEFT
         BRA   skipblk
skip8b   ANDCC #$FE
skip9b   RTS

* A = the next byte of the file's data, across its data blocks (each
* block's checksum is read, not checked); C set when the file or the tape
* ends first.
fbyte    TST   BLKLEFT
         BNE   fbyte2
fbyte1   BSR   block
         BCS   fbyte9
         LDA   BLKTYPE
         CMPA  #$01
         BNE   fbyte8           the file's end block (or another header)
         TST   BLKLEFT
         BNE   fbyte2
         BSR   k7byte           an empty block: its checksum
         BCS   fbyte9
         BRA   fbyte1
fbyte2   BSR   k7byte
         BCS   fbyte9
         DEC   BLKLEFT
         BNE   fbyte3
         PSHS  A                the block's checksum
         BSR   k7byte
         PULS  A
fbyte3   ANDCC #$FE
         RTS
fbyte8   ORCC  #$01
fbyte9   RTS

* D = the next two bytes of the file, high first.
fword    BSR   fbyte
         BCS   fword9
         PSHS  A
         BSR   fbyte
         TFR   A,B
         PULS  A
fword9   RTS



wloadm   FCC   "LOADM"
         FCB   0
wcass    FCC   "CASS:"
         FCB   0

wtext    FCB   $1B,$54,$1B,$43,$0C       yellow on blue, cleared
         FCB   $1F,$41,$4C,$1B,$4F
         FCC   "Septante"
         FCB   $1B,$4C,$1B,$50,$1B,$47
         FCB   $1F,$44,$41
         FCC   "Thomson TO7/70 - free monitor"
         FCB   $1F,$46,$41,$1B,$46
         FCC   "LOADM"
         FCB   $22,$22
         FCC   ",,R  loads and runs the"
         FCB   $1F,$47,$41
         FCC   "first binary file of the tape."
         FCB   $1F,$49,$41,$1B,$47
         FCC   "BASIC needs the maker's ROM and"
         FCB   $1F,$4A,$41
         FCC   "cartridge (to770.rom, memo7/)."
         FCB   $1F,$4C,$40,0
tready   FCC   "Ready"
         FCB   $0D,$0A,0
tfound   FCC   "Found: "
         FCB   0
tk7err   FCC   "Tape read error"
         FCB   $0D,$0A,0
tnofile  FCC   "No binary file found on the tape"
         FCB   $0D,$0A,0
tbasic   FCC   "BASIC needs the maker's cartridge"
         FCB   $0D,$0A
         FCC   "and ROM. Try LOADM"
         FCB   $22,$22
         FCC   ",,R"
         FCB   $0D,$0A,0




* --- light pen, joysticks, serial ------------------------------------------
getl     JMP   PENPOS           X, Y; C set when the pen sees nothing
lpin     PSHS  A
         LDA   PDR
         BITA  #$02
         PULS  A
         BNE   lpin1
         ANDCC #$FE
         RTS
lpin1    ORCC  #$01
         RTS

* JOYS: A = joystick 0 or 1; B = direction 0 (centre), 1 (up), clockwise to
* 8; C set while its fire button is down.
joys     PSHS  A,X
         LDB   GPIA_PA
         TSTA
         BEQ   joys1
         LSRB
         LSRB
         LSRB
         LSRB
joys1    COMB
         ANDB  #$0F
         LDX   #dirs
         LDB   B,X
         LDA   GPIA_PB
         TST   ,S
         BEQ   joys2
         LSRA
joys2    BITA  #$40
         BEQ   joys3
         PULS  A,X
         ANDCC #$FE
         RTS
joys3    PULS  A,X
         ORCC  #$01
         RTS

rsco     ORCC  #$01             no serial or parallel interface
         RTS

gets     CLRB
         RTS

* --- disk --------------------------------------------------------------------
* DKCO: the command in DKOPC; C set on an error, status in DKSTA.
dkco     PSHS  A
         LDA   DKOPC
         BITA  #$01
         BNE   dkco1
         BITA  #$02
         BNE   dkco2
         BITA  #$08
         BNE   dkco3
         PULS  A
         JMP   DKCHECK          track 0, seek, verify: the drive's answer
dkco1    PULS  A
         JMP   DKINIT
dkco2    PULS  A
         JMP   DKREAD
dkco3    PULS  A
         JMP   DKWRITE


         RMB   $F800-*
         ORG   $F800
FONT     INCLUDE "font.asm"
         FCB   $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF    $7F: the block

         RMB   $FBD3-*          guard: the light-pen trap
         ORG   $FBD3
         FCB   $02,$39          (planted by the emulator)

         RMB   $FD17-*          guard: the character table bytes
         ORG   $FD2E

* --- graphics --------------------------------------------------------------

* X = the display byte of point (X, Y), A = its bit; C set off the screen.
ptaddr   CMPX  #320
         BHS   ptad9
         CMPY  #200
         BHS   ptad9
         PSHS  B
         STX   T3
         TFR   Y,D
         LDA   #ROWBYTES
         MUL
         ADDD  #SCREEN
         STD   T4
         LDD   T3
         LSRA
         RORB
         LSRA
         RORB
         LSRA
         RORB
         ADDD  T4
         TFR   D,X
         LDB   T3+1
         ANDB  #7
         LDA   #$80
ptad1    TSTB
         BEQ   ptad2
         LSRA
         DECB
         BRA   ptad1
ptad2    PULS  B
         ANDCC #$FE
         RTS
ptad9    ORCC  #$01
         RTS

* PLOT: point (X, Y) in FORME (cleared when FORME is negative).
plot     STX   PLOTX
         STY   PLOTY
setpt    PSHS  D,X
         BSR   ptaddr
         BCS   setpt9
         JSR   formhalf
         TST   FORME
         BMI   setpt2
         ORA   ,X
         STA   ,X
         PSHS  X
         JSR   colhalf
         PULS  X
         BEQ   setpt9
         LDA   ,X               the cell's foreground becomes FORME
         ANDA  #$87
         LDB   FORME
         ANDB  #$0F
         CMPB  #8
         BHS   setpt1
         ORB   #$08             b6: among the first eight
         BRA   setpt3
setpt1   ANDB  #7
setpt3   LSLB
         LSLB
         LSLB
         PSHS  B
         ORA   ,S+
         STA   ,X
         JSR   formhalf
         BRA   setpt9
setpt2   COMA
         ANDA  ,X
         STA   ,X
setpt9   PULS  D,X,PC

* GETP: B = the colour of point (X, Y).
getp     PSHS  A,X
         JSR   ptaddr
         BCS   getp9
         JSR   formhalf
         ANDA  ,X
         PSHS  A
         LDA   PDR
         ANDA  #$FE
         STA   PDR
         LDB   ,X
         JSR   formhalf
         TST   ,S+
         BEQ   getp2
         LSRB                   the foreground
         LSRB
         LSRB
         TFR   B,A
         ANDB  #7
         BITA  #$08
         BNE   getp9
         ORB   #$08
         BRA   getp9
getp2    TFR   B,A              the background
         ANDB  #7
         BITA  #$80
         BNE   getp9
         ORB   #$08
getp9    PULS  A,X,PC

* DRAW: a line from (PLOTX, PLOTY) to (X, Y).
DX       EQU   T0
DY       EQU   T1
ERR      EQU   T2
draw     PSHS  D,X,Y,U
         PSHS  X,Y              the end point
         LDD   ,S               dx = |x1 - x0|
         SUBD  PLOTX
         BPL   draw1
         COMA
         COMB
         ADDD  #1
draw1    STD   DX
         LDD   2,S              dy = -|y1 - y0|
         SUBD  PLOTY
         BMI   draw2
         COMA
         COMB
         ADDD  #1
draw2    STD   DY
         ADDD  DX
         STD   ERR
drawlp   LDX   PLOTX
         LDY   PLOTY
         JSR   setpt
         CMPX  ,S
         BNE   draw3
         CMPY  2,S
         BEQ   draw9
draw3    LDD   ERR
         LSLB
         ROLA
         PSHS  D                e2
         CMPD  DY
         BLT   draw5
         LDD   ERR              e2 >= dy: step x
         ADDD  DY
         STD   ERR
         LDD   PLOTX
         CMPD  2,S
         BGT   draw4
         ADDD  #2
draw4    SUBD  #1
         STD   PLOTX
draw5    PULS  D
         CMPD  DX
         BGT   drawlp
         LDD   ERR              e2 <= dx: step y
         ADDD  DX
         STD   ERR
         LDD   PLOTY
         CMPD  2,S
         BGT   draw6
         ADDD  #2
draw6    SUBD  #1
         STD   PLOTY
         BRA   drawlp
draw9    LEAS  4,S
         PULS  D,X,Y,U,PC

* CHPL: character CHDRAW (a full block when 0) at column X, row Y.
chpl     PSHS  D,X
         LDA   RANG
         LDB   COLN
         PSHS  D
         CMPX  #39
         BHI   chpl9
         CMPY  #24
         BHI   chpl9
         TFR   X,D
         STB   COLN
         TFR   Y,D
         STB   RANG
         LDB   CHDRAW
         BNE   chpl1
         LDB   #$7F             the block
chpl1    JSR   pglyph
chpl9    PULS  D
         STA   RANG
         STB   COLN
         PULS  D,X,PC

* --- sound ---------------------------------------------------------------------

* NOTE: plays note B (1-12, DO to SI; 0 a rest) for DUREE x TEMPO x 4 ms at
* OCTAVE on the buzzer.
note     PSHS  D,X,Y,U
         LDA   DUREE+1
         LDB   TEMPO
         MUL
         STD   T0               4 ms units left
         BEQ   note9
         CLR   T2               cycles in the current unit (word)
         CLR   T2+1
         LDB   1,S
         BEQ   rest
         CMPB  #12
         BHI   rest
         DECB
         LSLB
         LDX   #halves
         ABX
         LDA   OCTAVE+1
         STA   T3
         LDD   ,X               half period at OCTAVE 1, in 8-cycle loops
note1    LSR   T3               halved for each octave above
         BEQ   note2
         LSRA
         RORB
         BRA   note1
note2    SUBD  #7               the loop's own time
         BHI   note2a
         LDD   #1
note2a   STD   T1
         LDA   #BUZZ_LO
note3    EORA  #$08             one half period
         STA   PCR
         LDX   T1
note4    LEAX  -1,X
         BNE   note4
         LDX   T1               time spent: 8 cycles a loop
         LEAX  7,X              and the rest of this loop, about 56 cycles
         TFR   X,D
         ADDD  T2
         CMPD  #500             4 ms = 500 loops of 8 cycles
         BLO   note6
note5    SUBD  #500
         LDX   T0
         LEAX  -1,X
         STX   T0
         BEQ   note8
         CMPD  #500
         BHS   note5
note6    STD   T2
         LDA   PCR
         BRA   note3
note8    LDA   #BUZZ_LO
         STA   PCR
note9    PULS  D,X,Y,U,PC
rest     LDX   #500             4 ms of 8-cycle loops
rest1    LEAX  -1,X
         BNE   rest1
         LDX   T0
         LEAX  -1,X
         STX   T0
         BNE   rest
         BRA   note9

* Half periods of DO to SI at OCTAVE 1 (C2 65.4 Hz ...), in 8-cycle loops
* at 1 MHz.
halves   FDB   956,902,851,804,758,716,676,638,602,568,536,506

         RMB   $FFF0-*
         ORG   $FFF0
         FCB   1                TO7/70
         FCB   0
* Vectors; the first byte, at $FFF2, is below $80 as on the TO machines
* (programs tell TO from MO by it).
         FDB   RAMRTI           SWI3
         FDB   RAMRTI           SWI2
         FDB   firqv            FIRQ
         FDB   irqv             IRQ
         FDB   swiv             SWI
         FDB   rti              NMI
         FDB   reset            RESET
