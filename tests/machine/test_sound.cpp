// Sound sampling: level changes into 22050 Hz slots, the end-of-frame step.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine_fixture.h"
#include "to7.h"

namespace {

constexpr uint64_t FRAME = 19968;

struct change {
    uint64_t cycles;
    uint8_t level;
};

// A run of slots holding one level.
struct run {
    int from, to;   // slots from..to-1
    uint8_t level;
};

std::vector<uint8_t> sink_copy;
void record_sink(const uint8_t *levels, int count) { sink_copy.assign(levels, levels + count); }

class sound : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        to7_sound_set_sink(nullptr);
        reset();
    }
    static void reset() {
        std::memset(to7_sound_buf, 0, sizeof to7_sound_buf);
        to7_sound_index = 0;
        to7_sound_level = 0;
    }
};

// Slot of a cycle within the frame: cycle * 22050 / 998400.
TEST_F(sound, slots_follow_the_cycle_counter) {
    const struct {
        uint64_t cycles;
        int slot;
    } cases[] = {{0, 0}, {45, 0}, {46, 1}, {19967, 440}, {FRAME, 0}, {FRAME * 1000 + 4528, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cycles);
        reset();
        to7_sound_set_level(c.cycles, 0x40);
        EXPECT_EQ(to7_sound_index, c.slot);
    }
}

struct frame_case {
    const char *name;
    uint8_t held;                // level held from the previous frame
    int index;                   // fill point at the start
    std::vector<change> changes;
    std::vector<run> runs;       // slots not covered are 0
    int index_after;
};

TEST_F(sound, level_changes_fill_the_slots) {
    const std::vector<frame_case> cases = {
        {"no change", 0x80, 0, {}, {}, 0},
        {"change at cycle 0", 0, 0, {{FRAME * 7, 0x80}}, {}, 0},
        {"held level fills up to the next change", 0x80, 0, {{4528, 0x00}}, {{0, 100, 0x80}}, 100},
        {"two changes", 0, 0, {{4528, 0x40}, {9056, 0xFC}}, {{100, 200, 0x40}}, 200},
        {"same slot keeps the second level", 0, 0, {{4528, 0x40}, {4530, 0x10}, {9056, 0}},
         {{100, 200, 0x10}}, 200},
        {"behind the fill point", 0x40, 200, {{4528, 0x80}}, {{200, 512, 0x40}}, 512},
    };
    for (const frame_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        to7_sound_level = c.held;
        to7_sound_index = c.index;
        for (const change &ch : c.changes) to7_sound_set_level(ch.cycles, ch.level);
        EXPECT_EQ(to7_sound_index, c.index_after);
        std::vector<uint8_t> expected(TO7_SOUND_SLOTS, 0);
        for (const run &r : c.runs)
            for (int i = r.from; i < r.to; ++i) expected[i] = r.level;
        // The frame as heard, by the sink and in the output frames: the
        // last level lasts from the index to the frame's end.
        std::vector<uint8_t> heard = expected;
        const uint8_t last = c.changes.empty() ? c.held : c.changes.back().level;
        for (int i = c.index_after; i < TO7_SOUND_SLOTS; ++i) heard[i] = last;
        to7_sound_set_sink(record_sink);
        to7_sound_end_frame();
        EXPECT_EQ(sink_copy, std::vector<uint8_t>(heard.begin(), heard.begin() + TO7_SOUND_FRAME_SLOTS));
        for (int i = 0; i < TO7_SOUND_OUT_FRAMES; ++i) {
            const int16_t s = static_cast<int16_t>(heard[i / 2] * 256 - 32768);
            ASSERT_EQ(to7_sound_out[2 * i], s) << i;
            ASSERT_EQ(to7_sound_out[2 * i + 1], s) << i;
        }
        EXPECT_EQ(to7_sound_index, 0);
        EXPECT_EQ(std::vector<uint8_t>(to7_sound_buf, to7_sound_buf + TO7_SOUND_SLOTS),
                  std::vector<uint8_t>(TO7_SOUND_SLOTS, 0));
    }
}

TEST_F(sound, held_level_carries_into_the_next_frame) {
    to7_sound_set_level(FRAME * 3, 0x80);
    to7_sound_end_frame();
    to7_sound_set_level(FRAME * 4 + 4528, 0);
    EXPECT_EQ(to7_sound_buf[0], 0x80);
    EXPECT_EQ(to7_sound_buf[99], 0x80);
    EXPECT_EQ(to7_sound_buf[100], 0);
}

// Samples rise with the level: the converter's codes in steps of 1024
// across the whole range, the buzzer's two levels 32768 apart.
TEST_F(sound, samples_rise_with_the_level) {
    const struct {
        uint8_t level;
        int16_t sample;
    } cases[] = {{0x00, -32768}, {0x40, -16384}, {0x7C, -1024}, {0x80, 0}, {0xFC, 31744}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(to7_sound_sample(c.level), c.sample);
        reset();
        to7_sound_set_level(0, c.level);
        to7_sound_set_level(FRAME - 1, 0);
        to7_sound_end_frame();
        EXPECT_EQ(to7_sound_out[0], c.sample);
        EXPECT_EQ(to7_sound_out[1], c.sample);
        EXPECT_EQ(to7_sound_out[2 * 879 + 1], c.sample);   // slot 439
        EXPECT_EQ(to7_sound_out[2 * 880], -32768);         // slot 440: the last change, to level 0
    }
    for (int code = 1; code < 64; ++code)
        EXPECT_EQ(to7_sound_sample(static_cast<uint8_t>(code * 4)) - to7_sound_sample(static_cast<uint8_t>(code * 4 - 4)),
                  1024)
            << code;
    EXPECT_EQ(to7_sound_sample(0x80) - to7_sound_sample(0x00), 32768);
}

}  // namespace

namespace {

// roms/converter_ramp.asm steps the converter through its 64 codes, slowly,
// then holds the top one: the frames' output rises with it, never falling.
class converter_program : public machine_test::machine_fixture {
protected:
    void TearDown() override {
        to7_sound_set_sink(nullptr);
        machine_fixture::TearDown();
    }
};

TEST_F(converter_program, slow_ramp_plays_monotonically) {
    rom = machine_test::rom_image::load("converter_ramp");
    ASSERT_EQ(start(), 1);
    std::memset(to7_sound_buf, 0, sizeof to7_sound_buf);
    to7_sound_index = 0;
    to7_sound_level = 0;
    std::vector<int16_t> played;
    for (int frame = 0; frame < 8; ++frame) {
        to7_run_frame();
        to7_sound_end_frame();
        // The frame's own 20 ms: two output frames per slot.
        for (int i = 0; i < 2 * TO7_SOUND_FRAME_SLOTS; ++i) played.push_back(to7_sound_out[2 * i]);
    }
    int rises = 0;
    for (size_t i = 1; i < played.size(); ++i) {
        ASSERT_GE(played[i], played[i - 1]) << "output frame " << i;
        rises += played[i] > played[i - 1];
    }
    EXPECT_EQ(rises, 63);
    EXPECT_EQ(played.front(), -32768);
    EXPECT_EQ(played.back(), 31744);
}

}  // namespace
