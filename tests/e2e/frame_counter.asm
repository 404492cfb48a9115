* Firmware of the end-to-end run that rewinds, loaded as "to770.rom"
* (0xE800-0xFFFF). The 50 Hz timer interrupt (latch $4DFF, one interrupt
* per 19968-cycle frame) counts the frames since reset in FRAMES, a
* big-endian word that takes more than 20 minutes to wrap. The run reads it
* back from save slots.

         INCLUDE ../machine/roms/to770.inc

FRAMES   EQU   $7000            word: frames since reset

         ORG   $F800
START    LDS   #$9F00
         LDD   #0
         STD   FRAMES
         LDD   #$4DFF           continuous, interrupt enabled, running
         STA   TMSB
         STB   TLSB
         LDA   #$42
         STA   TCR
         ANDCC #$EF             take IRQs
IDLE     BRA   IDLE

TIMER    LDA   TMSB             acknowledge
         LDD   FRAMES
         ADDD  #1
         STD   FRAMES
         RTI

         INCLUDE ../machine/roms/reset.inc

         ORG   IRQVEC
         FDB   TIMER
