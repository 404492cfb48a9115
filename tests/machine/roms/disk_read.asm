* Asks the disk ROM for track 20 sector 1 of drive 0 (the directory of a
* Thomson disk) into 0xA000, and keeps the condition codes the routine
* returns in RESULT.

         INCLUDE to770.inc

RESULT   EQU   $7000

         ORG   $F800
START    LDS   #$9F00
         LDA   #$00             drive 0
         STA   DKDRV
         LDA   #20              track 20
         STA   DKTRK+1
         LDA   #$01             sector 1
         STA   DKSEC
         LDD   #$A000           buffer
         STD   DKBUF
         JSR   DKREAD
         TFR   CC,A             C set = failure
         STA   RESULT
DONE     BRA   DONE

         INCLUDE reset.inc
