* Jumps into the cartridge at 0x0000 with the stack in the base RAM, so
* that whatever the cartridge holds runs.

         INCLUDE ../../machine/roms/to770.inc

         ORG   $F800
START    LDS   #$9F00
         JMP   $0000

         INCLUDE ../../machine/roms/reset.inc
