* A program for the free monitor's tests that marks 0x8F10 and returns with
* RTS: LOADM's ",R" then gives the command line back.
         ORG   $8000
         LDA   #$5A
         STA   $8F10
         RTS
