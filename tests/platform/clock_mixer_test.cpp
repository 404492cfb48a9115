/*
 * Checks the clock setting and the volume level against tables of expected values. The clock tests
 * compare computed register values, then let hh_clock_set write into two plain arrays used as the
 * register windows. The volume tests step the level with the device path pointed at something that
 * is no mixer. Frequency, windows, level and device path are kept between calls, so the tests
 * return to a known state through the exit and reset functions, and the order of rows matters
 * where a clock table is applied step by step.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "clock.h"
#include "mixer.h"

namespace {

struct clock_case {
    int mhz;
    uint32_t divider, pll;
    uint16_t refresh;
};

TEST(Clock, RegisterValuesPerFrequency) {
    const clock_case cases[] = {
        {224, 1, 0x11800120, 62}, {256, 1, 0x14000120, 82}, {336, 2, 0x1B000120, 123},
        {346, 2, 0x1B800120, 123}, {400, 3, 0x20000120, 123}, {432, 3, 0x23000120, 123},
    };
    for (const clock_case &c : cases) {
        const hh_clock_registers_t r = hh_clock_registers(c.mhz);
        EXPECT_EQ(r.divider, c.divider) << c.mhz;
        EXPECT_EQ(r.control, 0x40022220u) << c.mhz;
        EXPECT_EQ(r.pll, c.pll) << c.mhz;
        EXPECT_EQ(r.refresh, c.refresh) << c.mhz;
    }
}

TEST(Clock, AcceptsOnly224To432) {
    // The handheld build would write the registers of whatever machine runs the test.
    if (hh_clock_control) GTEST_SKIP() << "built for the handheld's clock registers";
    hh_clock_init();   // maps nothing here
    // The steps build on each other: a frequency outside 224 to 432 leaves the one before it, so
    // 433 after 336 still gives 336 and -1 after 432 gives 432.
    const struct { int asked, current; } steps[] = {
        {336, 336}, {433, 336}, {223, 336}, {224, 224}, {432, 432}, {-1, 432}, {INT_MIN, 432}, {INT_MAX, 432}, {400, 400},
    };
    for (auto s : steps) {
        hh_clock_set(s.asked);
        EXPECT_EQ(hh_clock_current(), s.current) << s.asked;
    }
    hh_clock_exit();
    EXPECT_EQ(hh_clock_current(), hh_clock_default_mhz);
}

uint32_t word32(const uint8_t *window, int offset) {
    uint32_t v;
    std::memcpy(&v, window + offset, 4);
    return v;
}
uint16_t word16(const uint8_t *window, int offset) {
    uint16_t v;
    std::memcpy(&v, window + offset, 2);
    return v;
}

// The five registers at their offsets and widths, and nothing else touched.
TEST(Clock, WritesTheRegistersOfEachAppliedFrequency) {
    constexpr uint8_t untouched = 0xEE;
    // Large enough for the last register of both: 0x6C + 4 = 112 bytes and 0x8C + 2 = 142 bytes.
    uint8_t clock_window[128], memory_window[144];
    hh_clock_exit();   // 336 MHz current
    hh_clock_use_windows(clock_window, memory_window);
    // written is false where nothing may be stored: 336 and the second 400 are already current,
    // and 433 is out of range.
    const struct { int mhz; bool written; uint32_t divider, pll; uint16_t refresh; } steps[] = {
        {336, false, 0, 0, 0}, {400, true, 3, 0x20000120, 123}, {400, false, 0, 0, 0},
        {433, false, 0, 0, 0}, {224, true, 1, 0x11800120, 62}, {432, true, 3, 0x23000120, 123},
    };
    for (auto s : steps) {
        std::memset(clock_window, untouched, sizeof clock_window);
        std::memset(memory_window, untouched, sizeof memory_window);
        hh_clock_set(s.mhz);
        // The expected windows start from the same fill and get just the five registers, so memcmp
        // also catches a stray or too wide write.
        uint8_t expected_clock[128], expected_memory[144];
        std::memset(expected_clock, untouched, sizeof expected_clock);
        std::memset(expected_memory, untouched, sizeof expected_memory);
        if (s.written) {
            const uint32_t control = 0x40022220;
            std::memcpy(expected_clock + 0x6C, &s.divider, 4);
            std::memcpy(expected_clock + 0x00, &control, 4);
            std::memcpy(expected_clock + 0x10, &s.pll, 4);
            std::memcpy(expected_memory + 0x8C, &s.refresh, 2);
            std::memcpy(expected_memory + 0x88, &s.refresh, 2);
        }
        EXPECT_EQ(std::memcmp(clock_window, expected_clock, sizeof clock_window), 0)
            << s.mhz << ": 0x6C=" << word32(clock_window, 0x6C) << " 0x10=" << word32(clock_window, 0x10);
        EXPECT_EQ(std::memcmp(memory_window, expected_memory, sizeof memory_window), 0)
            << s.mhz << ": 0x8C=" << word16(memory_window, 0x8C) << " 0x88=" << word16(memory_window, 0x88);
    }
    std::memset(clock_window, untouched, sizeof clock_window);
    hh_clock_exit();   // back to 336, then the windows are forgotten
    EXPECT_EQ(word32(clock_window, 0x6C), 2u);
    EXPECT_EQ(word32(clock_window, 0x10), 0x1B000120u);
    EXPECT_EQ(word16(memory_window, 0x88), 123);
    // With the windows gone, setting 400 has to leave the fill as it is, read back as four bytes
    // of 0xEE.
    std::memset(clock_window, untouched, sizeof clock_window);
    hh_clock_set(400);
    EXPECT_EQ(word32(clock_window, 0x6C), 0xEEEEEEEEu);
    hh_clock_exit();
}

// Runs after hh_clock_exit, which hh_clock_init registered later.
void report_clock_at_exit() { fprintf(stderr, "clock %d\n", hh_clock_current()); }

TEST(ClockDeathTest, ExitRestoresTheDefaultFrequency) {
    if (hh_clock_control) GTEST_SKIP() << "built for the handheld's clock registers";
    // In this style the child starts the test program anew and runs this test from its beginning,
    // so clock state left by earlier tests does not reach it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 2 would mean that 400 was not applied, so the reported 336 can't come from a clock
    // that stayed at its default.
    EXPECT_EXIT(
        {
            std::atexit(report_clock_at_exit);
            hh_clock_init();
            hh_clock_set(400);
            std::exit(hh_clock_current() == 400 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "^clock 336\n$");
}

TEST(Volume, MixerWordCarriesBothChannels) {
    // The level sits in both low bytes: 50 is 0x32, so the word is 0x3232.
    const struct { int level; uint32_t word; } cases[] = {{0, 0}, {50, 0x3232}, {52, 0x3434}, {100, 0x6464}};
    for (auto c : cases) EXPECT_EQ(hh_mixer_value(c.level), c.word) << c.level;
}

// Open descriptors of this process.
int open_descriptors() {
    // The iterator's own descriptor is counted too, but it is open during both counts and cancels
    // out when they are compared.
    int n = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST(Volume, StepsByTwoWithinZeroToHundred) {
    hh_volume_set_device("/nonexistent/mixer");   // never the host's own device
    // Each row starts again at 50. Steps beyond a limit are not remembered: 30 ups stop at 100,
    // and 3 downs then give 94.
    const struct { int ups, downs, level; } cases[] = {
        {1, 0, 52}, {0, 1, 48}, {25, 0, 100}, {40, 0, 100}, {0, 25, 0}, {0, 30, 0}, {30, 3, 94},
    };
    for (auto c : cases) {
        hh_volume_reset();
        for (int i = 0; i < c.ups; ++i) hh_volume_up();
        for (int i = 0; i < c.downs; ++i) hh_volume_down();
        EXPECT_EQ(hh_volume_get(), c.level) << c.ups << " up, " << c.downs << " down";
    }
}

// A device that opens but refuses the ioctl: the level still moves and the
// device is closed again.
TEST(Volume, RefusedIoctlStillMovesTheLevelAndClosesTheDevice) {
    const std::string path = testing::TempDir() + "septante_not_a_mixer";
    // The temporary stream is closed at the end of this statement, so it is not in the descriptor
    // count taken below.
    std::ofstream(path) << "x";
    hh_volume_set_device(path.c_str());
    hh_volume_reset();
    const int before = open_descriptors();
    for (int i = 0; i < 5; ++i) hh_volume_up();
    EXPECT_EQ(hh_volume_get(), 60);
    EXPECT_EQ(open_descriptors(), before);
    hh_volume_set_device(nullptr);
    std::remove(path.c_str());
}

}  // namespace
