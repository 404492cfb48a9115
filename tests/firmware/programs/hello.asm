* A program for the free monitor's tests, loaded from a tape at 0x8000: it
* hooks the timer (TIMEPT, STATUS bit 5), prints a greeting with PUTC, then
* waits with GETC for keys, keeping the last one at 0x8F01, and leaves with
* JMP [$FFFE] on "q".
PUTC     EQU   $E803
GETC     EQU   $E806
KBIN     EQU   $E830
STATUS   EQU   $6019
TIMEPT   EQU   $6027
TICKS    EQU   $8F00            counted by the timer routine
LASTKEY  EQU   $8F01

         ORG   $8000
start    CLR   TICKS
         LDX   #tick
         STX   TIMEPT
         LDA   STATUS
         ORA   #$20
         STA   STATUS
         LDU   #msg
print    LDB   ,U+
         BEQ   wait
         JSR   PUTC
         BRA   print
wait     JSR   GETC
         BEQ   wait
         STB   LASTKEY
         CMPB  #'q
         BNE   wait
         JMP   [$FFFE]

* The user timer routine: A holds STATUS; the monitor's KBIN ends it.
tick     STA   TICKS+2
         INC   TICKS
         JMP   KBIN

msg      FCB   $0C,$14,$1B,$42,$1F,$42,$45
         FCC   "HELLO"
         FCB   0
