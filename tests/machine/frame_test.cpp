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

// Samples 0xE7E6 OR 0xE7E7 every 23 cycles into 0x6100-0x9FFF from the
// first cycle of the first frame.
TEST_F(FrameTest, DisplayWindowFlagsSeenByTheProgram) {
    rom.put(0xF800, {
        0x8E, 0x61, 0x00,   // F800  LDX  #$6100
        0xB6, 0xE7, 0xE6,   // F803  LDA  $E7E6     5 cycles
        0xBA, 0xE7, 0xE7,   // F806  ORA  $E7E7     5
        0xA7, 0x80,         // F809  STA  ,X+       6
        0x8C, 0xA0, 0x00,   // F80B  CMPX #$A000    4
        0x26, 0xF3,         // F80E  BNE  $F803     3
        0x20, 0xFE,         // F810  BRA  $F810
    }).vector(0xFFFE, 0xF800);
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

// Timer latch 0x4DFF, control 0x42: one interrupt per 19968-cycle frame.
TEST_F(FrameTest, TimerInterruptOncePerFrame) {
    rom.put(0xF800, {
        0x10, 0xCE, 0x9F, 0xF0,   // F800  LDS   #$9FF0
        0x86, 0x4D,               // F804  LDA   #$4D
        0xB7, 0xE7, 0xC6,         // F806  STA   $E7C6
        0x86, 0xFF,               // F809  LDA   #$FF
        0xB7, 0xE7, 0xC7,         // F80B  STA   $E7C7
        0x86, 0x42,               // F80E  LDA   #$42
        0xB7, 0xE7, 0xC5,         // F810  STA   $E7C5
        0x1C, 0xEF,               // F813  ANDCC #$EF
        0x20, 0xFE,               // F815  BRA   $F815
    }).put(0xF820, {
        0xB6, 0xE7, 0xC0,         // F820  LDA   $E7C0    status at entry
        0xB7, 0x60, 0x01,         // F823  STA   $6001
        0xB6, 0xE7, 0xC6,         // F826  LDA   $E7C6    acknowledge
        0x7C, 0x60, 0x00,         // F829  INC   $6000
        0x3B,                     // F82C  RTI
    }).vector(0xFFF8, 0xF820).vector(0xFFFE, 0xF800);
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

// Fills the colour half with 0, 1, 2, ... and the form half likewise.
TEST_F(FrameTest, ProgramDrawsThePicture) {
    rom.put(0xF800, {
        0x86, 0xFF,         // F800  LDA  #$FF
        0xB7, 0xE7, 0xC2,   // F802  STA  $E7C2   port C outputs
        0x4F,               // F805  CLRA
        0xB7, 0xE7, 0xC3,   // F806  STA  $E7C3   colour half
        0x8E, 0x40, 0x00,   // F809  LDX  #$4000
        0x5F,               // F80C  CLRB
        0xE7, 0x80,         // F80D  STB  ,X+
        0x5C,               // F80F  INCB
        0x8C, 0x5F, 0x40,   // F810  CMPX #$5F40
        0x26, 0xF8,         // F813  BNE  $F80D
        0x86, 0x01,         // F815  LDA  #$01
        0xB7, 0xE7, 0xC3,   // F817  STA  $E7C3   form half
        0x8E, 0x40, 0x00,   // F81A  LDX  #$4000
        0xC6, 0x80,         // F81D  LDB  #$80
        0xE7, 0x80,         // F81F  STB  ,X+
        0x5C,               // F821  INCB
        0x8C, 0x5F, 0x40,   // F822  CMPX #$5F40
        0x26, 0xF8,         // F825  BNE  $F81F
        0x20, 0xFE,         // F827  BRA  $F827
    }).vector(0xFFFE, 0xF800);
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
