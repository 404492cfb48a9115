* Records through the ROM's cassette byte routine, on every reset: first
* reads the tape from where it is (at most READMAX bytes, the first read
* past the end included) into TAPE on, keeping the address after the last
* byte stored in TAPEEND; then opens for writing, records the 256 bytes
* n XOR $5A (n = 0 to 255) and closes, keeping the condition codes and the
* status after each step; then waits at DONE. Loaded as "to770.rom" by the
* end-to-end run and as the ROM bank by the machine tests.

         INCLUDE to770.inc

TAPEEND  EQU   $7000            word: the address after the last byte read
OPENCC   EQU   $7002            condition codes and status after opening for writing
OPENST   EQU   $7003
RECORDED EQU   $7004            word: bytes recorded before the first refusal (256: all)
WRITECC  EQU   $7006            condition codes and status after the last byte's call
WRITEST  EQU   $7007
CLOSECC  EQU   $7008            condition codes and status after closing
CLOSEST  EQU   $7009
TAPE     EQU   $8000
READMAX  EQU   300
PATTERN  EQU   $5A

         ORG   $F800
START    LDS   #$9F00
         LDX   #TAPE
         LDA   #2               read
         STA   K7OPC
RLOOP    CMPX  #TAPE+READMAX
         BHS   RDONE
         JSR   K7BYTE
         BCS   RDONE
         STB   ,X+
         BRA   RLOOP
RDONE    STX   TAPEEND

         LDA   #4               open for writing
         STA   K7OPC
         CLR   K7STA
         JSR   K7BYTE
         TFR   CC,A
         STA   OPENCC
         LDA   K7STA
         STA   OPENST

         LDA   #8               record the byte in B
         STA   K7OPC
         LDX   #0
WLOOP    TFR   X,D
         EORB  #PATTERN
         CLR   K7STA
         JSR   K7BYTE
         TFR   CC,A
         STA   WRITECC
         LDA   K7STA
         STA   WRITEST
         LDA   WRITECC
         BITA  #1
         BNE   WDONE            refused: stop here
         LEAX  1,X
         CMPX  #256
         BLO   WLOOP
WDONE    STX   RECORDED

         LDA   #$10             close
         STA   K7OPC
         CLR   K7STA
         JSR   K7BYTE
         TFR   CC,A
         STA   CLOSECC
         LDA   K7STA
         STA   CLOSEST
DONE     BRA   DONE

         INCLUDE reset.inc
