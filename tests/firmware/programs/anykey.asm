* A program for the free monitor's tests that stops at the first key down
* (KTST), marking 0x8F40.
KTST     EQU   $E809
         ORG   $8000
         CLR   $8F40
wait     JSR   KTST
         BCC   wait
         LDA   #1
         STA   $8F40
done     BRA   done
