* Firmware of the end-to-end run that loads media from archives, loaded as
* "to770.rom" (0xE800-0xFFFF). On every reset it reads the whole tape
* through the ROM's cassette routine into 0x8000 on (at most 7680 bytes,
* the first read past the end included) and keeps the address after the
* last byte stored in TAPEEND; then it reads track 20 sector 1 of drive 0
* through the disk ROM's routine into SECTOR and keeps the condition codes
* and the status it returns. The run reads these back from a save slot.

         INCLUDE ../machine/roms/to770.inc

TAPEEND  EQU   $7000            word: the address after the last tape byte
DISKCC   EQU   $7002            condition codes after the sector read
DISKST   EQU   $7003            disk status after the sector read
SECTOR   EQU   $7100            the sector's 256 bytes
TAPE     EQU   $8000
TAPEMAX  EQU   $9E00

         ORG   $F800
START    LDS   #$9F00
         LDX   #TAPE
         LDA   #2               read
         STA   K7OPC
TLOOP    CMPX  #TAPEMAX
         BHS   TDONE
         JSR   K7BYTE
         BCS   TDONE
         STB   ,X+
         BRA   TLOOP
TDONE    STX   TAPEEND
         CLR   DKDRV            drive 0
         LDA   #20              track 20
         STA   DKTRK+1
         LDA   #1               sector 1
         STA   DKSEC
         LDD   #SECTOR
         STD   DKBUF
         JSR   DKREAD
         TFR   CC,A
         STA   DISKCC
         LDA   DKSTA
         STA   DISKST
DONE     BRA   DONE

         INCLUDE ../machine/roms/reset.inc
