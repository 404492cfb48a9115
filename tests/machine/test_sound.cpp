// Sound sampling: level changes into 22050 Hz slots, the end-of-frame step.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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
        // The sink hears the last level up to the frame's end; the frame's
        // buffer has 0 from the index on.
        std::vector<uint8_t> heard(expected.begin(), expected.begin() + TO7_SOUND_FRAME_SLOTS);
        const uint8_t last = c.changes.empty() ? c.held : c.changes.back().level;
        for (int i = c.index_after; i < TO7_SOUND_FRAME_SLOTS; ++i) heard[i] = last;
        to7_sound_set_sink(record_sink);
        to7_sound_end_frame();
        EXPECT_EQ(sink_copy, heard);
        for (int i = 0; i < TO7_SOUND_OUT_FRAMES; ++i) {
            const int16_t s = static_cast<int16_t>(expected[i / 2] << 8);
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

TEST_F(sound, samples_are_signed_levels) {
    const struct {
        uint8_t level;
        int16_t sample;
    } cases[] = {{0x00, 0}, {0x40, 16384}, {0x7C, 31744}, {0x80, -32768}, {0xFC, -1024}};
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
        EXPECT_EQ(to7_sound_out[2 * 880], 0);              // slot 440: from the last change
    }
}

}  // namespace
