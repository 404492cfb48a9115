* Runs a list of disk-ROM calls that the fuzz target plants in the base RAM
* and keeps what each call returns: for entry n of REQUESTS (8 bytes:
* routine, drive, track, sector, buffer high, buffer low, two spare), the
* condition codes and the disk status go to RESULTS + 2n. Sets DONE to $A5
* when the list is through, then waits.

         INCLUDE ../../machine/roms/to770.inc

COUNT    EQU   $7000            number of entries
DONE     EQU   $7001            $A5 at the end
LEFT     EQU   $7002
REQUESTS EQU   $7100
RESULTS  EQU   $7800

* Disk-ROM entry points the emulator traps (each trap byte is followed by
* an RTS, the format routine's by a branch to FMTEND).
DKENTRY  EQU   $E12E
DKWRITE  EQU   $E17D
DKCHECK  EQU   $E23F
DKCHECK2 EQU   $E30C
DKFORMAT EQU   $E347
DKCMD    EQU   $6048

         ORG   $E36B
FMTEND   RTS                    where the format routine goes on

         ORG   $F800
START    LDS   #$9F00
         LDU   #REQUESTS
         LDY   #RESULTS
         LDA   COUNT
         STA   LEFT
LOOP     TST   LEFT
         BEQ   END
         LDA   1,U
         STA   DKDRV
         LDA   2,U
         STA   DKTRK+1
         LDA   3,U
         STA   DKSEC
         LDD   4,U
         STD   DKBUF
         LDB   ,U
         ANDB  #7
         LSLB
         LDX   #ROUTINES
         JSR   [B,X]
         TFR   CC,A
         STA   ,Y+
         LDA   DKSTA
         STA   ,Y+
         LEAU  8,U
         DEC   LEFT
         BRA   LOOP
END      LDA   #$A5
         STA   DONE
WAIT     BRA   WAIT

ROUTINES FDB   DKENTRY,DKCHECK,DKREAD,DKWRITE
         FDB   DKFORMAT,DKCHECK2,DKENTRY,DKENTRY

         INCLUDE ../../machine/roms/reset.inc
