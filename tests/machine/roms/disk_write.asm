* Writes a pattern (byte i = i XOR $5A) from $A000 to track 5 sector 3 of
* drive 0 through the disk ROM's write routine, then reads that sector back
* into $A100 through the read routine. Keeps the condition codes of the
* write in WRITTEN and of the read in READBACK, and the status of the write
* in WSTATUS.

         INCLUDE to770.inc

DKWRITE  EQU   $E17D            write sector DKSEC of DKTRK on DKDRV from DKBUF
WRITTEN  EQU   $7000
READBACK EQU   $7001
WSTATUS  EQU   $7002

         ORG   $F800
START    LDS   #$9F00
         LDX   #$A000
         CLRB
FILL     TFR   B,A
         EORA  #$5A
         STA   ,X+
         INCB
         BNE   FILL
         CLR   DKDRV            drive 0
         LDA   #5               track 5
         STA   DKTRK+1
         LDA   #3               sector 3
         STA   DKSEC
         LDD   #$A000
         STD   DKBUF
         JSR   DKWRITE
         TFR   CC,A             C set = failure
         STA   WRITTEN
         LDA   DKSTA
         STA   WSTATUS
         LDD   #$A100
         STD   DKBUF
         JSR   DKREAD
         TFR   CC,A
         STA   READBACK
DONE     BRA   DONE

         INCLUDE reset.inc
