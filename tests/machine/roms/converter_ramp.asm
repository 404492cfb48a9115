* Ramps the 6-bit sound converter slowly through its 64 codes, one code
* every 1600 cycles or so (about 35 sound slots), from 0 up to 63, which it
* then holds.

         INCLUDE to770.inc

         ORG   $F800
START    LDS   #$9F00
         LDA   #$00
         STA   GPIA_CRB         port B address: the data direction register
         LDA   #$3F
         STA   GPIA_PB          bits 0-5 are outputs
         LDA   #$04
         STA   GPIA_CRB         port B address: the data register
         CLRB                   code 0
STEP     STB   GPIA_PB
         LDX   #200
DELAY    LEAX  -1,X             5 cycles
         BNE   DELAY            3 cycles
         INCB
         CMPB  #64
         BNE   STEP
HOLD     BRA   HOLD

         INCLUDE reset.inc
