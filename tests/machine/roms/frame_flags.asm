* Samples the display-window flags: LINEWIN OR FRAMEWIN every 23 cycles,
* from the first cycle of the first frame, into 0x6100-0x9FFF, then waits
* at DONE. The test reads the samples and expects DONE at 0xF810.

         INCLUDE to770.inc

SAMPLES  EQU   $6100
SAMPEND  EQU   $A000

         ORG   $F800
START    LDX   #SAMPLES
SAMPLE   LDA   LINEWIN          5 cycles
         ORA   FRAMEWIN         5
         STA   ,X+              6
         CMPX  #SAMPEND         4
         BNE   SAMPLE           3: 23 a sample
DONE     BRA   DONE             at $F810

         INCLUDE reset.inc
