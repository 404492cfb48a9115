* The 50 Hz timer interrupt: latch $4DFF in continuous mode with the
* interrupt enabled is one interrupt per 19968-cycle frame. The service
* routine keeps the status it was entered with in STATUS and counts the
* interrupts in TICKS.

         INCLUDE to770.inc

TICKS    EQU   $6000
STATUS   EQU   $6001

         ORG   $F800
START    LDS   #$9FF0
         LDA   #$4D             latch $4DFF: 19968 cycles
         STA   TMSB
         LDA   #$FF
         STA   TLSB
         LDA   #$42             continuous, interrupt enabled, running
         STA   TCR
         ANDCC #$EF             take IRQs
IDLE     BRA   IDLE

         ORG   $F820
TIMER    LDA   CSR              status at entry
         STA   STATUS
         LDA   TMSB             acknowledge
         INC   TICKS
         RTI

         INCLUDE reset.inc

         ORG   IRQVEC
         FDB   TIMER
