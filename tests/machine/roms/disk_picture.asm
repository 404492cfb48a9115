* Loads a picture from disk straight into display memory, as a title
* loader does: track 1 sector 1 of drive 0 into the colour half, then
* sector 2 into the form half, both through the window at 0x4000. Keeps
* the condition codes of the two reads in RESULT and RESULT+1.

         INCLUDE to770.inc

RESULT   EQU   $7000

         ORG   $F800
START    LDS   #$9F00
         LDA   #$01
         STA   PDDR             port C bit 0 is an output
         LDA   #$00
         STA   PDR              colour half at 0x4000
         LDB   #$01             sector 1
         BSR   READ
         STA   RESULT
         LDA   #$01
         STA   PDR              form half at 0x4000
         LDB   #$02             sector 2
         BSR   READ
         STA   RESULT+1
DONE     BRA   DONE

* Reads sector B of track 1, drive 0, into 0x4000; A = the condition codes.
READ     CLR   DKDRV
         LDA   #1
         STA   DKTRK+1
         STB   DKSEC
         LDX   #SCREEN
         STX   DKBUF
         JSR   DKREAD
         TFR   CC,A             C set = failure
         RTS

         INCLUDE reset.inc
