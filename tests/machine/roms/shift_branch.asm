* The ROM's shifted-character correction in a running program: the BPL at
* SHIFTFIX, which the emulator replaces by its trap byte, branches on the
* N flag the correction leaves. The character ends in CHAR and the path
* taken in PATH (1 negative, 2 positive). The test sets the key at 0xF805,
* the operand of the LDB below.

         INCLUDE to770.inc

CHAR     EQU   $7000
PATH     EQU   $7001

         ORG   SHIFTFIX
         BPL   POSITIVE         the trap byte replaces the opcode
         JMP   NEGPATH
POSITIVE JMP   POSPATH

         ORG   $F800
START    LDS   #$9F00
         LDB   #$00             the key, set by the test at $F805
         ORCC  #$08             N set, as the ROM leaves it
         JMP   SHIFTFIX

         ORG   $F840
NEGPATH  STB   CHAR
         LDA   #1
         STA   PATH
         BRA   *

         ORG   $F850
POSPATH  STB   CHAR
         LDA   #2
         STA   PATH
         BRA   *

         INCLUDE reset.inc
