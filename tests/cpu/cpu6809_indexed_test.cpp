// Indexed addressing: every postbyte form through LDA, checking the address
// loaded, the index register change and the extra cycles; and the agreement
// of the disassembler's lengths with the core's.
#include "cpu_harness.h"
#include "cpu6809_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cpu_test;

namespace {

constexpr int LDA_INDEXED_CYCLES = 4;

struct IndexedCase {
    const char *name;
    std::vector<int> operand;   // postbyte and offset bytes
    int address;                // of the byte loaded
    int pointer = -1;           // indirect forms: where the address was read
    int extra = 0;              // cycles beyond the base count
    int x_after = 0x2000;
    int s_after = 0x5000;
};

// X = 0x2000, Y = 0x3000, U = 0x4000, S = 0x5000, A = 0x80, B = 0x10.
const IndexedCase cases[] = {
    {"5bit_positive", {0x05}, 0x2005, -1, 1},
    {"5bit_minus_one", {0x1F}, 0x1FFF, -1, 1},
    {"5bit_minus_16_y", {0x30}, 0x2FF0, -1, 1},
    {"5bit_zero_u", {0x40}, 0x4000, -1, 1},
    {"post_increment", {0x80}, 0x2000, -1, 2, 0x2001},
    {"post_increment2", {0x81}, 0x2000, -1, 3, 0x2002},
    {"pre_decrement", {0x82}, 0x1FFF, -1, 2, 0x1FFF},
    {"pre_decrement2", {0x83}, 0x1FFE, -1, 3, 0x1FFE},
    {"no_offset", {0x84}, 0x2000, -1, 0},
    {"b_offset", {0x85}, 0x2010, -1, 1},
    {"a_offset_signed", {0x86}, 0x1F80, -1, 1},
    {"undefined_7", {0x87}, 0x0000, -1, 0},
    {"offset8_negative", {0x88, 0xF0}, 0x1FF0, -1, 1},
    {"offset16", {0x89, 0x12, 0x34}, 0x3234, -1, 4},
    {"undefined_a", {0x8A}, 0x0000, -1, 0},
    {"d_offset", {0x8B}, 0xA010, -1, 4},
    {"pcr8", {0x8C, 0x10}, ORIGIN + 3 + 0x10, -1, 1},
    {"pcr16", {0x8D, 0x01, 0x00}, ORIGIN + 4 + 0x100, -1, 5},
    {"pcr8_any_register_bits", {0xEC, 0xFE}, ORIGIN + 3 - 2, -1, 1},
    {"undefined_e", {0x8E}, 0x0000, -1, 0},
    {"extended_address", {0x8F, 0x12, 0x34}, 0x1234, -1, 2},
    {"stack_post_increment", {0xE0}, 0x5000, -1, 2, 0x2000, 0x5001},
    {"stack_offset16_wraps", {0xE9, 0xC0, 0x00}, 0x1000, -1, 4},
    {"indirect_post_increment", {0x90}, -1, 0x2000, 5, 0x2001},
    {"indirect_post_increment2", {0x91}, -1, 0x2000, 6, 0x2002},
    {"indirect_pre_decrement2", {0x93}, -1, 0x1FFE, 6, 0x1FFE},
    {"indirect_no_offset", {0x94}, -1, 0x2000, 3},
    {"indirect_b", {0x95}, -1, 0x2010, 4},
    {"indirect_undefined_loads_word_at_0", {0x97}, -1, 0x0000, 3},
    {"indirect_offset8", {0x98, 0x01}, -1, 0x2001, 4},
    {"indirect_offset16", {0x99, 0x01, 0x00}, -1, 0x2100, 7},
    {"indirect_d", {0x9B}, -1, 0xA010, 7},
    {"indirect_pcr8", {0x9C, 0x00}, -1, ORIGIN + 3, 4},
    {"indirect_pcr16", {0x9D, 0x00, 0x00}, -1, ORIGIN + 4, 8},
    {"indirect_extended", {0x9F, 0x20, 0x00}, -1, 0x2000, 5},
};

std::string PrintToString(const IndexedCase &c) { return c.name; }

class Indexed : public ::testing::TestWithParam<IndexedCase> {};

TEST_P(Indexed, ResolvesAddressAndCycles)
{
    const IndexedCase &c = GetParam();
    cpu6809_regs in = base_regs();
    in.x = 0x2000, in.y = 0x3000, in.u = 0x4000, in.s = 0x5000, in.a = 0x80, in.b = 0x10;
    start(in);
    for (int a = 0; a < 0x10000; ++a) bus.memory[a] = static_cast<uint8_t>(a * 7 + (a >> 8));
    bus.memory[ORIGIN] = 0xA6;   // LDA indexed
    for (size_t i = 0; i < c.operand.size(); ++i) bus.memory[ORIGIN + 1 + i] = static_cast<uint8_t>(c.operand[i]);

    std::vector<Logged> log;
    int address = c.address;
    if (c.pointer >= 0) {
        address = bus.memory[c.pointer] << 8 | bus.memory[(c.pointer + 1) & 0xFFFF];
        log.push_back({Access::read_word, c.pointer, address});
    }
    log.push_back({Access::read_byte, address, bus.memory[address]});

    EXPECT_EQ(cpu6809_step(1), unsigned(LDA_INDEXED_CYCLES + c.extra));
    const cpu6809_regs out = regs_now();
    EXPECT_EQ(bus.log, log);
    EXPECT_EQ(out.a, bus.memory[address]);
    EXPECT_EQ(out.x, c.x_after);
    EXPECT_EQ(out.s, c.s_after);
    EXPECT_EQ(out.pc, ORIGIN + 1 + static_cast<int>(c.operand.size()));
}

INSTANTIATE_TEST_SUITE_P(Cpu6809, Indexed, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The entry's name: the maker's mnemonic or the undocumented one.
std::string name_of(int index)
{
    if (const char *undocumented = cpu6809_undocumented_mnemonic(index)) return undocumented;
    const std::string cell(cpu6809_mnemonic_table[index], 4);
    return cell.substr(0, cell.find(' '));
}

// Opcodes that leave PC elsewhere than after their own bytes, and the trap.
bool skipped(int index)
{
    for (const char *name : {"JMP", "JSR", "RTS", "RTI", "SWI", "SWI2", "SWI3", "RESET", "XSWI2", "XFIRQ", "HCF", "??"})
        if (name_of(index) == name) return true;
    return false;
}

// With zero operands (branch offsets 0, empty register lists) every other
// instruction, undocumented ones and prefixed twins included, ends where the
// disassembler says it does, for every indexed postbyte too.
TEST(Cpu6809Tables, DisassemblerLengthMatchesExecution)
{
    start(base_regs());
    const cpu6809_regs at_origin = regs_now();
    for (int index = 0; index < CPU6809_TABLE_SIZE; ++index) {
        if (cpu6809_mode_table[index] == CPU6809_PREFIX) continue;
        if (skipped(index)) continue;
        const bool indexed = cpu6809_mode_table[index] == CPU6809_INDEXED;
        for (int post = 0; post < (indexed ? 256 : 1); ++post) {
            cpu6809_set_regs(&at_origin, 0x7FF);
            uint8_t bytes[5] = {};
            int n = 0;
            if (index >= 256) bytes[n++] = static_cast<uint8_t>(0x0F + index / 256);
            bytes[n++] = static_cast<uint8_t>(index & 0xFF);
            bytes[n] = static_cast<uint8_t>(post);
            for (int i = 0; i < 5; ++i) bus.memory[ORIGIN + i] = bytes[i];
            char line[64];
            const int length = cpu6809_disassemble(line, bytes, ORIGIN, 2);
            cpu6809_step(1);
            // A processor waiting in CWAI or SYNC shows the instruction's own
            // address; the wait ends when the next case sets the registers.
            const bool waits = name_of(index) == "CWAI" || name_of(index) == "SYNC";
            ASSERT_EQ(regs_now().pc, waits ? ORIGIN : ORIGIN + length) << line;
        }
    }
}

} // namespace
