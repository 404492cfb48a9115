// Palette and the redraw of display memory stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "display.h"
#include "machine_fixture.h"
#include "memory.h"
#include "to7.h"

namespace {

using namespace machine_test;

struct rgb_case {
    int index, red, green, blue;
};

const rgb_case rgb_cases[] = {
    {0, 0, 0, 0}, {1, 255, 0, 0}, {4, 0, 0, 255}, {7, 255, 255, 255}, {8, 203, 203, 203},
    {9, 231, 147, 147}, {12, 147, 147, 231}, {14, 203, 251, 251}, {15, 239, 203, 0},
};

TEST(Palette, ComponentsAndDefault565) {
    to7_set_rgb_mapper(nullptr);
    to7_build_palette();
    for (const rgb_case &c : rgb_cases) {
        int r = -1, g = -1, b = -1;
        to7_palette_rgb(c.index, &r, &g, &b);
        EXPECT_EQ(r, c.red) << c.index;
        EXPECT_EQ(g, c.green) << c.index;
        EXPECT_EQ(b, c.blue) << c.index;
    }
    int r = -1, g = -1, b = -1;
    to7_palette_rgb(16, &r, &g, &b);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(to7_palette[7], 0xFFFF);
    EXPECT_EQ(to7_palette[1], 0xF800);
    EXPECT_EQ(to7_palette[15], ((239 >> 3) << 11) | ((203 >> 2) << 5));
}

// The palette and the pixels drawn from then on follow the mapping.
TEST(Palette, InstalledMapper) {
    // Colour 0x79: foreground 7, background 9; form 0xF0: four of each.
    const auto drawn = [] {
        to7_render_group(1, 0xF0, 0x79);
        return std::vector<uint16_t>(to7_frame_buffer + 8, to7_frame_buffer + 16);
    };
    to7_set_rgb_mapper([](int r, int g, int b) { return static_cast<uint16_t>(r + g + b); });
    to7_build_palette();
    EXPECT_EQ(to7_palette[9], 231 + 147 + 147);
    EXPECT_EQ(drawn(), (std::vector<uint16_t>{765, 765, 765, 765, 525, 525, 525, 525}));
    to7_set_rgb_mapper(nullptr);
    to7_build_palette();
    EXPECT_EQ(to7_palette[7], 0xFFFF);
    const uint16_t bg = to7_palette[9];
    EXPECT_EQ(drawn(), (std::vector<uint16_t>{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, bg, bg, bg, bg}));
}

// Palette index of pixel i (0 = leftmost) of a group.
struct render_case {
    int colour, form;
    int pixels[8];
};

const render_case render_cases[] = {
    {0xC7, 0xF0, {0, 0, 0, 0, 7, 7, 7, 7}},
    {0x00, 0xA5, {8, 8, 8, 8, 8, 8, 8, 8}},
    {0x38, 0x81, {15, 8, 8, 8, 8, 8, 8, 15}},      // foreground 7 from the second eight
    {0x79, 0x0F, {9, 9, 9, 9, 7, 7, 7, 7}},        // bit 6: foreground 7; background 1 + 8
    {0xB9, 0x01, {1, 1, 1, 1, 1, 1, 1, 15}},       // bit 7: background 1; foreground 7 + 8
};

class DisplayTest : public machine_fixture {
protected:
    void SetUp() override { ASSERT_EQ(start(), 1); }
    static uint16_t pixel(int x, int y) { return to7_frame_buffer[y * 320 + x]; }
    void expect_group(int n, const int (&pixels)[8]) {
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(pixel((n % 40) * 8 + i, n / 40), to7_palette[pixels[i]]) << "group " << n << " pixel " << i;
    }
};

TEST_F(DisplayTest, StoresRedrawTheirGroup) {
    // Each case through both halves: the form half at 0x4000 after reset,
    // then the colour half, each store redrawing with the other half's byte.
    int n = 41;
    for (const render_case &c : render_cases) {
        SCOPED_TRACE(c.colour);
        to7_write_byte(0xE7C2, 0xFF);
        to7_write_byte(0xE7C3, 0x01);
        to7_write_byte(0x4000 + n, c.form);
        to7_write_byte(0xE7C3, 0x00);
        to7_write_byte(0x4000 + n, c.colour);
        expect_group(n, c.pixels);
        n += 1237;
    }
}

TEST_F(DisplayTest, OnlyThePictureIsDrawn) {
    uint8_t *display = to7_mem_config.ram_bank[0];
    display[7999] = 0xC7;   // colour of the last group
    to7_write_byte(0x5F3F, 0xF0);   // form half
    const int last[8] = {0, 0, 0, 0, 7, 7, 7, 7};
    expect_group(7999, last);
    EXPECT_EQ(pixel(319, 199), to7_palette[7]);
    // Offsets 8000-8191 are stored but draw nothing.
    const std::vector<uint16_t> before(to7_frame_buffer, to7_frame_buffer + 320 * 200);
    for (int a = 0x5F40; a <= 0x5FFF; ++a) to7_write_byte(a, 0x55);
    EXPECT_EQ(display[8192 + 8000], 0x55);
    EXPECT_EQ(std::vector<uint16_t>(to7_frame_buffer, to7_frame_buffer + 320 * 200), before);
    // Host stores and switching halves do not redraw.
    to7_poke(0x4000, 0xFF);
    to7_write_byte(0xE7C2, 0xFF);
    to7_write_byte(0xE7C3, 0x00);
    EXPECT_EQ(std::vector<uint16_t>(to7_frame_buffer, to7_frame_buffer + 320 * 200), before);
}

// Pushes of twelve bytes into display memory, within one page, across the
// page boundary at 0x5000, from the start of the picture and past its end:
// every group whose byte changed is redrawn.
TEST_F(DisplayTest, PushesRedrawTheirGroups) {
    uint8_t *display = to7_mem_config.ram_bank[0];
    std::fill(display, display + 8000, 0xC7);   // colour half: black on white
    const auto redrawn_all = [&] {
        const std::vector<uint16_t> drawn(to7_frame_buffer, to7_frame_buffer + 320 * 200);
        for (int n = 0; n < TO7_GROUPS; ++n) to7_render_group(n, display[n + 8192], display[n]);
        return drawn == std::vector<uint16_t>(to7_frame_buffer, to7_frame_buffer + 320 * 200);
    };
    redrawn_all();
    // PSHU PC,S,Y,X,DP,B,A,CC; PSHS PC,U,Y,X,DP,B,A,CC, in base RAM.
    for (int i = 0; i < 4; ++i) to7_poke(0x6100 + i, std::array<uint8_t, 4>{0x36, 0xFF, 0x34, 0xFF}[i]);
    int value = 0x11;
    for (int top : {0x4123, 0x5006, 0x400C, 0x5F46}) {
        SCOPED_TRACE(top);
        for (int step = 0; step < 2; ++step) {
            cpu6809_regs r{};
            r.cc = 0x50, r.dp = value, r.a = value + 1, r.b = value + 2, r.x = value * 0x101, r.y = value * 0x102;
            r.u = r.s = top;
            r.pc = 0x6100 + 2 * step;
            value += 0x13;
            cpu6809_set_regs(&r, 0x1FF);
            cpu6809_step(1);
            EXPECT_EQ(to7_peek(top - 1), (r.pc + 2) & 0xFF);    // PC's low byte on top
            EXPECT_EQ(to7_peek(top - 12), 0x50);                 // CC at the bottom
            EXPECT_TRUE(redrawn_all());
        }
    }
}

}  // namespace
