// Sound sampling: level changes into 22050 Hz slots, the end-of-frame step.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine_fixture.h"
#include "to7.h"

namespace {

constexpr uint64_t FRAME = 19968;

constexpr to7_sound_source CONVERTER = to7_sound_source::converter;
constexpr to7_sound_source BUZZER = to7_sound_source::buzzer;

struct change {
    uint64_t cycles;
    int level;
    to7_sound_source source = CONVERTER;
};

// A run of slots holding one level.
struct run {
    int from, to;   // slots from..to-1
    int level;
};

std::vector<uint16_t> sink_copy;
void record_sink(const uint16_t *levels, int count) { sink_copy.assign(levels, levels + count); }

class sound : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        to7_sound_set_sink(nullptr);
        reset();
    }
    static void reset() { to7_sound_reset(); }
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
        to7_sound_set_level(c.cycles, CONVERTER, 0x40);
        EXPECT_EQ(to7_sound_index, c.slot);
    }
}

struct frame_case {
    const char *name;
    int held;                    // converter level held from the previous frame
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
        // A key click over converter sound: the slots hold the sum, and the
        // converter's level outlasts the click.
        {"buzzer over the converter", 0xFC, 0, {{4528, 0x80, BUZZER}, {9056, 0, BUZZER}, {13584, 0x40}},
         {{0, 100, 0xFC}, {100, 200, 0x17C}, {200, 300, 0xFC}}, 300},
        {"converter under a held buzzer", 0, 0, {{4528, 0x80, BUZZER}, {9056, 0xFC}, {13584, 0}},
         {{100, 200, 0x80}, {200, 300, 0x17C}}, 300},
    };
    for (const frame_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        if (c.held) to7_sound_set_level(0, CONVERTER, c.held);
        to7_sound_index = c.index;
        for (const change &ch : c.changes) to7_sound_set_level(ch.cycles, ch.source, ch.level);
        EXPECT_EQ(to7_sound_index, c.index_after);
        std::vector<uint16_t> expected(TO7_SOUND_SLOTS, 0);
        for (const run &r : c.runs)
            for (int i = r.from; i < r.to; ++i) expected[i] = static_cast<uint16_t>(r.level);
        // The frame as the sink hears it: the last level lasts from the
        // index to the frame's end.
        std::vector<uint16_t> heard = expected;
        for (int i = c.index_after; i < TO7_SOUND_SLOTS; ++i) heard[i] = static_cast<uint16_t>(to7_sound_level);
        to7_sound_set_sink(record_sink);
        to7_sound_end_frame();
        EXPECT_EQ(sink_copy, std::vector<uint16_t>(heard.begin(), heard.begin() + TO7_SOUND_FRAME_SLOTS));
        EXPECT_EQ(to7_sound_index, 0);
        EXPECT_EQ(std::vector<uint16_t>(to7_sound_buf, to7_sound_buf + TO7_SOUND_SLOTS),
                  std::vector<uint16_t>(TO7_SOUND_SLOTS, 0));
    }
}

TEST_F(sound, held_level_carries_into_the_next_frame) {
    to7_sound_set_level(FRAME * 3, BUZZER, 0x80);
    to7_sound_end_frame();
    to7_sound_set_level(FRAME * 4 + 4528, BUZZER, 0);
    EXPECT_EQ(to7_sound_buf[0], 0x80);
    EXPECT_EQ(to7_sound_buf[99], 0x80);
    EXPECT_EQ(to7_sound_buf[100], 0);
}

// Samples rise with the level: the converter's codes in steps of 344, the
// buzzer's step of 11008 on top of any of them, the whole mix from -16340
// to 16340, so that a swing over all of it fits in 16 bits.
TEST_F(sound, samples_rise_with_the_level) {
    const struct {
        int level;
        int32_t sample;
    } cases[] = {{0x00, -16340}, {0x40, -10836}, {0x7C, -5676}, {0x80, -5332}, {0xFC, 5332}, {0x17C, 16340}};
    for (const auto &c : cases) EXPECT_EQ(to7_sound_sample(c.level), c.sample) << c.level;
    for (int code = 1; code < 64; ++code)
        for (int buzzer : {0, TO7_BUZZER_LOW})
            EXPECT_EQ(to7_sound_sample(buzzer + code * 4) - to7_sound_sample(buzzer + code * 4 - 4), 344) << code;
    for (int code = 0; code < 64; ++code)
        EXPECT_EQ(to7_sound_sample(TO7_BUZZER_LOW + code * 4) - to7_sound_sample(code * 4), 11008) << code;
    EXPECT_LE(to7_sound_sample(TO7_SOUND_LEVEL_MAX) - to7_sound_sample(0), 32767);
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
    to7_sound_reset();
    to7_sound_set_sink(record_sink);
    std::vector<int32_t> played;
    for (int frame = 0; frame < 8; ++frame) {
        to7_run_frame();
        to7_sound_end_frame();
        for (uint16_t level : sink_copy) played.push_back(to7_sound_sample(level));
    }
    int rises = 0;
    for (size_t i = 1; i < played.size(); ++i) {
        ASSERT_GE(played[i], played[i - 1]) << "output frame " << i;
        rises += played[i] > played[i - 1];
    }
    EXPECT_EQ(rises, 63);
    EXPECT_EQ(played.front(), to7_sound_sample(0));
    EXPECT_EQ(played.back(), to7_sound_sample(0xFC));
}

}  // namespace
