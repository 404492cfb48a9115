* Reads the tape through the ROM's cassette byte routine until it reports
* the end (C set), storing each byte from 0x8000 on; then waits at DONE,
* which the test expects at 0xF815.

         INCLUDE to770.inc

BUFFER   EQU   $8000

         ORG   $F800
START    LDS   #$9F00
         LDX   #BUFFER
         LDA   #2               read
         STA   K7OPC
LOOP     JSR   K7BYTE
         BCS   DONE
         STB   ,X+
         BRA   LOOP
DONE     BRA   DONE             at $F815

         INCLUDE reset.inc
