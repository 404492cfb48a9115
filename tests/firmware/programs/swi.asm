* A program for the free monitor's tests: SWI through the pointer at $602F;
* the handler marks 0x8F20 and returns with RTI, then the program marks
* 0x8F21 and stops.
SWIPT    EQU   $602F
         ORG   $8000
         LDX   #handler
         STX   SWIPT
         SWI
         LDA   #$21
         STA   $8F21
done     BRA   done
handler  LDA   #$20
         STA   $8F20
         RTI
