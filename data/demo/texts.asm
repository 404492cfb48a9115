* The welcome screen's texts: screen address (row y, column c at
* SCREEN+y*ROW+c), then the zero-terminated string.
texts    FDB   SCREEN+40*ROW+8
         FCC   "Thomson TO7/70 emulator"
         FCB   0
         FDB   SCREEN+56*ROW+1
         FCC   "This is Septante's own demo ROM."
         FCB   0
         FDB   SCREEN+72*ROW+1
         FCC   "To run TO7/70 software, put the"
         FCB   0
         FDB   SCREEN+82*ROW+1
         FCC   "TO7/70 ROM files beside the program:"
         FCB   0
         FDB   SCREEN+98*ROW+3
         FCC   "to770.rom     the system ROM"
         FCB   0
         FDB   SCREEN+108*ROW+3
         FCC   "cd90-640.rom  for floppy disks"
         FCB   0
         FDB   SCREEN+124*ROW+1
         FCC   "and the BASIC cartridges in memo7/:"
         FCB   0
         FDB   SCREEN+138*ROW+3
         FCC   "basic128.m7  basic.m7"
         FCB   0
         FDB   SCREEN+156*ROW+1
         FCC   "Keys pressed:"
         FCB   0
         FDB   SCREEN+188*ROW+3
         FCC   "Septante demo ROM - free to share"
         FCB   0
         FDB   0
