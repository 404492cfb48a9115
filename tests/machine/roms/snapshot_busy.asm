* Keeps the machine busy for the snapshot tests: the timer interrupt,
* display memory, base RAM and the sound converter all change while it
* runs. The loop starts at 0xF818, where the tests also set the PC.

         INCLUDE to770.inc

LEVEL    EQU   $6080            the converter's next level, counts up
TICKS    EQU   $6081            timer interrupts taken

         ORG   $F800
START    LDS   #$9F00
         LDA   #$10             latch $1000
         STA   TMSB
         LDA   #$00
         STA   TLSB
         LDA   #$42             continuous, interrupt enabled, running
         STA   TCR
         ANDCC #$EF             take IRQs
         LDX   #SCREEN
LOOP     INC   ,X+              at $F818
         CMPX  #SCREND
         BNE   NEXT
         LDX   #SCREEN
NEXT     INC   LEVEL
         LDA   LEVEL
         STA   GPIA_PB          6-bit converter
         BRA   LOOP

         ORG   $F840
TIMER    LDA   TMSB             acknowledge
         INC   TICKS
         RTI

         INCLUDE reset.inc

         ORG   IRQVEC
         FDB   TIMER
