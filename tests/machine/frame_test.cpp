// Whole frames run by small programs in the test ROM: the display-window
// flags seen line by line, the timer interrupt cadence and the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../../src/cpu/cpu6809.h"
#include "display.h"
#include "io.h"
#include "machine_fixture.h"
#include "memory.h"
#include "to7.h"

namespace {

using namespace machine_test;

class FrameTest : public machine_fixture {};

TEST_F(FrameTest, TargetGrowsByOneFrameAndFlagsEndClear) {
    rom.put(0xF800, {0x20, 0xFE}).vector(0xFFFE, 0xF800);   // BRA *
    ASSERT_EQ(start(), 1);
    for (int frame = 1; frame <= 3; ++frame) {
        to7_run_frame();
        EXPECT_EQ(to7_cycle_target, 19968u * frame);
        EXPECT_GE(cpu6809_get_cycles(), to7_cycle_target);
        EXPECT_LT(cpu6809_get_cycles(), to7_cycle_target + 3);
        EXPECT_EQ(to7_read_byte(0xE7E6), 0);
        EXPECT_EQ(to7_read_byte(0xE7E7), 0);
    }
}

// roms/frame_flags.asm samples 0xE7E6 OR 0xE7E7 every 23 cycles into
// 0x6100-0x9FFF from the first cycle of the first frame, then waits at 0xF810.
TEST_F(FrameTest, DisplayWindowFlagsSeenByTheProgram) {
    rom = rom_image::load("frame_flags");
    ASSERT_EQ(start(), 1);
    run_frames(20);
    cpu6809_regs regs;
    cpu6809_get_regs(&regs);
    ASSERT_EQ(regs.pc, 0xF810);   // all samples taken
    std::vector<int> samples;
    for (int a = 0x6100; a < 0xA000; ++a) samples.push_back(to7_read_byte(a));

    int line_flag = 0;
    std::vector<int> runs;   // lengths of runs of equal frame-flag samples
    int run = 1;
    for (size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i] & 0x3F, 0) << i;   // no other bit is ever set
        line_flag += (samples[i] & 0x40) != 0;
        if (i > 0 && (samples[i] & 0x80) == (samples[i - 1] & 0x80)) {
            ++run;
        } else if (i > 0) {
            runs.push_back(run);
            run = 1;
        }
    }
    // Frame flag clear for the 56 top border lines (56 * 64 / 23 samples),
    // then set for 200 lines (556.5 samples), clear for 112 (311.7).
    ASSERT_GE(runs.size(), 30u);
    EXPECT_EQ(samples[0] & 0x80, 0);
    EXPECT_NEAR(runs[0], 155.8, 1.5);
    for (size_t i = 1; i < runs.size(); ++i) EXPECT_NEAR(runs[i], i % 2 ? 556.5 : 311.7, 1.5) << i;
    // Line flag set during 40 of every 64 cycles, in the border too.
    EXPECT_NEAR(static_cast<double>(line_flag) / samples.size(), 40.0 / 64, 0.03);
}

// roms/frame_timer.asm: timer latch 0x4DFF, control 0x42, one interrupt per
// 19968-cycle frame; the service routine counts at 0x6000 and keeps the
// status it was entered with at 0x6001.
TEST_F(FrameTest, TimerInterruptOncePerFrame) {
    rom = rom_image::load("frame_timer");
    ASSERT_EQ(start(), 1);
    to7_run_frame();
    const uint64_t first_expiry = to7_mc6846.expiry;
    const int first_count = to7_read_byte(0x6000);
    for (int frame = 2; frame <= 60; ++frame) {
        to7_run_frame();
        const int count = to7_read_byte(0x6000);
        EXPECT_TRUE(count == frame - 1 || count == frame) << "frame " << frame << " count " << count;
    }
    // Let a service routine that is under way finish before counting.
    const uint64_t now = cpu6809_get_cycles();
    cpu6809_run(to7_mc6846.expiry - now < 100 ? to7_mc6846.expiry + 100 : now + 100);
    // Each period is the latch plus the lateness of the instruction that was
    // running at the expiry (re-armed from the moment it is seen).
    const uint64_t periods = static_cast<uint64_t>(to7_read_byte(0x6000) - first_count);
    EXPECT_GE(to7_mc6846.expiry - first_expiry, periods * 19967);
    EXPECT_LE(to7_mc6846.expiry - first_expiry, periods * 19969);
    EXPECT_EQ(to7_read_byte(0x6001), 0x81);
}

// roms/frame_picture.asm fills the colour half with 0, 1, 2, ... and the
// form half with 0x80, 0x81, ...
TEST_F(FrameTest, ProgramDrawsThePicture) {
    rom = rom_image::load("frame_picture");
    ASSERT_EQ(start(), 1);
    run_frames(14);
    ASSERT_EQ(to7_read_byte(0xE7C3) & 1, 1);
    int wrong = 0;
    for (int n = 0; n < 8000; ++n) {
        const int colour = n & 0xFF, form = (n + 0x80) & 0xFF;
        const int fg = (colour >> 3 & 7) | (colour & 0x40 ? 0 : 8);
        const int bg = (colour & 7) | (colour & 0x80 ? 0 : 8);
        for (int i = 0; i < 8; ++i) {
            const uint16_t want = to7_palette[form & (0x80 >> i) ? fg : bg];
            wrong += to7_frame_buffer[(n / 40) * 320 + (n % 40) * 8 + i] != want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
