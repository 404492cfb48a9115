* Draws the picture: colour byte n is n AND $FF, form byte n is
* (n + $80) AND $FF, for the 8000 bytes of each half.

         INCLUDE to770.inc

         ORG   $F800
START    LDA   #$FF
         STA   PDDR             port C: all outputs
         CLRA
         STA   PDR              colour half at SCREEN
         LDX   #SCREEN
         CLRB
COLOUR   STB   ,X+
         INCB
         CMPX  #SCREND
         BNE   COLOUR
         LDA   #$01
         STA   PDR              form half at SCREEN
         LDX   #SCREEN
         LDB   #$80
FORM     STB   ,X+
         INCB
         CMPX  #SCREND
         BNE   FORM
DONE     BRA   DONE

         INCLUDE reset.inc
