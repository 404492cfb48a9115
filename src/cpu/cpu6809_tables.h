// The MC6809 opcode tables shared by the core, the disassembler and the
// project's assembler (tools/asm6809), so that all three agree on every
// instruction's length, addressing mode and base cycle count.
//
// Index = (page - 1) * 256 + opcode: page 1 the plain opcodes, page 2 those
// after the prefix 0x10, page 3 those after 0x11. Lengths of pages 2 and 3
// count the prefix byte.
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
// Four characters per entry, space padded, no terminator ("LDA ", "SWI2");
// "??  " for undefined entries and the trap, "--  " for the prefixes.
extern const char cpu6809_mnemonic_table[CPU6809_TABLE_SIZE][4];
