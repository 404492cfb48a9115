#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio.h"
#include "settings.h"
#include "to7.h"

namespace {

constexpr int slots_per_frame = TO7_SOUND_FRAME_SLOTS;

// A sawtooth tone that never reaches level 0, so a silent sample is a gap,
// and whose position is readable from each sample.
uint8_t tone_level(long slot) { return static_cast<uint8_t>(1 + slot % 100); }
int16_t tone_sample(long slot) { return to7_sound_sample(tone_level(slot)); }

class AudioQueue : public testing::Test {
protected:
    void SetUp() override {
        hh_audio_reset();
        hh_settings.to7_snd_enable = 1;
        hh_settings.to7_snd_pause = 0;
    }

    // One emulated frame of the tone, as the sampler hands it over.
    void push_frame() {
        uint8_t levels[slots_per_frame];
        for (int i = 0; i < slots_per_frame; ++i) levels[i] = tone_level(next_slot++);
        hh_audio_push(levels, slots_per_frame);
    }

    // One callback of `frames` stereo frames; returns the left channel and
    // checks that the right one matches it.
    std::vector<int16_t> callback(int frames = hh_audio_samples) {
        std::vector<int16_t> stream(frames * 2, 0x5A5A);
        hh_audio_callback(nullptr, reinterpret_cast<uint8_t *>(stream.data()), frames * 4);
        std::vector<int16_t> left(frames);
        for (int i = 0; i < frames; ++i) {
            left[i] = stream[2 * i];
            EXPECT_EQ(stream[2 * i + 1], stream[2 * i]) << i;
        }
        return left;
    }

    // Frames at `fps` and callbacks of 1024 frames at 44100 Hz, interleaved
    // in time order for `seconds`; returns everything played.
    std::vector<int16_t> run(double fps, double seconds) {
        std::vector<int16_t> played;
        double next_frame = 0, next_callback = 0;
        const double frame_period = 1.0 / fps, callback_period = double(hh_audio_samples) / hh_audio_rate;
        while (next_callback < seconds) {
            if (next_frame <= next_callback) {
                push_frame();
                next_frame += frame_period;
            } else {
                const std::vector<int16_t> out = callback();
                played.insert(played.end(), out.begin(), out.end());
                next_callback += callback_period;
                EXPECT_LE(hh_audio_queued(), hh_audio_high_water + 2 * slots_per_frame);
            }
        }
        return played;
    }

    long next_slot = 0;
};

size_t first_sound(const std::vector<int16_t> &played) {
    size_t i = 0;
    while (i < played.size() && played[i] == 0) ++i;
    return i;
}

TEST_F(AudioQueue, SteadyToneAt50FpsPlaysEverySlotTwiceWithoutGaps) {
    const std::vector<int16_t> played = run(50, 20);
    const size_t start = first_sound(played);
    EXPECT_LE(start, size_t(hh_audio_prime + hh_audio_samples));   // the priming cushion
    ASSERT_GT(played.size() - start, size_t(800000));
    for (size_t i = start; i < played.size(); ++i)
        ASSERT_EQ(played[i], tone_sample(static_cast<long>((i - start) / 2))) << "output frame " << i;
}

TEST_F(AudioQueue, SteadyToneAt60FpsDropsOldestButNeverFallsSilent) {
    const std::vector<int16_t> played = run(60, 20);
    const size_t start = first_sound(played);
    int skips = 0;
    for (size_t i = start + 1; i < played.size(); ++i) {
        ASSERT_NE(played[i], 0) << "gap at output frame " << i;
        const int step = (played[i] / 256 - played[i - 1] / 256 + 100) % 100;
        if (step > 1) ++skips;   // within a run, each slot twice and then the next
    }
    EXPECT_GT(skips, 0);
    EXPECT_LT(skips, 200);   // a jump now and then, not a constant stutter
}

TEST_F(AudioQueue, UnderrunHoldsTheLastSample) {
    for (int i = 0; i < 3; ++i) push_frame();   // 2646 frames, primed
    std::vector<int16_t> played;
    for (int i = 0; i < 3; ++i) {
        const std::vector<int16_t> out = callback();
        played.insert(played.end(), out.begin(), out.end());
    }
    const int queued = 3 * 2 * slots_per_frame;
    for (int i = 0; i < queued; ++i) ASSERT_EQ(played[i], tone_sample(i / 2)) << i;
    for (size_t i = queued; i < played.size(); ++i) ASSERT_EQ(played[i], tone_sample(3 * slots_per_frame - 1)) << i;
    // Below the cushion again: the hold goes on until it is refilled.
    push_frame();
    const std::vector<int16_t> held = callback();
    for (int16_t s : held) ASSERT_EQ(s, tone_sample(3 * slots_per_frame - 1));
    push_frame();
    push_frame();
    EXPECT_EQ(callback()[0], tone_sample(3 * slots_per_frame));
}

TEST_F(AudioQueue, OverrunDropsTheOldestFrames) {
    for (int i = 0; i < 6; ++i) push_frame();   // 5292 frames, above the high-water mark
    const int queued = 6 * 2 * slots_per_frame;
    ASSERT_EQ(hh_audio_queued(), queued);
    const std::vector<int16_t> out = callback();
    for (int i = 0; i < hh_audio_samples; ++i)
        ASSERT_EQ(out[i], tone_sample((queued - hh_audio_prime + i) / 2)) << i;
    EXPECT_EQ(hh_audio_queued(), hh_audio_prime - hh_audio_samples);
}

TEST_F(AudioQueue, FullRingKeepsWhatItHolds) {
    for (int i = 0; i < 20; ++i) push_frame();   // no callback for 400 ms
    EXPECT_EQ(hh_audio_queued(), hh_audio_capacity);
    const std::vector<int16_t> out = callback();
    EXPECT_EQ(out[0], tone_sample((hh_audio_capacity - hh_audio_prime) / 2));
}

TEST_F(AudioQueue, PauseAndDisableGiveSilenceAndNoStaleSound) {
    const struct { int *flag; int muted_value; } cases[] = {
        {&hh_settings.to7_snd_pause, 1}, {&hh_settings.to7_snd_enable, 0},
    };
    for (auto c : cases) {
        SetUp();
        for (int i = 0; i < 4; ++i) push_frame();
        EXPECT_NE(callback()[0], 0);
        const int normal = *c.flag;
        *c.flag = c.muted_value;
        for (int i = 0; i < 5; ++i) {
            push_frame();   // the sampler keeps running
            for (int16_t s : callback()) ASSERT_EQ(s, 0);
        }
        EXPECT_EQ(hh_audio_queued(), 0);
        *c.flag = normal;
        const long resumed_at = next_slot;
        for (int16_t s : callback()) ASSERT_EQ(s, 0);   // nothing left from before
        for (int i = 0; i < 3; ++i) push_frame();
        EXPECT_EQ(callback()[0], tone_sample(resumed_at));
    }
}

TEST_F(AudioQueue, PauseAndResumeSetTheFlag) {
    hh_audio_pause();
    EXPECT_EQ(hh_settings.to7_snd_pause, 1);
    hh_audio_resume();
    EXPECT_EQ(hh_settings.to7_snd_pause, 0);
}

TEST_F(AudioQueue, OddCallbackLengthsAndOversizedPushes) {
    std::vector<uint8_t> many(4096, 0x40);
    hh_audio_push(many.data(), static_cast<int>(many.size()));   // more than a frame's slots
    EXPECT_EQ(hh_audio_queued(), 2 * TO7_SOUND_SLOTS);
    hh_audio_push(many.data(), -5);
    EXPECT_EQ(hh_audio_queued(), 2 * TO7_SOUND_SLOTS);
    for (int i = 0; i < 3; ++i) push_frame();
    std::vector<uint8_t> stream(4099, 0xEE);
    hh_audio_callback(nullptr, stream.data(), static_cast<int>(stream.size()));
    EXPECT_EQ(stream[4096], 0);   // the odd tail bytes are silence
    EXPECT_EQ(stream[4098], 0);
    int16_t first;
    std::memcpy(&first, stream.data(), 2);
    EXPECT_EQ(first, to7_sound_sample(0x40));
    const int queued = hh_audio_queued();
    for (int length : {0, -4, -7}) {
        uint8_t guard[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        hh_audio_callback(nullptr, guard, length);   // asks for nothing: writes nothing
        EXPECT_EQ(guard[0], 0xEE) << length;
        EXPECT_EQ(hh_audio_queued(), queued) << length;
    }
}

// A square wave played by the emulated program (level changes at cycle
// times, as the buzzer and converter report them) reaches the device as a
// continuous tone: the level after each frame's last change lasts to the
// frame's end instead of falling silent.
TEST_F(AudioQueue, SquareToneFromTheSamplerHasNoSilentGaps) {
    std::memset(to7_sound_buf, 0, sizeof to7_sound_buf);
    to7_sound_index = 0;
    to7_sound_level = 0;
    to7_sound_set_sink(hh_audio_push);
    constexpr uint64_t frame_cycles = 19968, half_period = 1135;   // about 440 Hz
    uint64_t edge = 0;
    bool high = false;
    std::vector<int16_t> played;
    for (uint64_t frame = 1; frame <= 200; ++frame) {
        for (; edge < frame * frame_cycles; edge += half_period, high = !high)
            to7_sound_set_level(edge, high ? 0x40 : 0x20);
        to7_sound_end_frame();
        if (hh_audio_queued() >= hh_audio_prime + hh_audio_samples) {
            const std::vector<int16_t> out = callback();
            played.insert(played.end(), out.begin(), out.end());
        }
    }
    to7_sound_set_sink(nullptr);
    const size_t start = first_sound(played);
    ASSERT_LT(start, played.size());
    for (size_t i = start; i < played.size(); ++i) ASSERT_NE(played[i], 0) << "silent sample " << i;
}

TEST(AudioDevice, OpensWithTheDummyDriverAndTakesTheSamplersFrames) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);   // never a real device
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    hh_settings.to7_snd_pause = 1;
    hh_settings.to7_snd_enable = 1;
    hh_audio_open();
    EXPECT_EQ(hh_settings.to7_snd_pause, 0);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
    SDL_PauseAudio(1);   // the device thread no longer drains the queue
    SDL_LockAudio();
    SDL_UnlockAudio();
    hh_audio_reset();
    to7_sound_set_level(100, 0x40);
    to7_sound_end_frame();
    EXPECT_EQ(hh_audio_queued(), 2 * TO7_SOUND_FRAME_SLOTS);
    SDL_CloseAudio();
    to7_sound_set_sink(nullptr);
    SDL_Quit();
}

TEST(AudioDeviceDeathTest, UnopenableDeviceEndsTheProcessWithItsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
            hh_audio_open();
        },
        testing::ExitedWithCode(1), "^Could not open audio: .+\n");
}

}  // namespace
