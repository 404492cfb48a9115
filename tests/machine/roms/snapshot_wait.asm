* Waits for the timer interrupt inside a subroutine, for the snapshot tests.
* The loop calls WAIT, which waits in CWAI for the interrupt, or, when MODE
* is not 0, in SYNC with interrupts masked (it then acknowledges the timer
* itself). Each return counts in RETURNS; a return that finds the stack
* pointer moved counts in BROKEN and stops the program. A snapshot taken in
* the wait must restore a program that goes on returning.

         INCLUDE to770.inc

MODE     EQU   $6000            0: CWAI, otherwise SYNC
RETURNS  EQU   $6001            returns from WAIT
TICKS    EQU   $6002            timer expiries served
BROKEN   EQU   $6003            returns with the stack pointer moved
STACK    EQU   $9F00

         ORG   $F800
START    LDS   #STACK
         LDA   #$10             latch $1000: 4096 cycles
         STA   TMSB
         LDA   #$00
         STA   TLSB
         LDA   #$42             continuous, interrupt enabled, running
         STA   TCR
LOOP     BSR   WAIT
         INC   RETURNS
         CMPS  #STACK
         BEQ   LOOP
         INC   BROKEN
STOP     BRA   STOP

         ORG   $F830
WAIT     LDA   MODE
         BNE   WSYNC
         CWAI  #$EF             at $F835: clear I, stack, wait
         RTS
WSYNC    ORCC  #$10             masked: SYNC ends on the line alone
         SYNC                   at $F83A
         LDA   TMSB             acknowledge
         INC   TICKS
         RTS

         ORG   $F850
TIMER    LDA   TMSB             acknowledge
         INC   TICKS
         RTI

         INCLUDE reset.inc

         ORG   IRQVEC
         FDB   TIMER
