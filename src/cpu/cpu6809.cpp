// MC6809 processor core.
//
// Sources: Motorola MC6809 datasheet (instruction set, cycle counts, indexed
// addressing postbytes, interrupt stacking order); public hardware analyses
// of the chip for the undocumented opcodes (see undocumented_ops).
//
// Condition codes are kept as lazy words that instructions leave behind; the
// CC byte is only assembled when something reads it. Each opcode table entry
// points at a handler instantiated for its operation and addressing mode, so
// an instruction costs one fetch callback, one table lookup and one indirect
// call.
#include "cpu6809.h"
#include "cpu6809_tables.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

namespace {
int irq_line = 0;   // the OR of the IRQ sources; written by this module alone
}  // namespace
const int &cpu6809_irq_line = irq_line;
uint64_t cpu6809_step_base = 0;
uint32_t cpu6809_step_clock = 0;

namespace {

constexpr uint8_t DIR = CPU6809_DIRECT;
constexpr uint8_t INH = CPU6809_INHERENT;
constexpr uint8_t REL = CPU6809_RELATIVE;
constexpr uint8_t IMM = CPU6809_IMMEDIATE;
constexpr uint8_t IDX = CPU6809_INDEXED;
constexpr uint8_t EXT = CPU6809_EXTENDED;
constexpr uint8_t PRE = CPU6809_PREFIX;

} // namespace

// The opcode map, index (page - 1) * 256 + opcode. Defined here, where the
// core can read them at compile time to build its dispatch table.

constexpr int32_t cpu6809_cycles_table[CPU6809_TABLE_SIZE] = {
    //       x0  x1  x2  x3  x4  x5  x6  x7  x8  x9  xA  xB  xC  xD  xE  xF
    // page 1
    /* 0x */  6,  6,  0,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  3,  6,
    /* 1x */  0,  0,  2,  4,  0,  0,  5,  9,  3,  2,  3,  2,  3,  2,  8,  6,
    /* 2x */  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,
    /* 3x */  4,  4,  4,  4,  5,  5,  5,  5,  4,  5,  3,  3, 20, 11,  7,  7,
    /* 4x */  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,
    /* 5x */  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,
    /* 6x */  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  3,  6,
    /* 7x */  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  4,  7,
    /* 8x */  2,  2,  2,  4,  2,  2,  2,  2,  2,  2,  2,  2,  4,  7,  3,  3,
    /* 9x */  4,  4,  4,  6,  4,  4,  4,  4,  4,  4,  4,  4,  6,  7,  5,  5,
    /* Ax */  4,  4,  4,  6,  4,  4,  4,  4,  4,  4,  4,  4,  6,  7,  5,  5,
    /* Bx */  5,  5,  5,  7,  5,  5,  5,  5,  5,  5,  5,  5,  7,  8,  6,  6,
    /* Cx */  2,  2,  2,  4,  2,  2,  2,  2,  2,  2,  2,  2,  3,  0,  3,  3,
    /* Dx */  4,  4,  4,  6,  4,  4,  4,  4,  4,  4,  4,  4,  5,  5,  5,  5,
    /* Ex */  4,  4,  4,  6,  4,  4,  4,  4,  4,  4,  4,  4,  5,  5,  5,  5,
    /* Fx */  5,  5,  5,  7,  5,  5,  5,  5,  5,  5,  5,  5,  6,  6,  6,  6,
    // page 2 (after 0x10)
    /* 0x */  7,  7,  1,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  4,  7,
    /* 1x */  1,  1,  3,  5,  1,  1,  6, 10,  4,  3,  4,  3,  4,  3,  9,  7,
    /* 2x */  6,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,
    /* 3x */  5,  5,  5,  5,  6,  6,  6,  6,  5,  6,  4,  4, 21, 12,  8,  8,
    /* 4x */  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,
    /* 5x */  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,
    /* 6x */  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  4,  7,
    /* 7x */  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  5,  8,
    /* 8x */  3,  3,  3,  5,  3,  3,  3,  3,  3,  3,  3,  3,  5, 10,  4,  4,
    /* 9x */  5,  5,  5,  7,  5,  5,  5,  5,  5,  5,  5,  5,  7,  8,  6,  6,
    /* Ax */  5,  5,  5,  7,  5,  5,  5,  5,  5,  5,  5,  5,  7,  8,  6,  6,
    /* Bx */  6,  6,  6,  8,  6,  6,  6,  6,  6,  6,  6,  6,  8,  9,  7,  7,
    /* Cx */  3,  3,  3,  5,  3,  3,  3,  3,  3,  3,  3,  3,  4,  1,  4,  4,
    /* Dx */  5,  5,  5,  7,  5,  5,  5,  5,  5,  5,  5,  5,  6,  6,  6,  6,
    /* Ex */  5,  5,  5,  7,  5,  5,  5,  5,  5,  5,  5,  5,  6,  6,  6,  6,
    /* Fx */  6,  6,  6,  8,  6,  6,  6,  6,  6,  6,  6,  6,  7,  7,  7,  7,
    // page 3 (after 0x11)
    /* 0x */  7,  7,  1,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  4,  7,
    /* 1x */  1,  1,  3,  5,  1,  1,  6, 10,  4,  3,  4,  3,  4,  3,  9,  7,
    /* 2x */  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,
    /* 3x */  5,  5,  5,  5,  6,  6,  6,  6,  5,  6,  4,  4, 21, 12,  8,  8,
    /* 4x */  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,
    /* 5x */  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,
    /* 6x */  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  4,  7,
    /* 7x */  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  5,  8,
    /* 8x */  3,  3,  3,  5,  3,  3,  3,  3,  3,  3,  3,  3,  5, 10,  4,  4,
    /* 9x */  5,  5,  5,  7,  5,  5,  5,  5,  5,  5,  5,  5,  7,  8,  6,  6,
    /* Ax */  5,  5,  5,  7,  5,  5,  5,  5,  5,  5,  5,  5,  7,  8,  6,  6,
    /* Bx */  6,  6,  6,  8,  6,  6,  6,  6,  6,  6,  6,  6,  8,  9,  7,  7,
    /* Cx */  3,  3,  3,  5,  3,  3,  3,  3,  3,  3,  3,  3,  4,  1,  4,  4,
    /* Dx */  5,  5,  5,  7,  5,  5,  5,  5,  5,  5,  5,  5,  6,  6,  6,  6,
    /* Ex */  5,  5,  5,  7,  5,  5,  5,  5,  5,  5,  5,  5,  6,  6,  6,  6,
    /* Fx */  6,  6,  6,  8,  6,  6,  6,  6,  6,  6,  6,  6,  7,  7,  7,  7,
};
static_assert(sizeof cpu6809_cycles_table / sizeof cpu6809_cycles_table[0] == CPU6809_TABLE_SIZE);

constexpr uint8_t cpu6809_length_table[CPU6809_TABLE_SIZE] = {
    //x0x1x2x3x4x5x6x7x8x9xAxBxCxDxExF
    // page 1
    /* 0x */ 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    /* 1x */ 0, 0, 1, 1, 1, 1, 3, 3, 1, 1, 2, 1, 2, 1, 2, 2,
    /* 2x */ 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    /* 3x */ 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 2, 1, 1, 1,
    /* 4x */ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    /* 5x */ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    /* 6x */ 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    /* 7x */ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    /* 8x */ 2, 2, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2, 3, 2, 3, 3,
    /* 9x */ 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    /* Ax */ 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    /* Bx */ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    /* Cx */ 2, 2, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2, 3, 1, 3, 3,
    /* Dx */ 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    /* Ex */ 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    /* Fx */ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    // page 2 (after 0x10)
    /* 0x */ 3, 3, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    /* 1x */ 1, 1, 2, 2, 2, 2, 4, 4, 2, 2, 3, 2, 3, 2, 3, 3,
    /* 2x */ 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    /* 3x */ 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 3, 2, 2, 2,
    /* 4x */ 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    /* 5x */ 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    /* 6x */ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    /* 7x */ 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    /* 8x */ 3, 3, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4,
    /* 9x */ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    /* Ax */ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    /* Bx */ 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    /* Cx */ 3, 3, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3, 4, 2, 4, 4,
    /* Dx */ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    /* Ex */ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    /* Fx */ 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    // page 3 (after 0x11)
    /* 0x */ 3, 3, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    /* 1x */ 1, 1, 2, 2, 2, 2, 4, 4, 2, 2, 3, 2, 3, 2, 3, 3,
    /* 2x */ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    /* 3x */ 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 3, 2, 2, 2,
    /* 4x */ 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    /* 5x */ 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    /* 6x */ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    /* 7x */ 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    /* 8x */ 3, 3, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4,
    /* 9x */ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    /* Ax */ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    /* Bx */ 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    /* Cx */ 3, 3, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3, 4, 2, 4, 4,
    /* Dx */ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    /* Ex */ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    /* Fx */ 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
};
static_assert(sizeof cpu6809_length_table / sizeof cpu6809_length_table[0] == CPU6809_TABLE_SIZE);

constexpr uint8_t cpu6809_mode_table[CPU6809_TABLE_SIZE] = {
    //        x0   x1   x2   x3   x4   x5   x6   x7   x8   x9   xA   xB   xC   xD   xE   xF
    // page 1
    /* 0x */ DIR, DIR, INH, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR,
    /* 1x */ PRE, PRE, INH, INH, INH, INH, REL, REL, INH, INH, IMM, INH, IMM, INH, INH, INH,
    /* 2x */ REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL,
    /* 3x */ IDX, IDX, IDX, IDX, IMM, IMM, IMM, IMM, IMM, INH, INH, INH, IMM, INH, INH, INH,
    /* 4x */ INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH,
    /* 5x */ INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH,
    /* 6x */ IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX,
    /* 7x */ EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT,
    /* 8x */ IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, REL, IMM, IMM,
    /* 9x */ DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR,
    /* Ax */ IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX,
    /* Bx */ EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT,
    /* Cx */ IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, INH, IMM, IMM,
    /* Dx */ DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR,
    /* Ex */ IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX,
    /* Fx */ EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT,
    // page 2 (after 0x10)
    /* 0x */ DIR, DIR, INH, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR,
    /* 1x */ PRE, PRE, INH, INH, INH, INH, REL, REL, INH, INH, IMM, INH, IMM, INH, INH, INH,
    /* 2x */ REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL,
    /* 3x */ IDX, IDX, IDX, IDX, IMM, IMM, IMM, IMM, IMM, INH, INH, INH, IMM, INH, INH, INH,
    /* 4x */ INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH,
    /* 5x */ INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH,
    /* 6x */ IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX,
    /* 7x */ EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT,
    /* 8x */ IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, REL, IMM, IMM,
    /* 9x */ DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR,
    /* Ax */ IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX,
    /* Bx */ EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT,
    /* Cx */ IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, INH, IMM, IMM,
    /* Dx */ DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR,
    /* Ex */ IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX,
    /* Fx */ EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT,
    // page 3 (after 0x11)
    /* 0x */ DIR, DIR, INH, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR,
    /* 1x */ PRE, PRE, INH, INH, INH, INH, REL, REL, INH, INH, IMM, INH, IMM, INH, INH, INH,
    /* 2x */ REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL, REL,
    /* 3x */ IDX, IDX, IDX, IDX, IMM, IMM, IMM, IMM, IMM, INH, INH, INH, IMM, INH, INH, INH,
    /* 4x */ INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH,
    /* 5x */ INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH, INH,
    /* 6x */ IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX,
    /* 7x */ EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT,
    /* 8x */ IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, REL, IMM, IMM,
    /* 9x */ DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR,
    /* Ax */ IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX,
    /* Bx */ EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT,
    /* Cx */ IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, IMM, INH, IMM, IMM,
    /* Dx */ DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR, DIR,
    /* Ex */ IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX, IDX,
    /* Fx */ EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT, EXT,
};
static_assert(sizeof cpu6809_mode_table / sizeof cpu6809_mode_table[0] == CPU6809_TABLE_SIZE);

constexpr char cpu6809_mnemonic_table[CPU6809_TABLE_SIZE][4] = {
    //                      x0                 x1                 x2                 x3                 x4                 x5                 x6                 x7                 x8                 x9                 xA                 xB                 xC                 xD                 xE                 xF
    // page 1
    /* 0x */ {'N','E','G',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','O','M',' '}, {'L','S','R',' '}, {'?','?',' ',' '}, {'R','O','R',' '}, {'A','S','R',' '}, {'A','S','L',' '}, {'R','O','L',' '}, {'D','E','C',' '}, {'?','?',' ',' '}, {'I','N','C',' '}, {'T','S','T',' '}, {'J','M','P',' '}, {'C','L','R',' '},
    /* 1x */ {'-','-',' ',' '}, {'-','-',' ',' '}, {'N','O','P',' '}, {'S','Y','N','C'}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'L','B','R','A'}, {'L','B','S','R'}, {'?','?',' ',' '}, {'D','A','A',' '}, {'O','R','C','C'}, {'?','?',' ',' '}, {'A','N','D','C'}, {'S','E','X',' '}, {'E','X','G',' '}, {'T','F','R',' '},
    /* 2x */ {'B','R','A',' '}, {'B','R','N',' '}, {'B','H','I',' '}, {'B','L','S',' '}, {'B','C','C',' '}, {'B','L','O',' '}, {'B','N','E',' '}, {'B','E','Q',' '}, {'B','V','C',' '}, {'B','V','S',' '}, {'B','P','L',' '}, {'B','M','I',' '}, {'B','G','E',' '}, {'B','L','T',' '}, {'B','G','T',' '}, {'B','L','E',' '},
    /* 3x */ {'L','E','A','X'}, {'L','E','A','Y'}, {'L','E','A','S'}, {'L','E','A','U'}, {'P','S','H','S'}, {'P','U','L','S'}, {'P','S','H','U'}, {'P','U','L','U'}, {'?','?',' ',' '}, {'R','T','S',' '}, {'A','B','X',' '}, {'R','T','I',' '}, {'C','W','A','I'}, {'M','U','L',' '}, {'?','?',' ',' '}, {'S','W','I',' '},
    /* 4x */ {'N','E','G','A'}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','O','M','A'}, {'L','S','R','A'}, {'?','?',' ',' '}, {'R','O','R','A'}, {'A','S','R','A'}, {'A','S','L','A'}, {'R','O','L','A'}, {'D','E','C','A'}, {'?','?',' ',' '}, {'I','N','C','A'}, {'T','S','T','A'}, {'?','?',' ',' '}, {'C','L','R','A'},
    /* 5x */ {'N','E','G','B'}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','O','M','B'}, {'L','S','R','B'}, {'?','?',' ',' '}, {'R','O','R','B'}, {'A','S','R','B'}, {'L','S','L','B'}, {'R','O','L','B'}, {'D','E','C','B'}, {'?','?',' ',' '}, {'I','N','C','B'}, {'T','S','T','B'}, {'?','?',' ',' '}, {'C','L','R','B'},
    /* 6x */ {'N','E','G',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','O','M',' '}, {'L','S','R',' '}, {'?','?',' ',' '}, {'R','O','R',' '}, {'A','S','R',' '}, {'A','S','L',' '}, {'R','O','L',' '}, {'D','E','C',' '}, {'?','?',' ',' '}, {'I','N','C',' '}, {'T','S','T',' '}, {'J','M','P',' '}, {'C','L','R',' '},
    /* 7x */ {'N','E','G',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','O','M',' '}, {'L','S','R',' '}, {'?','?',' ',' '}, {'R','O','R',' '}, {'A','S','R',' '}, {'A','S','L',' '}, {'R','O','L',' '}, {'D','E','C',' '}, {'?','?',' ',' '}, {'I','N','C',' '}, {'T','S','T',' '}, {'J','M','P',' '}, {'C','L','R',' '},
    /* 8x */ {'S','U','B','A'}, {'C','M','P','A'}, {'S','B','C','A'}, {'S','U','B','D'}, {'A','N','D','A'}, {'B','I','T','A'}, {'L','D','A',' '}, {'?','?',' ',' '}, {'E','O','R','A'}, {'A','D','C','A'}, {'O','R','A',' '}, {'A','D','D','A'}, {'C','M','P','X'}, {'B','S','R',' '}, {'L','D','X',' '}, {'?','?',' ',' '},
    /* 9x */ {'S','U','B','A'}, {'C','M','P','A'}, {'S','B','C','A'}, {'S','U','B','D'}, {'A','N','D','A'}, {'B','I','T','A'}, {'L','D','A',' '}, {'S','T','A',' '}, {'E','O','R','A'}, {'A','D','C','A'}, {'O','R','A',' '}, {'A','D','D','A'}, {'C','M','P','X'}, {'J','S','R',' '}, {'L','D','X',' '}, {'S','T','X',' '},
    /* Ax */ {'S','U','B','A'}, {'C','M','P','A'}, {'S','B','C','A'}, {'S','U','B','D'}, {'A','N','D','A'}, {'B','I','T','A'}, {'L','D','A',' '}, {'S','T','A',' '}, {'E','O','R','A'}, {'A','D','C','A'}, {'O','R','A',' '}, {'A','D','D','A'}, {'C','M','P','X'}, {'J','S','R',' '}, {'L','D','X',' '}, {'S','T','X',' '},
    /* Bx */ {'S','U','B','A'}, {'C','M','P','A'}, {'S','B','C','A'}, {'S','U','B','D'}, {'A','N','D','A'}, {'B','I','T','A'}, {'L','D','A',' '}, {'S','T','A',' '}, {'E','O','R','A'}, {'A','D','C','A'}, {'O','R','A',' '}, {'A','D','D','A'}, {'C','M','P','X'}, {'J','S','R',' '}, {'L','D','X',' '}, {'S','T','X',' '},
    /* Cx */ {'S','U','B','B'}, {'C','M','P','B'}, {'S','B','C','B'}, {'A','D','D','D'}, {'A','N','D','B'}, {'B','I','T','B'}, {'L','D','B',' '}, {'?','?',' ',' '}, {'E','O','R','B'}, {'A','D','C','B'}, {'O','R','B',' '}, {'A','D','D','B'}, {'L','D','D',' '}, {'?','?',' ',' '}, {'L','D','U',' '}, {'?','?',' ',' '},
    /* Dx */ {'S','U','B','B'}, {'C','M','P','B'}, {'S','B','C','B'}, {'A','D','D','D'}, {'A','N','D','B'}, {'B','I','T','B'}, {'L','D','B',' '}, {'S','T','B',' '}, {'E','O','R','B'}, {'A','D','C','B'}, {'O','R','B',' '}, {'A','D','D','B'}, {'L','D','D',' '}, {'S','T','D',' '}, {'L','D','U',' '}, {'S','T','U',' '},
    /* Ex */ {'S','U','B','B'}, {'C','M','P','B'}, {'S','B','C','B'}, {'A','D','D','D'}, {'A','N','D','B'}, {'B','I','T','B'}, {'L','D','B',' '}, {'S','T','B',' '}, {'E','O','R','B'}, {'A','D','C','B'}, {'O','R','B',' '}, {'A','D','D','B'}, {'L','D','D',' '}, {'S','T','D',' '}, {'L','D','U',' '}, {'S','T','U',' '},
    /* Fx */ {'S','U','B','B'}, {'C','M','P','B'}, {'S','B','C','B'}, {'A','D','D','D'}, {'A','N','D','B'}, {'B','I','T','B'}, {'L','D','B',' '}, {'S','T','B',' '}, {'E','O','R','B'}, {'A','D','C','B'}, {'O','R','B',' '}, {'A','D','D','B'}, {'L','D','D',' '}, {'S','T','D',' '}, {'L','D','U',' '}, {'S','T','U',' '},
    // page 2 (after 0x10)
    /* 0x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* 1x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* 2x */ {'?','?',' ',' '}, {'L','B','R','N'}, {'L','B','H','I'}, {'L','B','L','S'}, {'L','B','C','C'}, {'L','B','L','O'}, {'L','B','N','E'}, {'L','B','E','Q'}, {'L','B','V','C'}, {'L','B','V','S'}, {'L','B','P','L'}, {'L','B','M','I'}, {'L','B','G','E'}, {'L','B','L','T'}, {'L','B','G','T'}, {'L','B','L','E'},
    /* 3x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'S','W','I','2'},
    /* 4x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* 5x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* 6x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* 7x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* 8x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','M','P','D'}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','M','P','Y'}, {'?','?',' ',' '}, {'L','D','Y',' '}, {'?','?',' ',' '},
    /* 9x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','M','P','D'}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','M','P','Y'}, {'?','?',' ',' '}, {'L','D','Y',' '}, {'S','T','Y',' '},
    /* Ax */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','M','P','D'}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','M','P','Y'}, {'?','?',' ',' '}, {'L','D','Y',' '}, {'S','T','Y',' '},
    /* Bx */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','M','P','D'}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','M','P','Y'}, {'?','?',' ',' '}, {'L','D','Y',' '}, {'S','T','Y',' '},
    /* Cx */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'L','D','S',' '}, {'?','?',' ',' '},
    /* Dx */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'L','D','S',' '}, {'S','T','S',' '},
    /* Ex */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'L','D','S',' '}, {'S','T','S',' '},
    /* Fx */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'L','D','S',' '}, {'S','T','S',' '},
    // page 3 (after 0x11)
    /* 0x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* 1x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* 2x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* 3x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'S','W','I','3'},
    /* 4x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* 5x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* 6x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* 7x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* 8x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','M','P','U'}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','M','P','S'}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* 9x */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','M','P','U'}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','M','P','S'}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* Ax */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','M','P','U'}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','M','P','S'}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* Bx */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','M','P','U'}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'C','M','P','S'}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* Cx */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* Dx */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* Ex */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
    /* Fx */ {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '}, {'?','?',' ',' '},
};
static_assert(sizeof cpu6809_mnemonic_table / sizeof cpu6809_mnemonic_table[0] == CPU6809_TABLE_SIZE);

// The undocumented opcodes, as analyses of the chip's decoding (logic-analyser
// captures and cycle-exact cores) describe them; the machine's software may
// rely on them. Where the analyses disagree, the choice is noted.
namespace {

struct Undocumented {
    int index;
    const char *name;
};

constexpr Undocumented undocumented_ops[] = {
    // Page 1. Aliases of NEG and LSR in every addressing mode.
    {0x01, "NEG"}, {0x41, "NEGA"}, {0x51, "NEGB"}, {0x61, "NEG"}, {0x71, "NEG"},
    {0x05, "LSR"}, {0x45, "LSRA"}, {0x55, "LSRB"}, {0x65, "LSR"}, {0x75, "LSR"},
    // NEG when C is clear, COM when it is set (0x02 itself is the trap).
    {0x42, "XNCA"}, {0x52, "XNCB"}, {0x62, "XNC"}, {0x72, "XNC"},
    // DEC that writes C too. The analyses differ on its sense; here C is the
    // borrow of the subtraction of 1 (set when the operand was 0x00).
    {0x0B, "XDEC"}, {0x4B, "XDECA"}, {0x5B, "XDECB"}, {0x6B, "XDEC"}, {0x7B, "XDEC"},
    // CLRA and CLRB that leave C alone.
    {0x4E, "XCLRA"}, {0x5E, "XCLRB"},
    {0x1B, "NOP"}, {0x38, "ANDC"},
    // CC from itself ANDed with the next byte, shifted left (the byte stays).
    {0x18, "X18"},
    // The whole state stacked as it is (E not set first), then through the
    // reset vector. The analyses differ on I and F; here they are set, as a
    // reset sets them, so the restarted firmware begins masked.
    {0x3E, "RESET"},
    // The store forms of the immediate columns: 0x87 and 0xC7 read their byte
    // and store nothing; 0x8F and 0xCF store the register's low byte over
    // their own last byte. N = 1, Z = 0, V = 0 (the fixed values of the
    // analyses; one holds they depend on the previous instruction).
    {0x87, "XSTA"}, {0xC7, "XSTB"}, {0x8F, "XSTX"}, {0xCF, "XSTU"},
    // Halt and catch fire: the processor stops until a reset.
    {0x14, "HCF"}, {0x15, "HCF"}, {0xCD, "HCF"},
    // Page 2 (after 0x10) where it does not run the page-1 twin.
    {0x120, "LBRA"},
    // The analyses differ between LBRA and a long BSR; here the long BSR,
    // as page 2 makes the branches long.
    {0x18D, "LBSR"},
    // ADDD's flags with D left as it is.
    {0x1C3, "XADDD"}, {0x1D3, "XADDD"}, {0x1E3, "XADDD"}, {0x1F3, "XADDD"},
    // The analyses differ between X/U and Y/S; here Y and S, the registers
    // of page 2's loads at 0x8E and 0xCE.
    {0x18F, "XSTY"}, {0x1CF, "XSTS"},
    // 0x3E through the SWI2 (page 2) and FIRQ (page 3) vectors. The analyses
    // differ on E, I and F; here none is set, as the page-2 and page-3 SWIs
    // leave I and F, and 0x3E does not set E.
    {0x13E, "XSWI2"},
    // Page 3 (after 0x11).
    {0x28D, "LBSR"},
    // The flags of (0xFF00 OR the low byte of U) plus the operand, nothing written.
    {0x2C3, "XADDU"}, {0x2D3, "XADDU"}, {0x2E3, "XADDU"}, {0x2F3, "XADDU"},
    {0x23E, "XFIRQ"},
};

// A prefix after a prefix: skipped, one cycle, the first prefix keeps its page.
constexpr bool extra_prefix(int index) { return index >= 256 && (index & 0xFE) == 0x10; }

constexpr std::string_view cell_name(int index)
{
    const std::string_view cell(cpu6809_mnemonic_table[index], 4);
    return cell.substr(0, cell.find_last_not_of(' ') + 1);
}

constexpr bool documented(int index) { return cell_name(index) != "??" && cell_name(index) != "--"; }

constexpr const char *listed_name(int index)
{
    for (const Undocumented &u : undocumented_ops)
        if (u.index == index) return u.name;
    return nullptr;
}

// The page-2 or page-3 entry runs its page-1 twin: neither the maker's, nor
// listed above, nor an extra prefix.
constexpr bool runs_twin(int index)
{
    return index >= 256 && !documented(index) && !listed_name(index) && !extra_prefix(index);
}

constexpr int NAME_SIZE = 8;

constexpr std::array<std::array<char, NAME_SIZE>, CPU6809_TABLE_SIZE> undocumented_names = [] {
    std::array<std::array<char, NAME_SIZE>, CPU6809_TABLE_SIZE> names{};
    auto put = [&names](int index, std::string_view name) {
        for (std::size_t i = 0; i < name.size() && i + 1 < NAME_SIZE; ++i) names[index][i] = name[i];
    };
    for (const Undocumented &u : undocumented_ops) put(u.index, u.name);
    for (int index = 256; index < CPU6809_TABLE_SIZE; ++index) {
        if (!runs_twin(index)) continue;
        const int twin = index & 0xFF;
        if (documented(twin)) put(index, cell_name(twin));
        else put(index, std::string_view(names[twin].data()));
    }
    return names;
}();

// The prefixed twins' entries are the page-1 entries with the prefix's byte
// and cycle.
constexpr bool twins_consistent()
{
    for (int index = 256; index < CPU6809_TABLE_SIZE; ++index) {
        if (!runs_twin(index)) continue;
        const int twin = index & 0xFF;
        if (cpu6809_cycles_table[index] != cpu6809_cycles_table[twin] + 1) return false;
        if (cpu6809_length_table[index] != cpu6809_length_table[twin] + 1) return false;
        if (cpu6809_mode_table[index] != cpu6809_mode_table[twin]) return false;
    }
    return true;
}
static_assert(twins_consistent());

} // namespace

const char *cpu6809_undocumented_mnemonic(int index)
{
    if (index < 0 || index >= CPU6809_TABLE_SIZE || undocumented_names[index][0] == 0) return nullptr;
    return undocumented_names[index].data();
}

namespace {

constexpr int FLAG_E = 0x80;
constexpr int FLAG_F = 0x40;
constexpr int FLAG_I = 0x10;

constexpr uint64_t NEVER = ~uint64_t{0};

// What the processor is waiting for after CWAI or SYNC; halt (after a
// halt-and-catch-fire opcode) only a reset ends.
enum class Wait : uint8_t { none, cwai, sync, halt };

// Handlers receive the operand pointer: the byte after the opcode.
using Handler = void (*)(const uint8_t *operand);

// The whole processor state. PC already points past the bytes of the table
// entry while a handler runs. The addressing mode of the instruction is not
// stored: each handler is instantiated for the mode of its table entry.
struct Core {
    int32_t a, b, dp;
    // 16 bits wide, so that stepping them needs no mask.
    uint16_t x, y, u, s, pc;
    // Lazy condition codes, see compose_cc(): Z when z_word, the 8- or 16-bit
    // result, is 0;
    // C from bit 8 of c_word, kept apart so that the operations that leave
    // C alone store Z without merging; N from bit 7 of n_word; V from the operands and
    // result of the last addition or subtraction (the right operand of a
    // subtraction complemented); H from the low-nibble addends; E, F, I as
    // they stand in the CC byte.
    int32_t z_word, c_word, n_word, v_left, v_right, v_result, h_left, h_right, efi_bits;
    // The cycle count is base + clock: instructions add to the 32-bit clock,
    // which rebase() folds into base between steps, so that the tight run
    // loop counts and compares in 32 bits. The sum is taken modulo 2^64.
    uint32_t clock;
    uint64_t base, event_cycle;
    cpu6809_event_fn event_fn;
    void *event_arg;
    Wait wait;
    // The waiting instruction's address and, for CWAI, the CC byte before
    // its AND: the register record shows a waiting processor as it was
    // before the instruction.
    int32_t wait_pc, wait_cc;
    cpu6809_interface io;
    // Page tables of plain memory and of memory for reported pushes
    // (no_pages when the interface gives none).
    uint8_t *const *read_pages;
    uint8_t *const *write_pages;
    uint8_t *const *push_pages;
    // The target of the current run, and the clock up to which instructions
    // may run without looking at the event, a wait or the target: the
    // earlier of the target and the event cycle (at most 2^31 past base),
    // or 0 while waiting. Leaving the tight loop early changes nothing but
    // the path: the full path runs the same instruction.
    uint64_t target;
    uint32_t limit;
    uint8_t buffer[5];
    // The IRQ sources that hold the line, one bit each (cpu6809_set_irq).
    uint32_t irq_sources;
};

Core cpu = {};

inline uint64_t now() { return cpu.base + cpu.clock; }

// Sets the cycle count, the clock left as it is: a step under way keeps
// its clock, and cpu6809_step_clock stays that of the step's start.
inline void set_now(uint64_t cycles) { cpu.base = cycles - cpu.clock; }

// Between steps: the clock back to 0.
inline void rebase()
{
    cpu.base += cpu.clock;
    cpu.clock = 0;
}

inline void mark_step_start()
{
    cpu6809_step_base = cpu.base;
    cpu6809_step_clock = cpu.clock;
}

uint8_t *const no_pages[16] = {};

// ---------------------------------------------------------------------------
// Memory: a page of plain memory directly, anything else through the
// callbacks. A word at the last byte of a page goes through the callback.
// Pushes have a path of their own, see push().
//
// The IRQ line changes only inside callbacks or between runs, so the tight
// run loop does not test it: after each callback, and after each write of
// CC (which may clear I), watch_irq ends the loop when an unmasked IRQ is
// raised.

inline bool irq_unmasked() { return irq_line && !(cpu.efi_bits & FLAG_I); }

[[gnu::always_inline]] inline void watch_irq()
{
    if (irq_unmasked()) [[unlikely]] cpu.limit = 0;
}

[[gnu::always_inline]] inline int read8(unsigned address)
{
    if (const uint8_t *page = cpu.read_pages[address >> 12]) return page[address & 0xFFF];
    const int v = cpu.io.read_byte(static_cast<int>(address));
    watch_irq();
    return v;
}

[[gnu::always_inline]] inline int read16(unsigned address)
{
    const uint8_t *page = cpu.read_pages[address >> 12];
    const unsigned offset = address & 0xFFF;
    if (page && offset != 0xFFF) return page[offset] << 8 | page[offset + 1];
    const int v = cpu.io.read_word(static_cast<int>(address));
    watch_irq();
    return v;
}

[[gnu::always_inline]] inline void write8(unsigned address, int value)
{
    if (uint8_t *page = cpu.write_pages[address >> 12]) {
        page[address & 0xFFF] = static_cast<uint8_t>(value);
        return;
    }
    cpu.io.write_byte(static_cast<int>(address), value);
    watch_irq();
}

[[gnu::always_inline]] inline void write16(unsigned address, int value)
{
    uint8_t *page = cpu.write_pages[address >> 12];
    const unsigned offset = address & 0xFFF;
    if (page && offset != 0xFFF) {
        page[offset] = static_cast<uint8_t>(value >> 8);
        page[offset + 1] = static_cast<uint8_t>(value);
        return;
    }
    cpu.io.write_word(static_cast<int>(address), value);
    watch_irq();
}

// ---------------------------------------------------------------------------
// Condition codes

inline int flag_c() { return (cpu.c_word >> 8) & 1; }
inline bool flag_z() { return cpu.z_word == 0; }
inline int flag_n() { return (cpu.n_word >> 7) & 1; }
inline int flag_v() { return (((cpu.v_left ^ cpu.v_result) & ~(cpu.v_left ^ cpu.v_right)) >> 7) & 1; }
inline bool flag_h() { return cpu.h_left + cpu.h_right > 15; }

int compose_cc()
{
    return cpu.efi_bits | (flag_h() ? 0x20 : 0) | flag_n() << 3 | (flag_z() ? 0x04 : 0) |
           flag_v() << 1 | flag_c();
}

void decompose_cc(int c)
{
    cpu.c_word = (c & 0x01) << 8;
    cpu.z_word = ~c & 0x04;
    cpu.n_word = (c & 0x08) << 4;
    cpu.v_result = (c & 0x02) << 6;
    cpu.v_left = cpu.v_right = 0;
    cpu.h_left = cpu.h_right = (c & 0x20) >> 2;
    cpu.efi_bits = c & 0xD0;
    watch_irq();
}

inline void clear_v() { cpu.v_left = cpu.v_result; }

// N and Z of an 8-bit result, V cleared, C kept.
inline void flags_logic8(int r)
{
    cpu.z_word = cpu.n_word = r;
    clear_v();
}

// N and Z of a 16-bit result, V cleared, C kept.
inline void flags_logic16(int r)
{
    cpu.z_word = r;
    cpu.n_word = r >> 8;
    clear_v();
}

inline int add8(int left, int right, int carry)
{
    int r = left + right + carry;
    cpu.c_word = cpu.n_word = cpu.v_result = r;
    cpu.z_word = r & 0xFF;
    cpu.v_left = left;
    cpu.v_right = right;
    cpu.h_left = left & 0x0F;
    cpu.h_right = (right & 0x0F) + carry;
    return r & 0xFF;
}

inline int sub8(int left, int right, int borrow)
{
    int r = left - right - borrow;
    cpu.c_word = cpu.n_word = cpu.v_result = r;
    cpu.z_word = r & 0xFF;
    cpu.v_left = left;
    cpu.v_right = ~right;
    return r & 0xFF;
}

inline void flags_arith16(int r, int left_high, int right_high)
{
    cpu.z_word = r & 0xFFFF;
    cpu.c_word = cpu.n_word = cpu.v_result = r >> 8;
    cpu.v_left = left_high;
    cpu.v_right = right_high;
}

inline int add16(int left, int right)
{
    int r = left + right;
    flags_arith16(r, left >> 8, right >> 8);
    return r & 0xFFFF;
}

inline int sub16(int left, int right)
{
    int r = left - right;
    flags_arith16(r, left >> 8, ~right >> 8);
    return r & 0xFFFF;
}

// ---------------------------------------------------------------------------
// Registers

inline int get_d() { return cpu.a << 8 | cpu.b; }
inline void set_d(int v)
{
    cpu.a = (v >> 8) & 0xFF;
    cpu.b = v & 0xFF;
}

// Register operand of a handler.
enum Reg : uint8_t { REG_NONE, REG_A, REG_B, REG_D, REG_X, REG_Y, REG_U, REG_S };

template <uint8_t reg> inline int32_t &reg8() { return reg == REG_A ? cpu.a : cpu.b; }

template <uint8_t reg> inline int get16()
{
    if constexpr (reg == REG_D) return get_d();
    else if constexpr (reg == REG_X) return cpu.x;
    else if constexpr (reg == REG_Y) return cpu.y;
    else if constexpr (reg == REG_U) return cpu.u;
    else return cpu.s;
}

template <uint8_t reg> inline void set16(int v)
{
    if constexpr (reg == REG_D) set_d(v);
    else if constexpr (reg == REG_X) cpu.x = v;
    else if constexpr (reg == REG_Y) cpu.y = v;
    else if constexpr (reg == REG_U) cpu.u = v;
    else cpu.s = v;
}

// EXG/TFR register codes; undefined codes read as CC.
int read_code(int code)
{
    switch (code) {
    case 0: return get_d();
    case 1: return cpu.x;
    case 2: return cpu.y;
    case 3: return cpu.u;
    case 4: return cpu.s;
    case 5: return cpu.pc;
    case 8: return cpu.a;
    case 9: return cpu.b;
    case 11: return cpu.dp;
    default: return compose_cc();
    }
}

void write_code(int code, int v)
{
    switch (code) {
    case 0: set_d(v & 0xFFFF); break;
    case 1: cpu.x = v & 0xFFFF; break;
    case 2: cpu.y = v & 0xFFFF; break;
    case 3: cpu.u = v & 0xFFFF; break;
    case 4: cpu.s = v & 0xFFFF; break;
    case 5: cpu.pc = v & 0xFFFF; break;
    case 8: cpu.a = v & 0xFF; break;
    case 9: cpu.b = v & 0xFF; break;
    case 11: cpu.dp = v & 0xFF; break;
    default: decompose_cc(v & 0xFF); break;
    }
}

// ---------------------------------------------------------------------------
// Addressing

inline int sign8(int v) { return static_cast<int8_t>(v); }
inline int operand_word(const uint8_t *operand, int at) { return operand[at] << 8 | operand[at + 1]; }

// The index register of postbyte post (bits 6-5).
template <int post> inline uint16_t &index_register()
{
    if constexpr ((post & 0x60) == 0x00) return cpu.x;
    else if constexpr ((post & 0x60) == 0x20) return cpu.y;
    else if constexpr ((post & 0x60) == 0x40) return cpu.u;
    else return cpu.s;
}

// The address of indexed postbyte post, found at operand[0] with its offset
// bytes after it; one function per postbyte, so that the form, the register
// and the extra cycles are constants.
template <int post> int indexed_form(const uint8_t *operand)
{
    uint16_t &r = index_register<post>();
    if constexpr (!(post & 0x80)) {
        cpu.clock += 1;
        return (r + (((post & 0x1F) ^ 0x10) - 0x10)) & 0xFFFF;
    } else {
        constexpr int form = post & 0x0F;
        int ea = 0;
        if constexpr (form == 0x0) { ea = r; r = r + 1; cpu.clock += 2; }
        else if constexpr (form == 0x1) { ea = r; r = r + 2; cpu.clock += 3; }
        else if constexpr (form == 0x2) { r = r - 1; ea = r; cpu.clock += 2; }
        else if constexpr (form == 0x3) { r = r - 2; ea = r; cpu.clock += 3; }
        else if constexpr (form == 0x4) { ea = r; }
        else if constexpr (form == 0x5) { ea = r + sign8(cpu.b); cpu.clock += 1; }
        else if constexpr (form == 0x6) { ea = r + sign8(cpu.a); cpu.clock += 1; }
        else if constexpr (form == 0x8) { ea = r + sign8(operand[1]); cpu.pc = cpu.pc + 1; cpu.clock += 1; }
        else if constexpr (form == 0x9) { ea = r + operand_word(operand, 1); cpu.pc = cpu.pc + 2; cpu.clock += 4; }
        else if constexpr (form == 0xB) { ea = r + get_d(); cpu.clock += 4; }
        else if constexpr (form == 0xC) { cpu.pc = cpu.pc + 1; ea = cpu.pc + sign8(operand[1]); cpu.clock += 1; }
        else if constexpr (form == 0xD) { cpu.pc = cpu.pc + 2; ea = cpu.pc + operand_word(operand, 1); cpu.clock += 5; }
        else if constexpr (form == 0xF) { ea = operand_word(operand, 1); cpu.pc = cpu.pc + 2; cpu.clock += 2; }
        // 0x7, 0xA, 0xE: undefined, address 0
        ea &= 0xFFFF;
        if constexpr ((post & 0x10) != 0) {
            ea = read16(ea);
            cpu.clock += 3;
        }
        return ea;
    }
}

using IndexedForm = int (*)(const uint8_t *operand);

template <std::size_t... P> constexpr std::array<IndexedForm, 256> build_indexed_forms(std::index_sequence<P...>)
{
    return {&indexed_form<int(P)>...};
}

constexpr std::array<IndexedForm, 256> indexed_forms = build_indexed_forms(std::make_index_sequence<256>{});

inline int indexed_address(const uint8_t *operand) { return indexed_forms[operand[0]](operand); }

// Operand address for the mode; immediate operands are read at their own
// address, which PC has just passed.
template <uint8_t mode, bool word> inline int address(const uint8_t *operand)
{
    if constexpr (mode == DIR) return cpu.dp << 8 | operand[0];
    else if constexpr (mode == EXT) return operand_word(operand, 0);
    else if constexpr (mode == IMM) return (cpu.pc - (word ? 2 : 1)) & 0xFFFF;
    else if constexpr (mode == IDX) return indexed_address(operand);
    else return -1;
}

template <uint8_t mode> [[gnu::always_inline]] inline int load8(const uint8_t *operand) { return read8(address<mode, false>(operand)); }
template <uint8_t mode> [[gnu::always_inline]] inline int load16(const uint8_t *operand) { return read16(address<mode, true>(operand)); }

// ---------------------------------------------------------------------------
// Stacking

inline void push_word(uint16_t &p, int v)
{
    p = (p - 2) & 0xFFFF;
    write16(p, v);
    cpu.clock += 2;
}

inline void push_byte(uint16_t &p, int v)
{
    p = (p - 1) & 0xFFFF;
    write8(p, v);
    cpu.clock += 1;
}

inline int pull_word(uint16_t &p)
{
    const int v = read16(p);
    p = (p + 2) & 0xFFFF;
    cpu.clock += 2;
    return v;
}

inline int pull_byte(uint16_t &p)
{
    const int v = read8(p);
    p = (p + 1) & 0xFFFF;
    cpu.clock += 1;
    return v;
}

// The bytes that the registers of a PSHS, PSHU, PULS or PULU postbyte take
// on the stack, which are also the cycles of their stacking.
constexpr std::array<uint8_t, 256> stack_bytes = [] {
    std::array<uint8_t, 256> t{};
    for (int mask = 0; mask < 256; ++mask)
        for (int bit = 0; bit < 8; ++bit)
            if (mask & (1 << bit)) t[mask] = static_cast<uint8_t>(t[mask] + (bit >= 4 ? 2 : 1));
    return t;
}();

inline uint8_t *put_word(uint8_t *at, int value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
    return at + 2;
}

// Pushes the registers of mask (bit 7 PC first, bit 0 CC last) on S or U.
// When all the bytes fall in one page of plain memory, or of push_pages,
// they are stored in one go (then reported by pushed for push_pages);
// otherwise each register is stored in turn, through the callbacks where
// the page has no plain memory.
template <bool on_s> void push(int mask)
{
    uint16_t &p = on_s ? cpu.s : cpu.u;
    const unsigned top = p, size = stack_bytes[mask], first = top - size;
    if (size != 0 && top >= size && first >> 12 == (top - 1) >> 12) {
        uint8_t *const plain = cpu.write_pages[first >> 12];
        if (uint8_t *at = plain ? plain : cpu.push_pages[first >> 12]) {
            at += first & 0xFFF;
            if (mask & 0x01) *at++ = static_cast<uint8_t>(compose_cc());
            if (mask & 0x02) *at++ = static_cast<uint8_t>(cpu.a);
            if (mask & 0x04) *at++ = static_cast<uint8_t>(cpu.b);
            if (mask & 0x08) *at++ = static_cast<uint8_t>(cpu.dp);
            if (mask & 0x10) at = put_word(at, cpu.x);
            if (mask & 0x20) at = put_word(at, cpu.y);
            if (mask & 0x40) at = put_word(at, on_s ? cpu.u : cpu.s);
            if (mask & 0x80) put_word(at, cpu.pc);
            p = static_cast<uint16_t>(first);
            cpu.clock += size;
            if (!plain) {
                cpu.io.pushed(static_cast<int>(first), static_cast<int>(size));
                watch_irq();
            }
            return;
        }
    }
    if (mask & 0x80) push_word(p, cpu.pc);
    if (mask & 0x40) push_word(p, on_s ? cpu.u : cpu.s);
    if (mask & 0x20) push_word(p, cpu.y);
    if (mask & 0x10) push_word(p, cpu.x);
    if (mask & 0x08) push_byte(p, cpu.dp);
    if (mask & 0x04) push_byte(p, cpu.b);
    if (mask & 0x02) push_byte(p, cpu.a);
    if (mask & 0x01) push_byte(p, compose_cc());
}

inline int get_word(const uint8_t *at) { return at[0] << 8 | at[1]; }

// Pulls the registers of mask from S or U, bit 0 (CC) first; a pulled CC
// takes effect at once. All the bytes in one page of plain memory are read
// straight from it.
template <bool on_s> void pull(int mask)
{
    uint16_t &p = on_s ? cpu.s : cpu.u;
    const unsigned first = p, size = stack_bytes[mask];
    if (size != 0 && first >> 12 == (first + size - 1) >> 12) {
        if (const uint8_t *at = cpu.read_pages[first >> 12]) {
            at += first & 0xFFF;
            if (mask & 0x01) decompose_cc(*at++);
            if (mask & 0x02) cpu.a = *at++;
            if (mask & 0x04) cpu.b = *at++;
            if (mask & 0x08) cpu.dp = *at++;
            if (mask & 0x10) cpu.x = static_cast<uint16_t>(get_word(at)), at += 2;
            if (mask & 0x20) cpu.y = static_cast<uint16_t>(get_word(at)), at += 2;
            if (mask & 0x40) (on_s ? cpu.u : cpu.s) = static_cast<uint16_t>(get_word(at)), at += 2;
            if (mask & 0x80) cpu.pc = static_cast<uint16_t>(get_word(at));
            p = static_cast<uint16_t>(first + size);
            cpu.clock += size;
            return;
        }
    }
    if (mask & 0x01) decompose_cc(pull_byte(p));
    if (mask & 0x02) cpu.a = pull_byte(p);
    if (mask & 0x04) cpu.b = pull_byte(p);
    if (mask & 0x08) cpu.dp = pull_byte(p);
    if (mask & 0x10) cpu.x = pull_word(p);
    if (mask & 0x20) cpu.y = pull_word(p);
    if (mask & 0x40) {
        const int v = pull_word(p);
        (on_s ? cpu.u : cpu.s) = v;
    }
    if (mask & 0x80) cpu.pc = pull_word(p);
}

// IRQ entry: 12 cycles of stacking (skipped when CWAI already stacked) and 7
// for the rest of the sequence.
void enter_irq(bool stack)
{
    if (stack) {
        cpu.efi_bits |= FLAG_E;
        push<true>(0xFF);
    }
    cpu.clock += 7;
    cpu.efi_bits |= FLAG_I;
    cpu.pc = read16(0xFFF8);
}

// SWI, SWI2, SWI3 and the undocumented 0x3E family, by their entries'
// names: the whole state on S, with E set first or not, then I and F set or
// not, then the vector.
struct SoftwareInterrupt {
    const char *name;
    int vector;
    bool set_e, mask_interrupts;
};

constexpr SoftwareInterrupt software_interrupts[] = {
    {"SWI", 0xFFFA, true, true},    {"SWI2", 0xFFF4, true, false},   {"SWI3", 0xFFF2, true, false},
    {"RESET", 0xFFFE, false, true}, {"XSWI2", 0xFFF4, false, false}, {"XFIRQ", 0xFFF6, false, false},
};

void software_interrupt(int vector, bool set_e, bool mask_interrupts)
{
    if (set_e) cpu.efi_bits |= FLAG_E;
    push<true>(0xFF);
    if (mask_interrupts) cpu.efi_bits |= FLAG_I | FLAG_F;
    cpu.pc = read16(vector);
}

// ---------------------------------------------------------------------------
// Instructions

enum class Op : uint8_t {
    undefined, prefix2, prefix3, trap,
    // read-modify-write family, on memory, A or B (xclr on A or B only)
    neg, com, lsr, ror, asr, asl, rol, dec, inc, xnc, xdec, xclr, tst, clr, jmp,
    // 8-bit accumulator family
    sub8, cmp8, sbc8, and8, bit8, ld8, st8, eor8, adc8, or8, add8,
    // 16-bit family
    subd, addd, cmp16, ld16, st16,
    nop, sync, lbra, lbsr, daa, orcc, andcc, sex, exg, tfr, branch, long_branch,
    leax, leay, leas, leau, pshs, puls, pshu, pulu, rts, abx, rti, cwai, mul,
    swi, bsr, jsr,
    // undocumented
    extra_prefix, hcf, x18, xst8, xst16, xaddd,
};

template <int cond> inline bool branch_taken()
{
    if constexpr (cond == 0x0) return true;
    else if constexpr (cond == 0x1) return false;
    else if constexpr (cond == 0x2) return !flag_c() && !flag_z();
    else if constexpr (cond == 0x3) return flag_c() || flag_z();
    else if constexpr (cond == 0x4) return !flag_c();
    else if constexpr (cond == 0x5) return flag_c();
    else if constexpr (cond == 0x6) return !flag_z();
    else if constexpr (cond == 0x7) return flag_z();
    else if constexpr (cond == 0x8) return !flag_v();
    else if constexpr (cond == 0x9) return flag_v();
    else if constexpr (cond == 0xA) return !flag_n();
    else if constexpr (cond == 0xB) return flag_n();
    else if constexpr (cond == 0xC) return flag_n() == flag_v();
    else if constexpr (cond == 0xD) return flag_n() != flag_v();
    else if constexpr (cond == 0xE) return !flag_z() && flag_n() == flag_v();
    else return flag_z() || flag_n() != flag_v();
}

// The read-modify-write operations on an 8-bit value m; returns the result.
template <Op op> inline int modify(int m)
{
    if constexpr (op == Op::neg) {
        return sub8(0, m, 0);
    } else if constexpr (op == Op::com) {
        int r = ~m & 0xFF;
        cpu.z_word = r;
        cpu.c_word = 0x100;
        cpu.n_word = r;
        clear_v();
        return r;
    } else if constexpr (op == Op::lsr || op == Op::asr || op == Op::ror) {
        int r = m >> 1;
        if constexpr (op == Op::asr) r |= m & 0x80;
        if constexpr (op == Op::ror) r |= flag_c() << 7;
        cpu.c_word = (m & 1) << 8;
        cpu.z_word = r;
        cpu.n_word = op == Op::lsr ? 0 : r;
        return r;
    } else if constexpr (op == Op::asl || op == Op::rol) {
        int r = m << 1;
        if constexpr (op == Op::rol) r |= flag_c();
        cpu.c_word = cpu.n_word = cpu.v_result = r;
        cpu.z_word = r & 0xFF;
        cpu.v_left = cpu.v_right = m;
        return r & 0xFF;
    } else if constexpr (op == Op::dec || op == Op::inc) {
        int r = (op == Op::inc ? m + 1 : m - 1) & 0xFF;
        cpu.z_word = cpu.n_word = cpu.v_result = r;
        cpu.v_left = m;
        cpu.v_right = op == Op::inc ? 0 : 0x80;
        return r;
    } else if constexpr (op == Op::xnc) {
        return flag_c() ? modify<Op::com>(m) : modify<Op::neg>(m);
    } else if constexpr (op == Op::xdec) {
        return sub8(m, 1, 0);
    } else if constexpr (op == Op::xclr) {
        cpu.z_word = cpu.n_word = 0;
        clear_v();
        return 0;
    } else if constexpr (op == Op::tst) {
        flags_logic8(m);
        return m;
    } else {   // clr
        cpu.z_word = cpu.c_word = cpu.n_word = 0;
        clear_v();
        return 0;
    }
}

// The 8-bit accumulator operations: register r, memory operand m.
template <Op op> inline void accumulate(int32_t &r, int m)
{
    if constexpr (op == Op::sub8) r = sub8(r, m, 0);
    else if constexpr (op == Op::cmp8) sub8(r, m, 0);
    else if constexpr (op == Op::sbc8) r = sub8(r, m, flag_c());
    else if constexpr (op == Op::add8) r = add8(r, m, 0);
    else if constexpr (op == Op::adc8) r = add8(r, m, flag_c());
    else {
        if constexpr (op == Op::and8) r &= m;
        else if constexpr (op == Op::or8) r |= m;
        else if constexpr (op == Op::eor8) r ^= m;
        else if constexpr (op == Op::ld8) r = m;
        flags_logic8(op == Op::bit8 ? (r & m) : r);
    }
}

void daa()
{
    // Correction as the MC6809 computes it: 0x06 for the low digit, 0x60 for
    // the high digit; C is kept or set by a carry out of the correction.
    const int a = cpu.a;
    const int low = a & 0x0F, high = a & 0xF0;
    const int carry = flag_c();
    int correction = 0;
    if (low > 9 || flag_h()) correction |= 0x06;
    if (carry || high > 0x90 || (high > 0x80 && low > 9)) correction |= 0x60;
    const int t = a + correction;
    cpu.a = t & 0xFF;
    cpu.z_word = cpu.a;
    cpu.c_word = (carry | t >> 8) << 8;
    cpu.n_word = cpu.a;
}

void mul()
{
    const int p = cpu.a * cpu.b;
    set_d(p);
    cpu.z_word = p;
    cpu.c_word = (p & 0x80) << 1;
}

void prefix(int page, const uint8_t *operand);
void extra_prefixes(int page);
void trap(const uint8_t *operand);

// Stops the processor until a reset; the record shows it at the
// instruction that stopped it.
void halt(int instruction)
{
    cpu.wait_pc = instruction & 0xFFFF;
    cpu.wait = Wait::halt;
    cpu.limit = 0;
}

template <Op op, uint8_t reg, uint8_t cond, uint8_t mode>
[[gnu::always_inline]] inline void execute([[maybe_unused]] const uint8_t *operand)
{
    if constexpr (op == Op::undefined) {
    } else if constexpr (op == Op::prefix2) {
        prefix(1, operand);
    } else if constexpr (op == Op::prefix3) {
        prefix(2, operand);
    } else if constexpr (op == Op::trap) {
        trap(operand);
    } else if constexpr (op == Op::jmp) {
        cpu.pc = address<mode, true>(operand);
    } else if constexpr (op >= Op::neg && op <= Op::clr) {
        if constexpr (reg != REG_NONE) {
            reg8<reg>() = modify<op>(reg8<reg>());
        } else {
            const int ea = address<mode, false>(operand);
            if constexpr (op == Op::clr) {
                write8(ea, modify<op>(0));
            } else if constexpr (op == Op::tst) {
                modify<op>(read8(ea));
            } else {
                write8(ea, modify<op>(read8(ea)));
            }
        }
    } else if constexpr (op == Op::st8) {
        const int ea = address<mode, false>(operand);
        write8(ea, reg8<reg>());
        flags_logic8(reg8<reg>());
    } else if constexpr (op >= Op::sub8 && op <= Op::add8) {
        accumulate<op>(reg8<reg>(), load8<mode>(operand));
    } else if constexpr (op == Op::subd) {
        set_d(sub16(get_d(), load16<mode>(operand)));
    } else if constexpr (op == Op::addd) {
        set_d(add16(get_d(), load16<mode>(operand)));
    } else if constexpr (op == Op::cmp16) {
        // The operand first: its addressing may step the compared register
        // (CMPX ,X++ compares the stepped X), and argument order is unspecified.
        const int value = load16<mode>(operand);
        sub16(get16<reg>(), value);
    } else if constexpr (op == Op::ld16) {
        const int v = load16<mode>(operand);
        set16<reg>(v);
        flags_logic16(v);
    } else if constexpr (op == Op::st16) {
        const int ea = address<mode, true>(operand);
        const int v = get16<reg>();
        write16(ea, v);
        flags_logic16(v);
    } else if constexpr (op == Op::nop) {
    } else if constexpr (op == Op::sync) {
        cpu.wait_pc = (cpu.pc - 1) & 0xFFFF;
        cpu.wait = Wait::sync;
        cpu.limit = 0;
    } else if constexpr (op == Op::lbra) {
        cpu.pc = (cpu.pc + operand_word(operand, 0)) & 0xFFFF;
    } else if constexpr (op == Op::lbsr || op == Op::bsr) {
        // The offset is taken before the store: the operand bytes may be
        // live memory that the push overwrites.
        const int offset = op == Op::bsr ? sign8(operand[0]) : operand_word(operand, 0);
        cpu.s = (cpu.s - 2) & 0xFFFF;
        write16(cpu.s, cpu.pc);
        cpu.pc = (cpu.pc + offset) & 0xFFFF;
    } else if constexpr (op == Op::daa) {
        daa();
    } else if constexpr (op == Op::orcc) {
        decompose_cc(compose_cc() | operand[0]);
    } else if constexpr (op == Op::andcc) {
        decompose_cc(compose_cc() & operand[0]);
    } else if constexpr (op == Op::sex) {
        cpu.a = cpu.b & 0x80 ? 0xFF : 0;
        cpu.z_word = cpu.n_word = cpu.b;
    } else if constexpr (op == Op::exg) {
        const int post = operand[0];
        const int first = read_code(post >> 4), second = read_code(post & 0x0F);
        write_code(post & 0x0F, first);
        write_code(post >> 4, second);
    } else if constexpr (op == Op::tfr) {
        const int post = operand[0];
        write_code(post & 0x0F, read_code(post >> 4));
    } else if constexpr (op == Op::branch) {
        if (branch_taken<cond>()) cpu.pc = (cpu.pc + sign8(operand[0])) & 0xFFFF;
    } else if constexpr (op == Op::long_branch) {
        if (branch_taken<cond>()) {
            cpu.pc = (cpu.pc + operand_word(operand, 0)) & 0xFFFF;
            cpu.clock += 1;
        }
    } else if constexpr (op == Op::leax || op == Op::leay) {
        const int ea = address<mode, true>(operand);
        (op == Op::leax ? cpu.x : cpu.y) = ea;
        cpu.z_word = ea;
    } else if constexpr (op == Op::leas) {
        cpu.s = address<mode, true>(operand);
    } else if constexpr (op == Op::leau) {
        cpu.u = address<mode, true>(operand);
    } else if constexpr (op == Op::pshs) {
        push<true>(operand[0]);
    } else if constexpr (op == Op::puls) {
        pull<true>(operand[0]);
    } else if constexpr (op == Op::pshu) {
        push<false>(operand[0]);
    } else if constexpr (op == Op::pulu) {
        pull<false>(operand[0]);
    } else if constexpr (op == Op::rts) {
        cpu.pc = read16(cpu.s);
        cpu.s = (cpu.s + 2) & 0xFFFF;
    } else if constexpr (op == Op::abx) {
        cpu.x = (cpu.x + cpu.b) & 0xFFFF;
    } else if constexpr (op == Op::rti) {
        pull<true>(0x01);
        pull<true>(cpu.efi_bits & FLAG_E ? 0xFE : 0x80);
    } else if constexpr (op == Op::cwai) {
        cpu.wait_pc = (cpu.pc - 2) & 0xFFFF;
        cpu.wait_cc = compose_cc();
        decompose_cc(cpu.wait_cc & operand[0]);
        cpu.efi_bits |= FLAG_E;
        push<true>(0xFF);
        cpu.clock -= 12;   // the table's 20 cycles include the stacking
        cpu.wait = Wait::cwai;
        cpu.limit = 0;
    } else if constexpr (op == Op::mul) {
        mul();
    } else if constexpr (op == Op::swi) {
        constexpr SoftwareInterrupt s = software_interrupts[cond];
        software_interrupt(s.vector, s.set_e, s.mask_interrupts);
    } else if constexpr (op == Op::jsr) {
        const int ea = address<mode, true>(operand);
        cpu.s = (cpu.s - 2) & 0xFFFF;
        write16(cpu.s, cpu.pc);
        cpu.pc = ea;
    } else if constexpr (op == Op::extra_prefix) {
        extra_prefixes(cond);
    } else if constexpr (op == Op::hcf) {
        halt(cpu.pc - 1);
    } else if constexpr (op == Op::x18) {
        const int t = (compose_cc() & operand[0]) << 1 & 0xFF;
        decompose_cc(t | ((t >> 2) & 0x02));
    } else if constexpr (op == Op::xst8) {
        read8((cpu.pc - 1) & 0xFFFF);
        flags_logic8(0x80);
    } else if constexpr (op == Op::xst16) {
        read8((cpu.pc - 2) & 0xFFFF);
        write8((cpu.pc - 1) & 0xFFFF, get16<reg>() & 0xFF);
        flags_logic8(0x80);
    } else if constexpr (op == Op::xaddd) {
        const int left = reg == REG_U ? (0xFF00 | (cpu.u & 0xFF)) : get_d();
        add16(left, load16<mode>(operand));
    } else {
        static_assert(op == Op::undefined, "operation without a handler");
    }
}

// ---------------------------------------------------------------------------
// Dispatch table, derived at compile time from the mnemonics and modes.

struct Decoded {
    Op op = Op::undefined;
    uint8_t reg = REG_NONE;
    uint8_t cond = 0;
};

struct Named {
    const char *name;
    Op op;
    uint8_t reg;
};

constexpr Named named_ops[] = {
    {"NOP", Op::nop, REG_NONE},    {"SYNC", Op::sync, REG_NONE}, {"LBRA", Op::lbra, REG_NONE},
    {"LBSR", Op::lbsr, REG_NONE},  {"DAA", Op::daa, REG_NONE},   {"ORCC", Op::orcc, REG_NONE},
    {"ANDC", Op::andcc, REG_NONE}, {"SEX", Op::sex, REG_NONE},   {"EXG", Op::exg, REG_NONE},
    {"TFR", Op::tfr, REG_NONE},    {"LEAX", Op::leax, REG_NONE}, {"LEAY", Op::leay, REG_NONE},
    {"LEAS", Op::leas, REG_NONE},  {"LEAU", Op::leau, REG_NONE}, {"PSHS", Op::pshs, REG_NONE},
    {"PULS", Op::puls, REG_NONE},  {"PSHU", Op::pshu, REG_NONE}, {"PULU", Op::pulu, REG_NONE},
    {"RTS", Op::rts, REG_NONE},    {"ABX", Op::abx, REG_NONE},   {"RTI", Op::rti, REG_NONE},
    {"CWAI", Op::cwai, REG_NONE},  {"MUL", Op::mul, REG_NONE},   {"BSR", Op::bsr, REG_NONE},
    {"JSR", Op::jsr, REG_NONE},    {"JMP", Op::jmp, REG_NONE},   {"SUBD", Op::subd, REG_D},
    {"ADDD", Op::addd, REG_D},     {"CMPD", Op::cmp16, REG_D},   {"CMPX", Op::cmp16, REG_X},
    {"CMPY", Op::cmp16, REG_Y},    {"CMPU", Op::cmp16, REG_U},   {"CMPS", Op::cmp16, REG_S},
    {"LDD", Op::ld16, REG_D},      {"LDX", Op::ld16, REG_X},     {"LDY", Op::ld16, REG_Y},
    {"LDU", Op::ld16, REG_U},      {"LDS", Op::ld16, REG_S},     {"STD", Op::st16, REG_D},
    {"STX", Op::st16, REG_X},      {"STY", Op::st16, REG_Y},     {"STU", Op::st16, REG_U},
    {"STS", Op::st16, REG_S},
    // undocumented
    {"HCF", Op::hcf, REG_NONE},    {"X18", Op::x18, REG_NONE},   {"XSTX", Op::xst16, REG_X},
    {"XSTY", Op::xst16, REG_Y},    {"XSTU", Op::xst16, REG_U},   {"XSTS", Op::xst16, REG_S},
    {"XADDD", Op::xaddd, REG_D},   {"XADDU", Op::xaddd, REG_U},
};

constexpr const char *branch_names[16] = {"BRA", "BRN", "BHI", "BLS", "BCC", "BLO", "BNE", "BEQ",
                                          "BVC", "BVS", "BPL", "BMI", "BGE", "BLT", "BGT", "BLE"};

struct Family {
    const char *stem;
    Op op;
};

// Operations written as a stem followed by A, B or nothing (memory).
constexpr Family register_families[] = {
    {"NEG", Op::neg},  {"COM", Op::com},  {"LSR", Op::lsr},  {"ROR", Op::ror},  {"ASR", Op::asr},
    {"ASL", Op::asl},  {"LSL", Op::asl},  {"ROL", Op::rol},  {"DEC", Op::dec},  {"INC", Op::inc},
    {"TST", Op::tst},  {"CLR", Op::clr},  {"SUB", Op::sub8}, {"CMP", Op::cmp8}, {"SBC", Op::sbc8},
    {"AND", Op::and8}, {"BIT", Op::bit8}, {"LD", Op::ld8},   {"ST", Op::st8},   {"EOR", Op::eor8},
    {"ADC", Op::adc8}, {"OR", Op::or8},   {"ADD", Op::add8},
    // undocumented
    {"XNC", Op::xnc},  {"XDEC", Op::xdec}, {"XCLR", Op::xclr}, {"XST", Op::xst8},
};

constexpr Decoded decode_name(std::string_view name)
{
    for (const Named &n : named_ops)
        if (name == n.name) return {n.op, n.reg};
    for (std::size_t k = 0; k < std::size(software_interrupts); ++k)
        if (name == software_interrupts[k].name) return {Op::swi, REG_NONE, uint8_t(k)};
    for (int k = 0; k < 16; ++k) {
        if (name == branch_names[k]) return {Op::branch, REG_NONE, uint8_t(k)};
        if (k != 0 && name.size() > 1 && name[0] == 'L' && name.substr(1) == branch_names[k])
            return {Op::long_branch, REG_NONE, uint8_t(k)};
    }
    for (const Family &f : register_families) {
        if (!name.starts_with(f.stem)) continue;
        const std::string_view rest = name.substr(std::string_view(f.stem).size());
        if (rest == "A") return {f.op, REG_A};
        if (rest == "B") return {f.op, REG_B};
        if (rest.empty()) return {f.op, REG_NONE};
    }
    return {};
}

// The maker's entries by their mnemonics, the undocumented ones by their
// names; a prefixed twin is its page-1 entry. An extra prefix keeps the page
// in cond, a software interrupt its row of software_interrupts.
constexpr Decoded decode(int index)
{
    if (index == 0x02) return {Op::trap};
    if (index == 0x10) return {Op::prefix2};
    if (index == 0x11) return {Op::prefix3};
    if (extra_prefix(index)) return {Op::extra_prefix, REG_NONE, uint8_t(index / 256)};
    if (documented(index)) return decode_name(cell_name(index));
    if (runs_twin(index)) return decode(index & 0xFF);
    return decode_name(listed_name(index));
}

struct Entry {
    Handler handler;
    uint32_t cycles;
    uint32_t length;
};

// Page 1's entries, for the opcode that the trap hands back.
template <std::size_t... I> constexpr std::array<Entry, 256> build_dispatch(std::index_sequence<I...>)
{
    return {Entry{&execute<decode(I).op, decode(I).reg, decode(I).cond, cpu6809_mode_table[I]>,
                  uint32_t(cpu6809_cycles_table[I]), cpu6809_length_table[I]}...};
}

constexpr std::array<Entry, 256> dispatch = build_dispatch(std::make_index_sequence<256>{});

// Every entry of the map has a handler.
constexpr bool all_decoded()
{
    for (int i = 0; i < CPU6809_TABLE_SIZE; ++i)
        if (decode(i).op == Op::undefined) return false;
    return true;
}
static_assert(all_decoded());

// The whole step of table entry I: its cycles, PC past its bytes, then the
// handler inlined, so the run loop makes one indirect call per instruction
// with the entry's cycles and length as constants. A step takes the pointer
// to its opcode byte (after a prefix, to the page opcode byte); its operand
// follows. A prefixed twin adds the prefix's byte and cycle and calls the
// page-1 step (not inlined, which keeps the hundreds of twins small); a wait
// it begins shows the prefix as the instruction's start.
template <std::size_t I> [[gnu::noinline]] void step(const uint8_t *opcode)
{
    if constexpr (runs_twin(I)) {
        cpu.clock += 1;
        cpu.pc = (cpu.pc + 1) & 0xFFFF;
        step<I & 0xFF>(opcode);
        if (cpu.wait != Wait::none) cpu.wait_pc = (cpu.wait_pc - 1) & 0xFFFF;
    } else {
        constexpr Decoded d = decode(I);
        cpu.clock += uint32_t(cpu6809_cycles_table[I]);
        cpu.pc = (cpu.pc + cpu6809_length_table[I]) & 0xFFFF;
        execute<d.op, d.reg, d.cond, cpu6809_mode_table[I]>(opcode + 1);
    }
}

using Step = void (*)(const uint8_t *opcode);

template <std::size_t... I> constexpr std::array<Step, CPU6809_TABLE_SIZE> build_steps(std::index_sequence<I...>)
{
    return {&step<I>...};
}

constexpr std::array<Step, CPU6809_TABLE_SIZE> steps = build_steps(std::make_index_sequence<CPU6809_TABLE_SIZE>{});

void prefix(int page, const uint8_t *operand)
{
    steps[page * 256 + *operand](operand);
}

// The 5 bytes at pc from the fetch pages, each page found anew.
void gather(std::size_t pc, uint8_t *out)
{
    for (std::size_t i = 0; i < 5; ++i) {
        const std::size_t a = (pc + i) & 0xFFFF;
        out[i] = cpu.io.fetch_pages[a >> 12][a & 0xFFF];
    }
}

// A prefix after a prefix (PC at it, its cycle counted): each further one
// is skipped for a cycle, then the page opcode runs as after the first
// prefix, with the last prefix as its prefix byte. The bytes are fetched
// anew, as the run may outgrow the instruction buffer. A run through the
// whole address space never ends, as on the chip: the processor halts.
void extra_prefixes(int page)
{
    uint8_t bytes[5];
    for (int skipped = 0;; ++skipped) {
        if (cpu.io.fetch_pages) {
            gather(cpu.pc, bytes);
        } else {
            cpu.io.fetch(cpu.pc, bytes);
            watch_irq();
        }
        if ((bytes[1] & 0xFE) != 0x10) break;
        if (skipped == 0x10000) return halt(cpu.pc);
        cpu.clock += 1;
        cpu.pc = (cpu.pc + 1) & 0xFFFF;
    }
    steps[page * 256 + bytes[1]](bytes + 1);
}

// Register record <-> state. Register fields are reduced to their width.
void fill_regs(cpu6809_regs *out)
{
    out->cc = compose_cc();
    out->dp = cpu.dp;
    out->a = cpu.a;
    out->b = cpu.b;
    out->x = cpu.x;
    out->y = cpu.y;
    out->u = cpu.u;
    out->s = cpu.s;
    out->pc = cpu.pc;
    out->cycles = now();
    out->event_cycle = cpu.event_cycle;
}

// The register record. While CWAI or SYNC waits it shows the processor as
// it was before the waiting instruction (PC at it, and for CWAI S before its
// 12-byte push and CC before its AND): a record saved then and loaded later
// runs the instruction again, instead of resuming after it with the pushed
// frame left on the stack.
void fill_view(cpu6809_regs *out)
{
    fill_regs(out);
    if (cpu.wait == Wait::none) return;
    out->pc = cpu.wait_pc;
    if (cpu.wait == Wait::cwai) {
        out->cc = cpu.wait_cc;
        out->s = (cpu.s + 12) & 0xFFFF;
    }
}

// Copies the fields whose mask bit is set, as they are.
void load_fields(cpu6809_regs *to, const cpu6809_regs *in, unsigned mask)
{
    int32_t cpu6809_regs::*const fields[9] = {
        &cpu6809_regs::cc, &cpu6809_regs::dp, &cpu6809_regs::a, &cpu6809_regs::b, &cpu6809_regs::x,
        &cpu6809_regs::y,  &cpu6809_regs::u,  &cpu6809_regs::s, &cpu6809_regs::pc,
    };
    for (int i = 0; i < 9; ++i)
        if (mask & (1u << i)) to->*fields[i] = in->*fields[i];
    if (mask & CPU6809_REG_CYCLES) to->cycles = in->cycles;
    if (mask & CPU6809_REG_EVENT) to->event_cycle = in->event_cycle;
}

void load_regs(const cpu6809_regs *in, unsigned mask)
{
    if (mask & CPU6809_REG_CC) decompose_cc(in->cc & 0xFF);
    if (mask & CPU6809_REG_DP) cpu.dp = in->dp & 0xFF;
    if (mask & CPU6809_REG_A) cpu.a = in->a & 0xFF;
    if (mask & CPU6809_REG_B) cpu.b = in->b & 0xFF;
    if (mask & CPU6809_REG_X) cpu.x = in->x & 0xFFFF;
    if (mask & CPU6809_REG_Y) cpu.y = in->y & 0xFFFF;
    if (mask & CPU6809_REG_U) cpu.u = in->u & 0xFFFF;
    if (mask & CPU6809_REG_S) cpu.s = in->s & 0xFFFF;
    if (mask & CPU6809_REG_PC) cpu.pc = in->pc & 0xFFFF;
    if (mask & CPU6809_REG_CYCLES) {
        set_now(in->cycles);
        cpu.limit = 0;   // a run goes on by the full path, which measures anew
    }
    if (mask & CPU6809_REG_EVENT) cpu.event_cycle = in->event_cycle;
}

// Opcode 0x02: the machine's host code runs on the register record and hands
// back the opcode to execute in place of the trap byte.
void trap(const uint8_t *operand)
{
    if (!cpu.io.trap) return;
    // The bytes after the trap byte as fetched: the host code may change
    // the memory they were fetched from.
    uint8_t fetched[4];
    std::memcpy(fetched, operand, sizeof fetched);
    operand = fetched;
    cpu6809_regs r;
    fill_regs(&r);
    const int op = cpu.io.trap(&r) & 0xFF;
    const Entry &e = dispatch[op];
    cpu.clock += e.cycles;
    load_regs(&r, CPU6809_REGS_PROCESSOR & ~CPU6809_REG_PC);
    cpu.pc = (static_cast<uint32_t>(r.pc) - 1u + e.length) & 0xFFFF;
    // Handing back the trap byte itself would re-enter the trap forever.
    if (op != 0x02) e.handler(operand);
}

// Calls the event callback once its cycle has been reached; a callback that
// neither re-arms nor cancels is called again before the next instruction.
inline void fire_event()
{
    if (now() >= cpu.event_cycle && cpu.event_fn) cpu.event_fn(cpu.event_arg);
}

// IRQ entry and the CWAI/SYNC waits. Returns false while the processor keeps
// waiting: the wait then consumes cycles up to limit or the scheduled event,
// whichever comes first.
bool service(uint64_t limit)
{
    const bool irq = irq_unmasked();
    switch (cpu.wait) {
    case Wait::none:
        if (irq) enter_irq(true);
        return true;
    case Wait::sync:
        if (irq_line) {
            cpu.wait = Wait::none;
            if (irq) enter_irq(true);
            return true;
        }
        break;
    case Wait::cwai:
        if (irq) {
            cpu.wait = Wait::none;
            enter_irq(false);
            return true;
        }
        break;
    case Wait::halt:
        break;
    }
    const uint64_t cycles = now();
    uint64_t until = limit;
    if (cpu.event_cycle > cycles && cpu.event_cycle < until) until = cpu.event_cycle;
    if (until > cycles) set_now(until);
    return false;
}

inline bool needs_service()
{
    return cpu.wait != Wait::none || irq_unmasked();
}

// Steps 1 and 2 of an iteration: the event, then an interrupt or a wait.
// Returns false while waiting. The common case (no event due, no wait, IRQ
// line clear) costs one test.
[[gnu::always_inline]] inline bool before_instruction(uint64_t limit)
{
    if (now() < cpu.event_cycle && cpu.wait == Wait::none && !irq_line) [[likely]]
        return true;
    fire_event();
    return !needs_service() || service(limit);
}

// Fetch and execute. With fetch pages the handler reads its operand bytes
// straight from the page, unless the instruction may cross into the next
// page; then its 5 bytes are gathered into the buffer.
template <bool paged> [[gnu::always_inline]] inline void execute_one()
{
    const uint8_t *bytes = cpu.buffer;
    if constexpr (paged) {
        const std::size_t pc = cpu.pc, offset = pc & 0xFFF;
        if (offset <= 0x1000 - 5) [[likely]] {
            bytes = cpu.io.fetch_pages[pc >> 12] + offset;
        } else {
            gather(pc, cpu.buffer);
        }
    } else {
        cpu.io.fetch(cpu.pc, cpu.buffer);
        watch_irq();
    }
    steps[bytes[0]](bytes);
}

// Between steps: the clock rebased, then the clock up to which
// instructions run without the checks of before_instruction, 0 while
// waiting or while an unmasked IRQ is raised.
inline void set_fast_limit()
{
    rebase();
    if (needs_service()) {
        cpu.limit = 0;
        return;
    }
    const uint64_t until = cpu.event_cycle < cpu.target ? cpu.event_cycle : cpu.target;
    constexpr uint64_t reach = uint64_t{1} << 31;   // keeps the clock far from wrapping
    cpu.limit = until <= cpu.base ? 0 : static_cast<uint32_t>(until - cpu.base < reach ? until - cpu.base : reach);
}

// cpu6809_run: instructions run in a tight loop while no event is due, no
// wait is pending and no unmasked IRQ is raised; otherwise one iteration
// takes the full path of before_instruction. Base changes only between
// steps of the full path (and when a callback sets the cycles, which ends
// the tight loop), so the tight loop marks each step's start by its clock
// alone.
template <bool paged> int run(uint64_t target)
{
    int count = 0;
    cpu.target = target;
    set_fast_limit();
    for (;;) {
        if (cpu.clock < cpu.limit) {
            cpu6809_step_base = cpu.base;
            do {
                cpu6809_step_clock = cpu.clock;
                execute_one<paged>();
                ++count;
            } while (cpu.clock < cpu.limit);
        }
        if (now() >= target) return count;
        mark_step_start();
        if (before_instruction(target)) {
            execute_one<paged>();
            ++count;
        }
        set_fast_limit();
    }
}

} // namespace

void cpu6809_init(const cpu6809_interface *ops)
{
    cpu.io = *ops;
    cpu.read_pages = ops->read_pages ? ops->read_pages : no_pages;
    cpu.write_pages = ops->write_pages ? ops->write_pages : no_pages;
    cpu.push_pages = ops->push_pages && ops->pushed ? ops->push_pages : no_pages;
    cpu.clock = 0;
    cpu.base = 0;
    cpu.irq_sources = 0;
    irq_line = 0;
    cpu.event_cycle = NEVER;
    cpu.limit = 0;
}

void cpu6809_reset()
{
    cpu.efi_bits |= FLAG_I | FLAG_F;
    cpu.dp = 0;
    cpu.pc = read16(0xFFFE);
    cpu.wait = Wait::none;
}

void cpu6809_set_irq(unsigned source, int level)
{
    const uint32_t bit = uint32_t{1} << (source & 31);
    cpu.irq_sources = level ? (cpu.irq_sources | bit) : (cpu.irq_sources & ~bit);
    irq_line = cpu.irq_sources != 0;
    // Raised inside a run: the tight loop ends so that the IRQ is seen.
    watch_irq();
}

int cpu6809_run(uint64_t target)
{
    if (now() >= target) return 0;
    return cpu.io.fetch_pages ? run<true>(target) : run<false>(target);
}

unsigned cpu6809_step(unsigned count)
{
    const uint64_t start = now();
    for (unsigned i = 0; i < count; ++i) {
        rebase();
        mark_step_start();
        // Without a run target a wait only advances to the scheduled event.
        if (!before_instruction(cpu.event_cycle == NEVER ? now() : cpu.event_cycle)) continue;
        if (cpu.io.fetch_pages) execute_one<true>();
        else execute_one<false>();
    }
    return static_cast<unsigned>(now() - start);
}

uint64_t cpu6809_get_cycles() { return now(); }


void cpu6809_set_event(uint64_t cycle, cpu6809_event_fn fn, void *arg)
{
    cpu.event_cycle = cycle;
    cpu.event_fn = fn;
    cpu.event_arg = arg;
    // Inside a run, an earlier event ends the tight loop in time.
    if (cycle <= cpu.base) cpu.limit = 0;
    else if (cycle - cpu.base < cpu.limit) cpu.limit = static_cast<uint32_t>(cycle - cpu.base);
}

void cpu6809_get_regs(cpu6809_regs *out) { fill_view(out); }

void cpu6809_set_regs(const cpu6809_regs *in, unsigned mask)
{
    if (cpu.wait == Wait::none || !(mask & CPU6809_REGS_PROCESSOR)) return load_regs(in, mask);
    // Waiting: the processor starts again from the record it shows, the
    // state before the waiting instruction, with the fields given. Memory
    // may have changed since, so the instruction runs again.
    cpu6809_regs merged;
    fill_view(&merged);
    load_fields(&merged, in, mask);
    cpu.wait = Wait::none;
    load_regs(&merged, CPU6809_REGS_ALL);
}
