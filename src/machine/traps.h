// ROM patch list and trap dispatcher.
#pragma once

#include "../cpu/cpu6809.h"

// Patches the ROM bank and initialises the media (machine set-up).
void to7_apply_patches();
// The processor's trap callback.
int to7_trap(cpu6809_regs *regs);
