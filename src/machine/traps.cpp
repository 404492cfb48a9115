#include "traps.h"

void to7_apply_patches() {}

int to7_trap(cpu6809_regs *) { return 0x12; }
