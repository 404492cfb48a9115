// ROM patches and the trap dispatcher, with the keyboard and light-pen traps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine_fixture.h"
#include "traps.h"

namespace {

using machine_test::machine_fixture;

// Calls the trap dispatcher directly with hand-built registers, then runs patched ROM code on the
// emulated 6809 to see the same handler at work. A patch puts byte 0x02 in the ROM. The dispatcher
// picks its handler by the pc just past that byte, edits the registers in place and returns the
// opcode to run instead. The direct tests need no machine, while the fixture tests must call
// start() first, since they look at or run the ROM image.
constexpr int FLAG_C = 0x01, FLAG_N = 0x08;

// X and Y start non-zero, so a handler that clears them, or one that wrongly touches them, shows
// up in the result.
cpu6809_regs regs_at(int pc, int cc = 0, int b = 0) {
    cpu6809_regs r{};
    r.pc = pc;
    r.cc = cc;
    r.b = b;
    r.x = 0x1234;
    r.y = 0x5678;
    return r;
}

TEST(traps, unknown_address_changes_nothing) {
    // Several of these are near misses: the patch at 0xF1F2 is handled with pc 0xF1F3, so 0xF1F2
    // itself must not match. The answer is then 0x12, the 6809's NOP.
    for (int pc : {0x0000, 0xE12E, 0xE130, 0xF07C, 0xF1F2, 0xFBD5, 0xFFFF}) {
        SCOPED_TRACE(pc);
        cpu6809_regs r = regs_at(pc, 0xFF, 0x37);
        const cpu6809_regs before = r;
        EXPECT_EQ(to7_trap(&r), 0x12);
        EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
    }
}

TEST(traps, shifted_character_correction) {
    // N on entry asks for the correction, and N cleared on exit says the code was in the table.
    // 0x2E maps to itself yet still clears N, whereas 0x29 and 0x3D lie just outside the range and
    // keep it.
    const struct {
        int cc, b;
        int b_after, n_after;
    } cases[] = {
        {FLAG_N, 0x25, 0x29, 0}, {FLAG_N, 0x2A, 0x24, 0}, {FLAG_N, 0x2B, 0x3D, 0},
        {FLAG_N, 0x2C, 0x3F, 0}, {FLAG_N, 0x2D, 0x29, 0}, {FLAG_N, 0x2E, 0x2E, 0},
        {FLAG_N, 0x2F, 0x2F, 0}, {FLAG_N, 0x30, 0x40, 0}, {FLAG_N, 0x31, 0x26, 0},
        {FLAG_N, 0x32, 0x23, 0}, {FLAG_N, 0x33, 0x22, 0}, {FLAG_N, 0x34, 0x27, 0},
        {FLAG_N, 0x35, 0x28, 0}, {FLAG_N, 0x36, 0x2D, 0}, {FLAG_N, 0x37, 0x20, 0},
        {FLAG_N, 0x38, 0x21, 0}, {FLAG_N, 0x39, 0x5E, 0}, {FLAG_N, 0x3A, 0x2F, 0},
        {FLAG_N, 0x3B, 0x2E, 0}, {FLAG_N, 0x3C, 0x3E, 0}, {FLAG_N, 0x29, 0x29, FLAG_N},
        {FLAG_N, 0x3D, 0x3D, FLAG_N}, {FLAG_N, 0x41, 0x41, FLAG_N}, {0, 0x37, 0x37, 0},
        {FLAG_N | FLAG_C, 0x30, 0x40, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.b);
        cpu6809_regs r = regs_at(0xF1F3, c.cc, c.b);
        EXPECT_EQ(to7_trap(&r), 0x2A);   // the replaced BPL runs next
        EXPECT_EQ(r.b, c.b_after);
        EXPECT_EQ(r.cc & FLAG_N, c.n_after);
        // The other flags must survive; the last case enters with carry set to prove it.
        EXPECT_EQ(r.cc & ~FLAG_N, c.cc & ~FLAG_N);
    }
}

TEST(traps, light_pen_answers_origin) {
    cpu6809_regs r = regs_at(0xFBD4, 0xFF);
    EXPECT_EQ(to7_trap(&r), 0x12);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    // From 0xFF only bit 0, the carry, is cleared.
    EXPECT_EQ(r.cc, 0xFE);
}

class patches : public machine_fixture {};

TEST_F(patches, rom_image_is_patched_at_set_up) {
    ASSERT_EQ(start(), 1);
    const struct {
        int address;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0xE12E, {0x02, 0x39}}, {0xE17D, {0x02, 0x39}}, {0xE202, {0x02, 0x39}},
        {0xE23F, {0x02, 0x39}}, {0xE30C, {0x02, 0x39}}, {0xE347, {0x02, 0x20, 0x21}},
        {0xF07C, {0x02, 0x39}}, {0xF1F2, {0x02, 0xFF}}, {0xFBD3, {0x02, 0x39}},
        {0xFD17, {0x25, 0xFF, 0x3A}}, {0xFD25, {0x3C}}, {0xFD2D, {0x3B}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        // Bank 0 is mapped from 0xE000, so 0xF1F2 is read at offset 0x11F2.
        const uint8_t *rom = to7_mem_config.rom_bank[0] + (c.address - 0xE000);
        EXPECT_EQ(std::vector<uint8_t>(rom, rom + c.bytes.size()), c.bytes);
    }
}

}  // namespace

namespace {

class shift_program : public machine_fixture {};

// The ROM branches on N right after the shifted-character trap: the BPL
// that the trap byte replaced runs with its own operand byte.
// roms/shift_branch.asm loads the key from its operand byte at 0xF805 and
// leaves the character at 0x7000 and the path taken at 0x7001.
TEST_F(shift_program, replaced_branch_follows_the_correction) {
    // The image has to be chosen before start(), which sets the machine up with it.
    rom = machine_test::rom_image::load("shift_branch");
    ASSERT_EQ(start(), 1);
    // Path 2 means the BPL was taken because the trap cleared N: 0x37 becomes 0x20 and branches.
    // 0x41 and 0x29 are left alone, N stays set and the path is 1.
    const struct {
        uint8_t key, character, path;
    } cases[] = {{0x37, 0x20, 2}, {0x25, 0x29, 2}, {0x3C, 0x3E, 2}, {0x41, 0x41, 1}, {0x2A - 1, 0x29, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        to7_mem_config.rom_bank[0][0xF805 - 0xE000] = c.key;
        // No case expects 0 in either cell, so a program that fails to reach its stores can't pass
        // on the previous case's results.
        to7_poke(0x7000, 0);
        to7_poke(0x7001, 0);
        to7_cold_reset();
        run_frames(1);
        EXPECT_EQ(to7_peek(0x7000), c.character);
        EXPECT_EQ(to7_peek(0x7001), c.path);
    }
}

}  // namespace
