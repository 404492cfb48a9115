// ROM patch list and trap dispatcher.
//
// Machine set-up plants the trap opcode 0x02 at the start of the ROM routines
// that the machine performs on the host (cassette, floppy, light pen, the
// shifted-character correction). The processor hands each trap to to7_trap,
// which dispatches on the address after the trap byte and returns the opcode
// to execute in its place.
#pragma once

#include "../cpu/cpu6809.h"

// Condition-code bits the trap handlers read and set in the register record.
constexpr int TO7_CC_C = 0x01;   // carry: set when a ROM routine reports failure
constexpr int TO7_CC_N = 0x08;   // negative

// Patches the ROM bank and initialises the media (machine set-up).
void to7_apply_patches();
// The processor's trap callback.
int to7_trap(cpu6809_regs *regs);
