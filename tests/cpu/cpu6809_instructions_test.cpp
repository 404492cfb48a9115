// Single instructions against expected registers, composed CC, stored bytes,
// bus accesses and cycles.
#include "cpu_harness.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace cpu_test;

namespace {

// Runs one 6809 instruction per table row and compares registers, flags, memory, bus traffic and
// cycles with the row's expectations. A row carries start registers, bytes to place in memory and
// the results; the test loads it into the harness, steps the core and checks what changed and what
// had to stay. Registers left out of the expectation must keep their old value, so a row also
// catches side effects. The core and the bus are shared by all cases, hence the fixed order:
// start, write memory, write code, clear the log, step, compare.
constexpr int C = 0x01, V = 0x02, Z = 0x04, N = 0x08, I = 0x10, H = 0x20, F = 0x40, E = 0x80;

// Start values for the registers, with defaults for those a row doesn't name. There is no pc
// because the test takes it from the row's at member. Designated initialisers must follow the
// declaration order, so .cc comes after .s.
struct Setup {
    // Many expectations rest on these defaults. With s = 0x8000 a pushed return address lands at
    // 0x7FFE and 0x7FFF, and stacking twelve bytes reaches down to 0x7FF4; x3e_reset expects 0x70
    // 0x00 at 0x7FFC because u starts as 0x7000. Changing a default breaks such rows.
    int a = 0, b = 0, dp = 0, x = 0, y = 0, u = 0x7000, s = 0x8000, cc = 0;
};

// -1: same as before (pc: after the instruction bytes).
struct Expect {
    // The marker works because register values are never negative. Zero is a real expectation and
    // has to be written, as in nega_0 with .a = 0. Leaving out cc doesn't mean that flags are
    // ignored: it demands that all eight bits stay as they were.
    int a = -1, b = -1, dp = -1, x = -1, y = -1, u = -1, s = -1, cc = -1, pc = -1;
    // This one has no marker: a row that leaves it out asks for 0 cycles.
    unsigned cycles = 0;
};

using Bytes = std::vector<std::pair<int, int>>;   // address, byte

// Members from memory onwards have defaults, so a row may end early, but the initialisers are
// positional: bra_wraps needs three empty braces for memory, stored and log before it can give its
// at value.
struct InstructionCase {
    // Also the last part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char *name;
    // Holds prefixes and operands too. Its size gives the default expected pc, so a row whose
    // instruction leaves a listed byte unconsumed must state pc: the x18 rows list the following
    // byte as data and expect ORIGIN + 1.
    std::vector<int> code;
    Setup in;
    Expect out;
    // Besides operands this holds stack contents for pulls and vectors for software interrupts,
    // such as 0x50 0x00 at 0xFFFA for swi. Unlisted bytes keep what start left there.
    Bytes memory = {};                    // before
    // Only listed addresses are compared; to show that nothing else was written, a row needs a log
    // as well.
    Bytes stored = {};                    // after
    // An absent log means that bus traffic isn't checked, while a present but empty one demands no
    // logged access at all, as in jmp_dir. Opcode fetches don't appear in the lists, but the
    // immediate operand of a load does: lda_imm_read expects one read at ORIGIN + 1.
    std::optional<std::vector<Logged>> log = {};
    // Both the load address and the first pc. bra_wraps uses 0x0001 to push the target below zero:
    // 1 + 2 - 4 = -1, which is 0xFFFF.
    int at = ORIGIN;
    // Handed to cpu6809_step as it is; the rows all keep 1, which runs a single instruction,
    // skipped prefixes included.
    unsigned steps = 1;
};

std::string PrintToString(const InstructionCase &c) { return c.name; }

// Many operands sit at edges where flags change. In suba_80_01, 0x80 - 0x01 = 0x7F turns negative
// into positive, so V is set without C. cmpu_dir forms address 0x2040 from dp 0x20 and operand
// 0x40; 1 - 2 = 0xFFFF then gives N and C. In x18_masked, t = (0xFF AND 0x0F) << 1 = 0x1E, and (t
// >> 2) AND 2 adds no new bit, leaving I, N, Z and V. In prefix_run_longer_than_buffer the first
// 0x11 selects CMPS, 0x8000 - 0x1234 = 0x6DCC sets V, and three more prefixes raise 5 cycles to 8.
const InstructionCase cases[] = {
    // arithmetic edge cases
    {"cmpa_0_80", {0x81, 0x80}, {.a = 0x00}, {.cc = N | V | C, .cycles = 2}},
    {"suba_80_01", {0x80, 0x01}, {.a = 0x80}, {.a = 0x7F, .cc = V, .cycles = 2}},
    {"nega_80", {0x40}, {.a = 0x80}, {.a = 0x80, .cc = N | V | C, .cycles = 2}},
    {"nega_0", {0x40}, {.a = 0x00, .cc = C | V}, {.a = 0, .cc = Z, .cycles = 2}},
    {"sbca_borrow", {0x82, 0x00}, {.a = 0x00, .cc = C}, {.a = 0xFF, .cc = N | C, .cycles = 2}},
    {"cmpx_0_8000", {0x8C, 0x80, 0x00}, {.x = 0x0000}, {.cc = N | V | C, .cycles = 4}},
    {"adca_half", {0x89, 0x0F}, {.a = 0x00, .cc = C}, {.a = 0x10, .cc = H, .cycles = 2}},
    {"adda_7f_01", {0x8B, 0x01}, {.a = 0x7F}, {.a = 0x80, .cc = H | N | V, .cycles = 2}},
    {"addb_carry", {0xCB, 0x01}, {.b = 0xFF}, {.b = 0x00, .cc = H | Z | C, .cycles = 2}},
    {"mul", {0x3D}, {.a = 0x0C, .b = 0x10}, {.a = 0x00, .b = 0xC0, .cc = C, .cycles = 11}},
    {"mul_zero_keeps_nv", {0x3D}, {.a = 0x00, .b = 0x99, .cc = N | V}, {.a = 0, .b = 0, .cc = N | V | Z, .cycles = 11}},
    {"addd_carry", {0xC3, 0x00, 0x01}, {.a = 0xFF, .b = 0xFF}, {.a = 0, .b = 0, .cc = Z | C, .cycles = 4}},
    {"addd_overflow", {0xC3, 0x00, 0x01}, {.a = 0x7F, .b = 0xFF}, {.a = 0x80, .b = 0, .cc = N | V, .cycles = 4}},
    {"subd_borrow", {0x83, 0x00, 0x01}, {.a = 0, .b = 0}, {.a = 0xFF, .b = 0xFF, .cc = N | C, .cycles = 4}},
    {"cmpd_equal", {0x10, 0x83, 0x12, 0x34}, {.a = 0x12, .b = 0x34}, {.cc = Z, .cycles = 5}},
    {"cmpu_dir", {0x11, 0x93, 0x40}, {.dp = 0x20, .u = 0x0001}, {.cc = C | N, .cycles = 7},
     {{0x2040, 0x00}, {0x2041, 0x02}}},
    {"cmps_ext", {0x11, 0xBC, 0x20, 0x00}, {.s = 0x8000}, {.cc = V, .cycles = 8},
     {{0x2000, 0x7F}, {0x2001, 0xFF}}},
    // memory read-modify-write: one read, one write at the same address
    {"inc_ext_ff", {0x7C, 0x20, 0x00}, {.cc = C}, {.cc = Z | C, .cycles = 7}, {{0x2000, 0xFF}}, {{0x2000, 0x00}},
     std::vector<Logged>{{Access::read_byte, 0x2000, 0xFF}, {Access::write_byte, 0x2000, 0x00}}},
    {"asl_dir_80", {0x08, 0x10}, {.dp = 0x20}, {.cc = Z | V | C, .cycles = 6}, {{0x2010, 0x80}}, {{0x2010, 0x00}}},
    {"clr_ext_no_read", {0x7F, 0x20, 0x00}, {.cc = N | V | C}, {.cc = Z, .cycles = 7}, {{0x2000, 0x55}},
     {{0x2000, 0x00}}, std::vector<Logged>{{Access::write_byte, 0x2000, 0x00}}},
    {"tst_ext_read_only", {0x7D, 0x20, 0x00}, {.cc = V | C}, {.cc = N | C, .cycles = 7}, {{0x2000, 0x80}}, {},
     std::vector<Logged>{{Access::read_byte, 0x2000, 0x80}}},
    {"com_idx", {0x63, 0x84}, {.x = 0x2000}, {.cc = N | C, .cycles = 6}, {{0x2000, 0x00}}, {{0x2000, 0xFF}}},
    {"neg_dir", {0x00, 0x05}, {.dp = 0x30}, {.cc = N | C, .cycles = 6}, {{0x3005, 0x01}}, {{0x3005, 0xFF}}},
    {"dec_dir_wrap", {0x0A, 0x05}, {.cc = C}, {.cc = N | C, .cycles = 6}, {{0x0005, 0x00}}, {{0x0005, 0xFF}}},
    // accumulator shifts and unary operations
    {"lsra_keeps_v", {0x44}, {.a = 0x01, .cc = V}, {.a = 0x00, .cc = Z | V | C, .cycles = 2}},
    {"rora_carry_in", {0x46}, {.a = 0x02, .cc = C}, {.a = 0x81, .cc = N, .cycles = 2}},
    {"asra", {0x47}, {.a = 0x81}, {.a = 0xC0, .cc = N | C, .cycles = 2}},
    {"rola_overflow", {0x49}, {.a = 0x40, .cc = C}, {.a = 0x81, .cc = N | V, .cycles = 2}},
    {"lslb", {0x58}, {.b = 0xC0}, {.b = 0x80, .cc = N | C, .cycles = 2}},
    {"deca_80", {0x4A}, {.a = 0x80, .cc = C}, {.a = 0x7F, .cc = V | C, .cycles = 2}},
    {"decb_00", {0x5A}, {.b = 0x00}, {.b = 0xFF, .cc = N, .cycles = 2}},
    {"inca_7f", {0x4C}, {.a = 0x7F}, {.a = 0x80, .cc = N | V, .cycles = 2}},
    {"incb_ff", {0x5C}, {.b = 0xFF}, {.b = 0x00, .cc = Z, .cycles = 2}},
    {"coma", {0x43}, {.a = 0x00, .cc = V}, {.a = 0xFF, .cc = N | C, .cycles = 2}},
    {"clra", {0x4F}, {.a = 0x12, .cc = N | V | C | H}, {.a = 0x00, .cc = H | Z, .cycles = 2}},
    {"tsta_keeps_c", {0x4D}, {.a = 0x80, .cc = V | C}, {.cc = N | C, .cycles = 2}},
    {"sex_negative", {0x1D}, {.a = 0x00, .b = 0x80, .cc = V}, {.a = 0xFF, .cc = N | V, .cycles = 2}},
    {"sex_zero", {0x1D}, {.a = 0x55, .b = 0x00, .cc = N | C}, {.a = 0x00, .cc = Z | C, .cycles = 2}},
    {"abx_unsigned", {0x3A}, {.b = 0xFF, .x = 0xFF80}, {.x = 0x007F, .cycles = 3}},
    // loads, stores, logic; immediate operands are read at their own address
    {"lda_imm_read", {0x86, 0x42}, {.cc = V | C}, {.a = 0x42, .cc = C, .cycles = 2}, {}, {},
     std::vector<Logged>{{Access::read_byte, ORIGIN + 1, 0x42}}},
    {"ldx_imm_read", {0x8E, 0x80, 0x01}, {}, {.x = 0x8001, .cc = N, .cycles = 3}, {}, {},
     std::vector<Logged>{{Access::read_word, ORIGIN + 1, 0x8001}}},
    {"ldy_imm", {0x10, 0x8E, 0x00, 0x00}, {.y = 5}, {.y = 0, .cc = Z, .cycles = 4}},
    {"lds_ext", {0x10, 0xFE, 0x20, 0x00}, {}, {.s = 0x1234, .cycles = 7}, {{0x2000, 0x12}, {0x2001, 0x34}}},
    {"ldd_dir", {0xDC, 0x10}, {.dp = 0x20}, {.a = 0xFF, .b = 0x00, .cc = N, .cycles = 5}, {{0x2010, 0xFF}}},
    {"sta_ext_no_read", {0xB7, 0x20, 0x00}, {.a = 0x00, .cc = N | V | C}, {.cc = Z | C, .cycles = 5}, {}, {{0x2000, 0x00}},
     std::vector<Logged>{{Access::write_byte, 0x2000, 0x00}}},
    {"stu_idx", {0xEF, 0x84}, {.x = 0x2000, .u = 0x8001}, {.cc = N, .cycles = 5}, {}, {{0x2000, 0x80}, {0x2001, 0x01}},
     std::vector<Logged>{{Access::write_word, 0x2000, 0x8001}}},
    {"sts_dir", {0x10, 0xDF, 0x10}, {.dp = 0x20, .s = 0x0000}, {.cc = Z, .cycles = 6}, {}, {{0x2010, 0}, {0x2011, 0}}},
    {"anda", {0x84, 0x0F}, {.a = 0xF3, .cc = V}, {.a = 0x03, .cc = 0, .cycles = 2}},
    {"bitb_keeps_b", {0xC5, 0x80}, {.b = 0x81}, {.cc = N, .cycles = 2}},
    {"eora_dir", {0x98, 0x00}, {.a = 0xFF}, {.a = 0x00, .cc = Z, .cycles = 4}, {{0x0000, 0xFF}}},
    {"orb_ext", {0xFA, 0x20, 0x00}, {.b = 0x01}, {.b = 0x81, .cc = N, .cycles = 5}, {{0x2000, 0x80}}},
    // condition code register and transfers
    {"andcc", {0x1C, 0xAF}, {.cc = 0xFF}, {.cc = 0xAF, .cycles = 3}},
    {"orcc", {0x1A, 0x50}, {.cc = 0x01}, {.cc = 0x51, .cycles = 3}},
    {"tfr_x_a_low_byte", {0x1F, 0x18}, {.x = 0xE7C3}, {.a = 0xC3, .cycles = 6}},
    {"tfr_a_x_zero_extend", {0x1F, 0x81}, {.a = 0x80, .x = 0x1234}, {.x = 0x0080, .cycles = 6}},
    {"tfr_a_cc", {0x1F, 0x8A}, {.a = 0xFF}, {.cc = 0xFF, .cycles = 6}},
    {"tfr_code6_reads_cc", {0x1F, 0x6A}, {.cc = Z | C}, {.cc = Z | C, .cycles = 6}},
    {"tfr_cc_b", {0x1F, 0xA9}, {.cc = E | N | C}, {.b = E | N | C, .cycles = 6}},
    {"tfr_d_dp_low_byte", {0x1F, 0x0B}, {.a = 0x12, .b = 0x34}, {.dp = 0x34, .cycles = 6}},
    {"tfr_pc_x", {0x1F, 0x51}, {}, {.x = ORIGIN + 2, .cycles = 6}},
    {"tfr_x_pc", {0x1F, 0x15}, {.x = 0x4000}, {.pc = 0x4000, .cycles = 6}},
    {"exg_a_b", {0x1E, 0x89}, {.a = 1, .b = 2}, {.a = 2, .b = 1, .cycles = 8}},
    {"exg_d_x", {0x1E, 0x01}, {.a = 0x12, .b = 0x34, .x = 0xABCD}, {.a = 0xAB, .b = 0xCD, .x = 0x1234, .cycles = 8}},
    {"exg_a_x_mixed", {0x1E, 0x81}, {.a = 0x55, .x = 0x1234}, {.a = 0x34, .x = 0x0055, .cycles = 8}},
    {"exg_cc_cc", {0x1E, 0xAA}, {.cc = H | V}, {.cc = H | V, .cycles = 8}},
    // effective addresses
    {"leax_post_increment", {0x30, 0x80}, {.x = 0x1234}, {.x = 0x1234, .cycles = 6}},
    {"leax_post_increment2", {0x30, 0x81}, {.x = 0x1234}, {.x = 0x1234, .cycles = 7}},
    {"leax_plus_one", {0x30, 0x01}, {.x = 0x1234}, {.x = 0x1235, .cycles = 5}},
    {"leax_zero_sets_z", {0x30, 0x1F}, {.x = 0x0001, .cc = C}, {.x = 0x0000, .cc = Z | C, .cycles = 5}},
    {"leay_d_y", {0x31, 0xAB}, {.a = 0x00, .b = 0x10, .y = 0x2000, .cc = Z}, {.y = 0x2010, .cc = 0, .cycles = 8}},
    {"leas_no_flags", {0x32, 0x7F}, {.s = 0x0000, .cc = 0}, {.s = 0xFFFF, .cc = 0, .cycles = 5}},
    {"leau_keeps_z", {0x33, 0xC4}, {.u = 0x1000, .cc = Z}, {.u = 0x1000, .cc = Z, .cycles = 4}},
    // branches
    {"bra_wraps", {0x20, 0xFC}, {}, {.pc = 0xFFFF, .cycles = 3}, {}, {}, {}, 0x0001},
    {"beq_not_taken", {0x27, 0x10}, {}, {.cycles = 3}},
    {"bhi_taken", {0x22, 0x10}, {}, {.pc = ORIGIN + 0x12, .cycles = 3}},
    {"bls_taken_z", {0x23, 0x10}, {.cc = Z}, {.pc = ORIGIN + 0x12, .cycles = 3}},
    {"bge_taken_nv", {0x2C, 0x10}, {.cc = N | V}, {.pc = ORIGIN + 0x12, .cycles = 3}},
    {"blt_taken", {0x2D, 0x10}, {.cc = N}, {.pc = ORIGIN + 0x12, .cycles = 3}},
    {"bgt_not_taken_z", {0x2E, 0x10}, {.cc = Z}, {.cycles = 3}},
    {"ble_taken", {0x2F, 0x10}, {.cc = V}, {.pc = ORIGIN + 0x12, .cycles = 3}},
    {"bvs_taken", {0x29, 0x10}, {.cc = V}, {.pc = ORIGIN + 0x12, .cycles = 3}},
    {"bmi_not_taken", {0x2B, 0x10}, {}, {.cycles = 3}},
    {"lbeq_taken", {0x10, 0x27, 0x00, 0x10}, {.cc = Z}, {.pc = ORIGIN + 0x14, .cycles = 6}},
    {"lbeq_not_taken", {0x10, 0x27, 0x00, 0x10}, {}, {.cycles = 5}},
    {"lbrn", {0x10, 0x21, 0x00, 0x10}, {.cc = Z}, {.cycles = 5}},
    {"lbcs_backwards", {0x10, 0x25, 0xFF, 0xFC}, {.cc = C}, {.pc = ORIGIN, .cycles = 6}},
    {"lbra", {0x16, 0x80, 0x00}, {}, {.pc = (ORIGIN + 3 + 0x8000) & 0xFFFF, .cycles = 5}},
    {"bsr", {0x8D, 0x10}, {}, {.s = 0x7FFE, .pc = ORIGIN + 0x12, .cycles = 7}, {}, {{0x7FFE, 0x10}, {0x7FFF, 0x02}}},
    {"lbsr", {0x17, 0x00, 0x10}, {}, {.s = 0x7FFE, .pc = ORIGIN + 0x13, .cycles = 9}, {}, {{0x7FFE, 0x10}, {0x7FFF, 0x03}}},
    {"jsr_ext", {0xBD, 0x20, 0x00}, {}, {.s = 0x7FFE, .pc = 0x2000, .cycles = 8}, {}, {{0x7FFE, 0x10}, {0x7FFF, 0x03}},
     std::vector<Logged>{{Access::write_word, 0x7FFE, ORIGIN + 3}}},
    {"jsr_indirect", {0xAD, 0x9F, 0xFF, 0xFE}, {}, {.s = 0x7FFE, .pc = ORIGIN, .cycles = 12}, {}, {{0x7FFE, 0x10}, {0x7FFF, 0x04}}},
    {"jmp_dir", {0x0E, 0x34}, {.dp = 0x12}, {.pc = 0x1234, .cycles = 3}, {}, {}, std::vector<Logged>{}},
    {"jmp_idx", {0x6E, 0x84}, {.x = 0x4000}, {.pc = 0x4000, .cycles = 3}},
    {"rts", {0x39}, {.s = 0x7FFE}, {.s = 0x8000, .pc = 0x2345, .cycles = 5}, {{0x7FFE, 0x23}, {0x7FFF, 0x45}}},
    // stacking
    {"pshs_all", {0x34, 0xFF}, {.a = 1, .b = 2, .dp = 3, .x = 0x0405, .y = 0x0607, .u = 0x0809, .cc = N},
     {.s = 0x8000 - 12, .cycles = 17}, {},
     {{0x7FF4, N}, {0x7FF5, 1}, {0x7FF6, 2}, {0x7FF7, 3}, {0x7FF8, 4}, {0x7FF9, 5}, {0x7FFA, 6}, {0x7FFB, 7},
      {0x7FFC, 8}, {0x7FFD, 9}, {0x7FFE, 0x10}, {0x7FFF, 0x02}}},
    {"pshu_pushes_s", {0x36, 0x40}, {.u = 0x7000, .s = 0x1234}, {.u = 0x6FFE, .cycles = 7}, {}, {{0x6FFE, 0x12}, {0x6FFF, 0x34}}},
    {"puls_x_then_pc", {0x35, 0x90}, {.s = 0x7FFC}, {.x = 0x1111, .s = 0x8000, .pc = 0x2222, .cycles = 9},
     {{0x7FFC, 0x11}, {0x7FFD, 0x11}, {0x7FFE, 0x22}, {0x7FFF, 0x22}}, {},
     std::vector<Logged>{{Access::read_word, 0x7FFC, 0x1111}, {Access::read_word, 0x7FFE, 0x2222}}},
    {"pulu_cc_a_s", {0x37, 0x43}, {.u = 0x6000}, {.a = 0x44, .u = 0x6004, .s = 0x5566, .cc = 0xFF, .cycles = 9},
     {{0x6000, 0xFF}, {0x6001, 0x44}, {0x6002, 0x55}, {0x6003, 0x66}}},
    {"pshs_none", {0x34, 0x00}, {}, {.cycles = 5}},
    {"rti_short", {0x3B}, {.s = 0x7FFD}, {.s = 0x8000, .cc = N, .pc = 0x2233, .cycles = 6},
     {{0x7FFD, N}, {0x7FFE, 0x22}, {0x7FFF, 0x33}}},
    {"rti_full", {0x3B}, {.s = 0x7FF4},
     {.a = 1, .b = 2, .dp = 3, .x = 0x0405, .y = 0x0607, .u = 0x0809, .s = 0x8000, .cc = E | C, .pc = 0x0A0B, .cycles = 15},
     {{0x7FF4, E | C}, {0x7FF5, 1}, {0x7FF6, 2}, {0x7FF7, 3}, {0x7FF8, 4}, {0x7FF9, 5}, {0x7FFA, 6}, {0x7FFB, 7},
      {0x7FFC, 8}, {0x7FFD, 9}, {0x7FFE, 0x0A}, {0x7FFF, 0x0B}}},
    {"swi", {0x3F}, {.cc = N}, {.s = 0x8000 - 12, .cc = E | F | I | N, .pc = 0x5000, .cycles = 19},
     {{0xFFFA, 0x50}, {0xFFFB, 0x00}}, {{0x7FF4, E | N}, {0x7FFE, 0x10}, {0x7FFF, 0x01}}},
    {"swi2_keeps_masks", {0x10, 0x3F}, {}, {.s = 0x8000 - 12, .cc = E, .pc = 0x5100, .cycles = 20},
     {{0xFFF4, 0x51}, {0xFFF5, 0x00}}, {{0x7FF4, E}, {0x7FFE, 0x10}, {0x7FFF, 0x02}}},
    {"swi3", {0x11, 0x3F}, {}, {.s = 0x8000 - 12, .cc = E, .pc = 0x5200, .cycles = 20},
     {{0xFFF2, 0x52}, {0xFFF3, 0x00}}, {{0x7FF4, E}, {0x7FFE, 0x10}, {0x7FFF, 0x02}}},
    // Undocumented page-1 opcodes. NEG aliases:
    {"x01_neg_dir", {0x01, 0x05}, {.dp = 0x30}, {.cc = N | C, .cycles = 6}, {{0x3005, 0x01}}, {{0x3005, 0xFF}},
     std::vector<Logged>{{Access::read_byte, 0x3005, 0x01}, {Access::write_byte, 0x3005, 0xFF}}},
    {"x41_nega_80", {0x41}, {.a = 0x80}, {.a = 0x80, .cc = N | V | C, .cycles = 2}},
    {"x51_negb_0", {0x51}, {.b = 0x00, .cc = C}, {.b = 0x00, .cc = Z, .cycles = 2}},
    {"x61_neg_idx", {0x61, 0x84}, {.x = 0x2000}, {.cc = N | C, .cycles = 6}, {{0x2000, 0x02}}, {{0x2000, 0xFE}}},
    {"x71_neg_ext", {0x71, 0x20, 0x00}, {}, {.cc = N | C, .cycles = 7}, {{0x2000, 0x7F}}, {{0x2000, 0x81}}},
    // LSR aliases (V kept):
    {"x05_lsr_dir", {0x05, 0x10}, {.dp = 0x20, .cc = V}, {.cc = V | C, .cycles = 6}, {{0x2010, 0x03}}, {{0x2010, 0x01}}},
    {"x45_lsra", {0x45}, {.a = 0x01, .cc = N}, {.a = 0x00, .cc = Z | C, .cycles = 2}},
    {"x55_lsrb", {0x55}, {.b = 0x80}, {.b = 0x40, .cc = 0, .cycles = 2}},
    {"x65_lsr_idx", {0x65, 0x84}, {.x = 0x2000}, {.cc = C, .cycles = 6}, {{0x2000, 0x81}}, {{0x2000, 0x40}}},
    {"x75_lsr_ext", {0x75, 0x20, 0x00}, {}, {.cc = 0, .cycles = 7}, {{0x2000, 0x02}}, {{0x2000, 0x01}}},
    // NEG when C is clear, COM when it is set:
    {"x42_neg_when_c_clear", {0x42}, {.a = 0x01}, {.a = 0xFF, .cc = N | C, .cycles = 2}},
    {"x42_com_when_c_set", {0x42}, {.a = 0x01, .cc = C}, {.a = 0xFE, .cc = N | C, .cycles = 2}},
    {"x52_com_clears_v", {0x52}, {.b = 0xFF, .cc = V | C}, {.b = 0x00, .cc = Z | C, .cycles = 2}},
    {"x62_neg_80", {0x62, 0x84}, {.x = 0x2000}, {.cc = N | V | C, .cycles = 6}, {{0x2000, 0x80}}, {{0x2000, 0x80}}},
    {"x72_com_ext", {0x72, 0x20, 0x00}, {.cc = C}, {.cc = N | C, .cycles = 7}, {{0x2000, 0x0F}}, {{0x2000, 0xF0}}},
    // DEC writing C as the borrow of subtracting 1 (H untouched):
    {"x0b_xdec_zero_borrows", {0x0B, 0x10}, {.dp = 0x20}, {.cc = N | C, .cycles = 6}, {{0x2010, 0x00}}, {{0x2010, 0xFF}}},
    {"x4b_xdeca_clears_c", {0x4B}, {.a = 0x01, .cc = C}, {.a = 0x00, .cc = Z, .cycles = 2}},
    {"x5b_xdecb_overflow", {0x5B}, {.b = 0x80}, {.b = 0x7F, .cc = V, .cycles = 2}},
    {"x6b_xdec_keeps_h", {0x6B, 0x84}, {.x = 0x2000, .cc = H | C}, {.cc = H, .cycles = 6}, {{0x2000, 0x10}}, {{0x2000, 0x0F}}},
    {"x7b_xdec_ext", {0x7B, 0x20, 0x00}, {}, {.cc = N | C, .cycles = 7}, {{0x2000, 0x00}}, {{0x2000, 0xFF}}},
    // CLRA and CLRB that keep C:
    {"x4e_clra_keeps_c", {0x4E}, {.a = 0x55, .cc = N | V | C}, {.a = 0x00, .cc = Z | C, .cycles = 2}},
    {"x5e_clrb", {0x5E}, {.b = 0x80, .cc = N}, {.b = 0x00, .cc = Z, .cycles = 2}},
    {"x1b_nop", {0x1B}, {.cc = N | C}, {.cycles = 2}},
    {"x38_andcc_slow", {0x38, 0xFE}, {.cc = F | I | C}, {.cc = F | I, .cycles = 4}},
    // CC = t OR ((t >> 2) AND 2), t = (CC AND next byte) << 1; the byte stays.
    {"x18_z_moves_to_n_and_v", {0x18, 0xFF}, {.cc = Z}, {.cc = N | V, .pc = ORIGIN + 1, .cycles = 3}},
    {"x18_masked", {0x18, 0x0F}, {.cc = 0xFF}, {.cc = I | N | Z | V, .pc = ORIGIN + 1, .cycles = 3}},
    {"x18_shifts_out_e", {0x18, 0xF0}, {.cc = E | F}, {.cc = E, .pc = ORIGIN + 1, .cycles = 3}},
    // The whole state stacked with CC as it was, I and F set, reset vector:
    {"x3e_reset", {0x3E}, {.a = 1, .b = 2, .dp = 3, .x = 0x0405, .y = 0x0607, .cc = N},
     {.s = 0x8000 - 12, .cc = F | I | N, .pc = 0x5000, .cycles = 19},
     {{0xFFFE, 0x50}, {0xFFFF, 0x00}},
     {{0x7FF4, N}, {0x7FF5, 1}, {0x7FF6, 2}, {0x7FF7, 3}, {0x7FF8, 4}, {0x7FF9, 5}, {0x7FFA, 6}, {0x7FFB, 7},
      {0x7FFC, 0x70}, {0x7FFD, 0x00}, {0x7FFE, 0x10}, {0x7FFF, 0x01}}},
    // Immediate store forms: N = 1, Z = 0, V = 0, C kept.
    {"x87_reads_byte_stores_nothing", {0x87, 0x55}, {.a = 0x11, .cc = Z | V | C}, {.cc = N | C, .cycles = 2}, {}, {},
     std::vector<Logged>{{Access::read_byte, 0x1001, 0x55}}},
    {"xc7", {0xC7, 0x00}, {.b = 0x00, .cc = V}, {.cc = N, .cycles = 2}},
    {"x8f_stores_x_low_over_last_byte", {0x8F, 0x12, 0x34}, {.x = 0xABCD, .cc = Z | V | C}, {.cc = N | C, .cycles = 3}, {},
     {{0x1002, 0xCD}}, std::vector<Logged>{{Access::read_byte, 0x1001, 0x12}, {Access::write_byte, 0x1002, 0xCD}}},
    {"xcf_stores_u_low", {0xCF, 0x00, 0x00}, {.u = 0x7055}, {.cc = N, .cycles = 3}, {}, {{0x1002, 0x55}}},
    // Page 2 and 3 entries of their own.
    {"p2_20_lbra", {0x10, 0x20, 0x01, 0x00}, {}, {.pc = ORIGIN + 4 + 0x100, .cycles = 6}},
    {"p2_8d_long_bsr", {0x10, 0x8D, 0x00, 0x10}, {}, {.s = 0x7FFE, .pc = ORIGIN + 4 + 0x10, .cycles = 10}, {},
     {{0x7FFE, 0x10}, {0x7FFF, 0x04}}},
    {"p3_8d_long_bsr", {0x11, 0x8D, 0xFF, 0xFC}, {}, {.s = 0x7FFE, .pc = ORIGIN, .cycles = 10}},
    {"p2_c3_addd_flags_only", {0x10, 0xC3, 0x00, 0x01}, {.a = 0xFF, .b = 0xFF}, {.cc = Z | C, .cycles = 5}},
    {"p2_d3_addd_flags_only", {0x10, 0xD3, 0x10}, {.a = 0x7F, .b = 0xFF, .dp = 0x20}, {.cc = N | V, .cycles = 7},
     {{0x2010, 0x00}, {0x2011, 0x01}}},
    {"p2_e3_addd_flags_only", {0x10, 0xE3, 0x84}, {.a = 0x80, .x = 0x2000}, {.cc = Z | V | C, .cycles = 7},
     {{0x2000, 0x80}, {0x2001, 0x00}}},
    {"p2_f3_addd_flags_only", {0x10, 0xF3, 0x20, 0x00}, {.a = 0x12, .b = 0x34, .cc = N | Z}, {.cc = 0, .cycles = 8},
     {{0x2000, 0x00}, {0x2001, 0x01}}},
    {"p3_c3_ff00_or_u_low", {0x11, 0xC3, 0x00, 0x10}, {.u = 0x12F0}, {.cc = Z | C, .cycles = 5}},
    {"p3_f3_ff00_or_u_low", {0x11, 0xF3, 0x20, 0x00}, {.u = 0x0001}, {.cc = C, .cycles = 8}, {{0x2000, 0x7F}, {0x2001, 0x00}}},
    {"p2_3e_swi2_vector", {0x10, 0x3E}, {.cc = N}, {.s = 0x8000 - 12, .cc = N, .pc = 0x5100, .cycles = 20},
     {{0xFFF4, 0x51}, {0xFFF5, 0x00}}, {{0x7FF4, N}, {0x7FFE, 0x10}, {0x7FFF, 0x02}}},
    {"p3_3e_firq_vector", {0x11, 0x3E}, {.cc = I}, {.s = 0x8000 - 12, .cc = I, .pc = 0x5200, .cycles = 20},
     {{0xFFF6, 0x52}, {0xFFF7, 0x00}}, {{0x7FF4, I}, {0x7FFE, 0x10}, {0x7FFF, 0x02}}},
    {"p2_8f_stores_y_low", {0x10, 0x8F, 0x00, 0x00}, {.y = 0x1234}, {.cc = N, .cycles = 4}, {}, {{0x1003, 0x34}}},
    {"p2_cf_stores_s_low", {0x10, 0xCF, 0x00, 0x00}, {.s = 0x80AA}, {.cc = N, .cycles = 4}, {}, {{0x1003, 0xAA}}},
    // Page-1 twins, one cycle longer.
    {"prefix_then_lda", {0x10, 0x86, 0x42}, {}, {.a = 0x42, .cycles = 3}, {}, {},
     std::vector<Logged>{{Access::read_byte, 0x1002, 0x42}}},
    {"p3_lda_imm", {0x11, 0x86, 0x80}, {}, {.a = 0x80, .cc = N, .cycles = 3}},
    {"p3_8f_stores_x_low", {0x11, 0x8F, 0x00, 0x00}, {.x = 0x2277}, {.cc = N, .cycles = 4}, {}, {{0x1003, 0x77}}},
    {"p2_neg_alias", {0x10, 0x01, 0x05}, {.dp = 0x30}, {.cc = N | C, .cycles = 7}, {{0x3005, 0x01}}, {{0x3005, 0xFF}}},
    {"p2_xdeca", {0x10, 0x4B}, {.a = 0x00}, {.a = 0xFF, .cc = N | C, .cycles = 3}},
    {"p2_nop", {0x10, 0x12}, {}, {.cycles = 3}},
    {"p3_bra_short_offset", {0x11, 0x20, 0x10}, {}, {.pc = ORIGIN + 3 + 0x10, .cycles = 4}},
    {"p2_jmp_idx", {0x10, 0x6E, 0x84}, {.x = 0x3000}, {.pc = 0x3000, .cycles = 4}},
    {"p3_pshs", {0x11, 0x34, 0x06}, {.a = 1, .b = 2}, {.s = 0x7FFE, .cycles = 8}, {}, {{0x7FFE, 1}, {0x7FFF, 2}}},
    // Extra prefixes: skipped one cycle each, the first picks the page.
    {"double_prefix", {0x10, 0x10, 0x8E, 0x12, 0x34}, {}, {.y = 0x1234, .cycles = 5}},
    {"mixed_prefixes_first_picks_page", {0x10, 0x11, 0x11, 0x8E, 0x12, 0x34}, {}, {.y = 0x1234, .cycles = 6}},
    {"prefix_run_longer_than_buffer", {0x11, 0x10, 0x10, 0x10, 0x8C, 0x12, 0x34}, {}, {.cc = V, .cycles = 8}},
};

// Empty because the harness holds the state. A new fixture object per case resets nothing, so the
// test body must call start itself.
class Instruction : public ::testing::TestWithParam<InstructionCase> {};

// The same steps serve each row, with no branch on the kind of instruction; only the log check
// depends on the row. Covering another instruction therefore takes a row and no code.
TEST_P(Instruction, Executes)
{
    const InstructionCase &c = GetParam();
    cpu6809_regs in = base_regs();
    // The registers compared later are overwritten from Setup, so an unnamed one has Setup's
    // default and not the value from base_regs.
    in.a = c.in.a, in.b = c.in.b, in.dp = c.in.dp, in.x = c.in.x, in.y = c.in.y;
    in.u = c.in.u, in.s = c.in.s, in.cc = c.in.cc, in.pc = c.at;
    // The writes below go on top of memory as this call leaves it. ldd_dir lists only 0x2010 and
    // expects B = 0 from 0x2011, so that byte has to be 0 by then.
    start(in);
    // Writes the array directly and not through the core. The address isn't masked, so rows must
    // stay within 0 to 0xFFFF.
    for (auto [address, value] : c.memory) bus.memory[address] = static_cast<uint8_t>(value);
    int address = c.at;
    // Written after the row's memory, so code wins where both name an address. The mask applies to
    // the value before the increment and wraps a program that runs past 0xFFFF to 0x0000.
    for (int b : c.code) bus.memory[address++ & 0xFFFF] = static_cast<uint8_t>(b);
    // Removes anything logged during setup, so that the log compared later holds the accesses of
    // the step alone.
    bus.log.clear();

    // The returned count covers the whole step, including one cycle for each extra prefix:
    // double_prefix takes 4 + 1 = 5.
    const unsigned cycles = cpu6809_step(c.steps);
    const cpu6809_regs out = regs_now();
    // Turns the -1 marker into the start value: with .a = 0x42 the check wants 0x42, with a left
    // out it wants in.a. The start value has to come from in, since out already holds the result.
    auto expect = [](int want, int before) { return want < 0 ? before : want; };
    // In exg_a_x_mixed an 8-bit register is paired with a 16-bit one and takes its low byte, so A
    // becomes 0x34 from X = 0x1234.
    EXPECT_EQ(out.a, expect(c.out.a, in.a));
    EXPECT_EQ(out.b, expect(c.out.b, in.b));
    EXPECT_EQ(out.dp, expect(c.out.dp, in.dp));
    // abx_unsigned adds B without sign: 0xFF80 + 0x00FF = 0x1007F, kept as 0x007F. Sign extension
    // would give 0xFF7F.
    EXPECT_EQ(out.x, expect(c.out.x, in.x));
    EXPECT_EQ(out.y, expect(c.out.y, in.y));
    // pshu_pushes_s stores S, 0x1234, at 0x6FFE and so lowers U from 0x7000 by 2.
    EXPECT_EQ(out.u, expect(c.out.u, in.u));
    // The change follows from the bytes moved: pshs_all pushes four single bytes and four words, 4
    // + 8 = 12, and leaves S at 0x7FF4.
    EXPECT_EQ(out.s, expect(c.out.s, in.s));
    // Compared as a whole byte, so a row also proves flags that the instruction must leave alone:
    // clra starts with H set and expects H | Z, which is 0x20 + 0x04 = 0x24.
    EXPECT_EQ(out.cc, expect(c.out.cc, in.cc));
    // Code that doesn't jump ends at its start plus its size, masked because the program counter
    // wraps at 16 bits. beq_not_taken ends at ORIGIN + 2, while bhi_taken adds its offset to that:
    // 2 + 0x10 = 0x12.
    EXPECT_EQ(out.pc, expect(c.out.pc, (c.at + static_cast<int>(c.code.size())) & 0xFFFF));
    // A long conditional branch costs one more when taken: lbeq_taken wants 6 and lbeq_not_taken
    // 5.
    EXPECT_EQ(cycles, c.out.cycles);
    // The core's own counter must agree with the returned value, which needs a counter that starts
    // from 0 in each case.
    EXPECT_EQ(out.cycles, c.out.cycles);
    // Reads the array directly, which adds nothing to the log compared next. The address in the
    // message is decimal, so 0x2000 shows as 8192.
    for (auto [stored_at, value] : c.stored) EXPECT_EQ(bus.memory[stored_at], value) << "at " << stored_at;
    // Tests whether a log is present, not whether it has entries; an empty one still has to be
    // compared.
    if (c.log) {
        // Order and number of accesses count: inc_ext_ff wants the read of 0xFF at 0x2000 before
        // the write of 0x00 to it, and an additional access fails the case.
        EXPECT_EQ(bus.log, *c.log);
    }
}

// The generator puts the row's name into the test name, so one row can be selected, as in
// Cpu6809/Instruction.Executes/nega_80, and moving rows doesn't rename tests.
INSTANTIATE_TEST_SUITE_P(Cpu6809, Instruction, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
