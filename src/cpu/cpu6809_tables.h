// The MC6809 opcode tables shared by the core, the disassembler and the
// project's assembler (tools/asm6809), so that all three agree on every
// instruction's length, addressing mode and base cycle count.
//
// Index = (page - 1) * 256 + opcode: page 1 the plain opcodes, page 2 those
// after the prefix 0x10, page 3 those after 0x11. Lengths of pages 2 and 3
// count the prefix byte.
//
// Every entry is an instruction. Besides the maker's instruction set the
// tables hold the undocumented opcodes as the processor runs them: page-1
// aliases and oddities (0x01 NEG, 0x3E through the reset vector, ...), and on
// pages 2 and 3 each opcode the page does not define runs its page-1 twin
// one cycle longer, so its entry is the twin's with one more cycle and one
// more byte. Page-1 0x02 stays the machine's trap.
//
// Defined with the core in cpu6809.cpp, which derives its dispatch table
// from them at compile time.
#pragma once

#include <cstdint>

enum cpu6809_mode : uint8_t {
    CPU6809_DIRECT    = 0,
    CPU6809_INHERENT  = 1,
    CPU6809_RELATIVE  = 2,
    CPU6809_IMMEDIATE = 3,
    CPU6809_INDEXED   = 4,
    CPU6809_EXTENDED  = 5,
    CPU6809_PREFIX    = 6,
};

constexpr int CPU6809_TABLE_SIZE = 768;

extern const int32_t cpu6809_cycles_table[CPU6809_TABLE_SIZE];
extern const uint8_t cpu6809_length_table[CPU6809_TABLE_SIZE];
extern const uint8_t cpu6809_mode_table[CPU6809_TABLE_SIZE];
// Four characters per entry, space padded, no terminator ("LDA ", "SWI2"):
// the maker's instruction set only, which the assembler takes as its own;
// "??  " for the undocumented entries and the trap, "--  " for the prefixes.
extern const char cpu6809_mnemonic_table[CPU6809_TABLE_SIZE][4];

// The name of an undocumented entry, NUL-terminated ("NEG" for 0x01, "XDEC"
// for 0x0B, "RESET" for 0x3E, "LDA" for 0x10 0x86), or null for the maker's
// instructions, the trap (and its prefixed forms) and the page prefixes.
const char *cpu6809_undocumented_mnemonic(int index);
