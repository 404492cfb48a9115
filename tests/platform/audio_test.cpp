// Audio output: the queue between the emulated frames and the device's
// callbacks (read raw through hh_audio_take), and the stream the device gets
// (the callback): offset-free, monotonic in the level, and free of clicks
// where it starts, splices, mutes and resumes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio.h"
#include "settings.h"
#include "to7.h"

namespace {

constexpr int slots_per_frame = TO7_SOUND_FRAME_SLOTS;

// A sawtooth tone that never reaches level 0, whose position is readable
// from each sample.
uint16_t tone_level(long slot) { return static_cast<uint16_t>(1 + slot % 100); }
int32_t tone_sample(long slot) { return to7_sound_sample(tone_level(slot)); }
int level_of(int32_t sample) { return (sample - to7_sound_sample(0)) / TO7_SOUND_STEP; }

template <class T>
int max_step(const std::vector<T> &v, size_t from = 1, size_t to = SIZE_MAX) {
    int step = 0;
    for (size_t i = std::max<size_t>(from, 1); i < std::min(to, v.size()); ++i)
        step = std::max(step, std::abs(v[i] - v[i - 1]));
    return step;
}

class Audio : public testing::Test {
protected:
    void SetUp() override {
        hh_audio_reset();
    }
    void TearDown() override {
        to7_sound_set_sink(nullptr);
        hh_audio_reset();
    }

    // One emulated frame of the tone, as the sampler hands it over.
    void push_frame() {
        uint16_t levels[slots_per_frame];
        for (int i = 0; i < slots_per_frame; ++i) levels[i] = tone_level(next_slot++);
        hh_audio_push(levels, slots_per_frame);
    }
    // `count` frames holding one level.
    static void push_level(uint8_t level, int count) {
        uint16_t levels[slots_per_frame];
        std::fill(std::begin(levels), std::end(levels), level);
        for (int i = 0; i < count; ++i) hh_audio_push(levels, slots_per_frame);
    }

    // The queue's side of one callback of `frames` frames.
    std::vector<int32_t> take(int frames = hh_audio_samples, bool *continuous = nullptr) {
        std::vector<int32_t> samples(frames);
        const bool c = hh_audio_take(samples.data(), frames);
        if (continuous) *continuous = c;
        return samples;
    }

    // `count` device callbacks of 1024 frames; the left channel, the right
    // one checked against it.
    static std::vector<int16_t> play(int count = 1) {
        std::vector<int16_t> left;
        for (int n = 0; n < count; ++n) {
            std::vector<int16_t> stream(hh_audio_samples * 2, 0x5A5A);
            hh_audio_callback(nullptr, reinterpret_cast<uint8_t *>(stream.data()), hh_audio_samples * 4);
            for (int i = 0; i < hh_audio_samples; ++i) {
                EXPECT_EQ(stream[2 * i + 1], stream[2 * i]) << i;
                left.push_back(stream[2 * i]);
            }
        }
        return left;
    }

    // Frames at `fps` and takes of 1024 frames at 44100 Hz, interleaved in
    // time order for `seconds`; returns everything taken.
    std::vector<int32_t> run(double fps, double seconds) {
        std::vector<int32_t> played;
        double next_frame = 0, next_callback = 0;
        const double frame_period = 1.0 / fps, callback_period = double(hh_audio_samples) / hh_audio_rate;
        while (next_callback < seconds) {
            if (next_frame <= next_callback) {
                push_frame();
                next_frame += frame_period;
            } else {
                const std::vector<int32_t> out = take();
                played.insert(played.end(), out.begin(), out.end());
                next_callback += callback_period;
                EXPECT_LE(hh_audio_queued(), hh_audio_high_water + 2 * slots_per_frame);
            }
        }
        return played;
    }

    long next_slot = 0;
};

// Before the first sound the queue holds 0, which no tone sample is.
template <class T>
size_t first_sound(const std::vector<T> &played) {
    size_t i = 0;
    while (i < played.size() && played[i] == 0) ++i;
    return i;
}

TEST_F(Audio, SteadyToneAt50FpsPlaysEverySlotTwiceWithoutGaps) {
    const std::vector<int32_t> played = run(50, 20);
    const size_t start = first_sound(played);
    EXPECT_LE(start, size_t(hh_audio_prime + hh_audio_samples));   // the priming cushion
    ASSERT_GT(played.size() - start, size_t(800000));
    for (size_t i = start; i < played.size(); ++i)
        ASSERT_EQ(played[i], tone_sample(static_cast<long>((i - start) / 2))) << "output frame " << i;
}

TEST_F(Audio, SteadyToneAt60FpsDropsOldestButNeverFallsSilent) {
    const std::vector<int32_t> played = run(60, 20);
    const size_t start = first_sound(played);
    int skips = 0;
    for (size_t i = start + 1; i < played.size(); ++i) {
        ASSERT_NE(played[i], 0) << "gap at output frame " << i;
        const int step = (level_of(played[i]) - level_of(played[i - 1]) + 100) % 100;
        if (step > 1) ++skips;   // within a run, each slot twice and then the next
    }
    EXPECT_GT(skips, 0);
    EXPECT_LT(skips, 200);   // a jump now and then, not a constant stutter
}

TEST_F(Audio, UnderrunHoldsTheLastSample) {
    for (int i = 0; i < 3; ++i) push_frame();   // 2646 frames, primed
    std::vector<int32_t> played;
    bool continuous[3];
    for (bool &c : continuous) {
        const std::vector<int32_t> out = take(hh_audio_samples, &c);
        played.insert(played.end(), out.begin(), out.end());
    }
    EXPECT_FALSE(continuous[0]);   // the first sound
    EXPECT_TRUE(continuous[1]);
    EXPECT_TRUE(continuous[2]);    // the hold continues the stream
    const int queued = 3 * 2 * slots_per_frame;
    for (int i = 0; i < queued; ++i) ASSERT_EQ(played[i], tone_sample(i / 2)) << i;
    for (size_t i = queued; i < played.size(); ++i) ASSERT_EQ(played[i], tone_sample(3 * slots_per_frame - 1)) << i;
    // Below the cushion again: the hold goes on until it is refilled.
    push_frame();
    for (int32_t s : take()) ASSERT_EQ(s, tone_sample(3 * slots_per_frame - 1));
    push_frame();
    push_frame();
    bool resumed = true;
    EXPECT_EQ(take(hh_audio_samples, &resumed)[0], tone_sample(3 * slots_per_frame));
    EXPECT_FALSE(resumed);
}

TEST_F(Audio, OverrunDropsTheOldestFrames) {
    for (int i = 0; i < 6; ++i) push_frame();   // 5292 frames, above the high-water mark
    const int queued = 6 * 2 * slots_per_frame;
    ASSERT_EQ(hh_audio_queued(), queued);
    bool continuous = true;
    const std::vector<int32_t> out = take(hh_audio_samples, &continuous);
    EXPECT_FALSE(continuous);
    for (int i = 0; i < hh_audio_samples; ++i)
        ASSERT_EQ(out[i], tone_sample((queued - hh_audio_prime + i) / 2)) << i;
    EXPECT_EQ(hh_audio_queued(), hh_audio_prime - hh_audio_samples);
}

TEST_F(Audio, FullRingKeepsWhatItHolds) {
    for (int i = 0; i < 20; ++i) push_frame();   // no callback for 400 ms
    EXPECT_EQ(hh_audio_queued(), hh_audio_capacity);
    EXPECT_EQ(take()[0], tone_sample((hh_audio_capacity - hh_audio_prime) / 2));
}

TEST_F(Audio, PauseAndDisableEmptyTheQueueAndPlaySilence) {
    const struct { void (*mute)(bool); } cases[] = {
        {[](bool on) { on ? hh_audio_pause() : hh_audio_resume(); }},
        {[](bool on) { hh_audio_set_enable(!on); }},
    };
    for (auto c : cases) {
        SetUp();
        next_slot = 0;
        for (int i = 0; i < 4; ++i) push_frame();
        play();
        c.mute(true);
        play();   // the fade out
        for (int i = 0; i < 5; ++i) {
            push_frame();   // the sampler keeps running
            for (int16_t s : play()) ASSERT_EQ(s, 0);
        }
        EXPECT_EQ(hh_audio_queued(), 0);
        c.mute(false);
        const long resumed_at = next_slot;
        // Nothing left from before: the last sample heard is held.
        EXPECT_EQ(take()[0], tone_sample(hh_audio_samples / 2 - 1));
        for (int i = 0; i < 3; ++i) push_frame();
        EXPECT_EQ(take()[0], tone_sample(resumed_at));
    }
}

TEST_F(Audio, PauseAndResumeSetTheFlag) {
    hh_audio_pause();
    EXPECT_EQ(hh_audio_paused(), 1);
    hh_audio_resume();
    EXPECT_EQ(hh_audio_paused(), 0);
}

TEST_F(Audio, OddCallbackLengthsAndOversizedPushes) {
    std::vector<uint16_t> many(4096, 0x40);
    hh_audio_push(many.data(), static_cast<int>(many.size()));   // more than a frame's slots
    EXPECT_EQ(hh_audio_queued(), 2 * TO7_SOUND_SLOTS);
    hh_audio_push(many.data(), -5);
    EXPECT_EQ(hh_audio_queued(), 2 * TO7_SOUND_SLOTS);
    for (int i = 0; i < 3; ++i) push_frame();
    std::vector<uint8_t> stream(4099, 0xEE);
    hh_audio_callback(nullptr, stream.data(), static_cast<int>(stream.size()));
    EXPECT_EQ(stream[4096], 0);   // the odd tail bytes are silence
    EXPECT_EQ(stream[4098], 0);
    EXPECT_EQ(hh_audio_queued(), 2 * TO7_SOUND_SLOTS + 6 * slots_per_frame - 1024);
    const int queued = hh_audio_queued();
    for (int length : {0, -4, -7}) {
        uint8_t guard[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        hh_audio_callback(nullptr, guard, length);   // asks for nothing: writes nothing
        EXPECT_EQ(guard[0], 0xEE) << length;
        EXPECT_EQ(hh_audio_queued(), queued) << length;
        int32_t sample = 0x5A5A;
        EXPECT_TRUE(hh_audio_take(&sample, length));
        EXPECT_EQ(sample, 0x5A5A);
    }
    // A callback longer than the device's block is served whole.
    std::vector<int16_t> big(3000 * 2, 0x5A5A);
    hh_audio_callback(nullptr, reinterpret_cast<uint8_t *>(big.data()), 3000 * 4);
    EXPECT_EQ(hh_audio_queued(), 0);
    EXPECT_NE(big[2 * 2999], 0x5A5A);
}

// A square wave played by the emulated program (level changes at cycle
// times, as the buzzer and converter report them) reaches the queue as a
// continuous tone: the level after each frame's last change lasts to the
// frame's end instead of falling to the lowest level.
TEST_F(Audio, SquareToneFromTheSamplerHasNoGaps) {
    to7_sound_reset();
    to7_sound_set_sink(hh_audio_push);
    constexpr uint64_t frame_cycles = 19968, half_period = 1135;   // about 440 Hz
    uint64_t edge = 0;
    bool high = false;
    std::vector<int32_t> played;
    for (uint64_t frame = 1; frame <= 200; ++frame) {
        for (; edge < frame * frame_cycles; edge += half_period, high = !high)
            to7_sound_set_level(edge, to7_sound_source::converter, high ? 0x40 : 0x20);
        to7_sound_end_frame();
        if (hh_audio_queued() >= hh_audio_prime + hh_audio_samples) {
            const std::vector<int32_t> out = take();
            played.insert(played.end(), out.begin(), out.end());
        }
    }
    const size_t start = first_sound(played);
    ASSERT_LT(start, played.size());
    for (size_t i = start; i < played.size(); ++i)
        ASSERT_TRUE(played[i] == to7_sound_sample(0x40) || played[i] == to7_sound_sample(0x20)) << i;
}

// The converter's 64 codes, rising one every 50 slots through the sampler,
// the queue and the callback: the stream rises at every change (by the
// converter's step) and between changes it only sinks by the DC blocker's
// slow settling, never by a jump.
TEST_F(Audio, ASlowConverterRampPlaysMonotonically) {
    to7_sound_reset();
    to7_sound_set_sink(hh_audio_push);
    constexpr uint64_t frame_cycles = 19968;
    constexpr uint64_t code_cycles = 50 * 998400 / 22050;   // 50 slots
    std::vector<int16_t> played;
    for (uint64_t frame = 0; frame < 24; ++frame) {
        for (uint64_t code = 0; code < 64; ++code) {
            const uint64_t at = 5 * frame_cycles + code * code_cycles;   // after some rest at code 0
            if (at >= frame * frame_cycles && at < (frame + 1) * frame_cycles)
                to7_sound_set_level(at, to7_sound_source::converter, static_cast<int>(code * 4));
        }
        to7_sound_end_frame();
        while (hh_audio_queued() >= hh_audio_prime) {
            const std::vector<int16_t> out = play();
            played.insert(played.end(), out.begin(), out.end());
        }
    }
    int rises = 0;
    for (size_t i = 1; i < played.size(); ++i) {
        const int step = played[i] - played[i - 1];
        ASSERT_GE(step, -20) << "output frame " << i;
        if (step > 4 * TO7_SOUND_STEP - 20) ++rises;
    }
    EXPECT_EQ(rises, 63);
}

// The widest swing the machine can make, both sources together from one
// end of their range to the other, through the sampler, the queue and the
// callback: after a level held long at the bottom, on from a menu's pause
// and resume in the middle of it, and from a splice (the queue run dry)
// with the output far from rest. No output sample reaches full scale, and
// the swing is heard.
TEST_F(Audio, TheWidestSwingOfBothSourcesNeverClips) {
    to7_sound_reset();
    to7_sound_set_sink(hh_audio_push);
    constexpr uint64_t frame_cycles = 19968, half_period = 1000;   // about 500 Hz
    uint64_t frame = 0, edge = 0;
    bool high = false;
    std::vector<int16_t> played;
    const auto set_both = [&](uint64_t at, bool top) {
        high = top;
        to7_sound_set_level(at, to7_sound_source::buzzer, top ? TO7_BUZZER_LOW : 0);
        to7_sound_set_level(at, to7_sound_source::converter, top ? TO7_CONVERTER_TOP : 0);
    };
    // Frames of the swing (an edge every half period from `edge` on) or of
    // the level held, played as they fill the queue.
    const auto run_frames = [&](int count, bool swing) {
        for (int n = 0; n < count; ++n, ++frame) {
            for (; swing && edge < (frame + 1) * frame_cycles; edge += half_period) set_both(edge, !high);
            if (!swing) edge = (frame + 1) * frame_cycles;
            to7_sound_end_frame();
            while (hh_audio_queued() >= hh_audio_prime) {
                const std::vector<int16_t> out = play();
                played.insert(played.end(), out.begin(), out.end());
            }
        }
    };
    const auto expect_within_range = [&](const char *when) {
        SCOPED_TRACE(when);
        ASSERT_FALSE(played.empty());
        const auto [low, top] = std::minmax_element(played.begin(), played.end());
        EXPECT_GT(*low, -32767);
        EXPECT_LT(*top, 32767);
        EXPECT_GT(*top - *low, 30000) << "the swing is heard";
        played.clear();
    };
    run_frames(50, false);   // a second at the bottom: the output at rest
    run_frames(25, true);    // from the bottom to the top and on
    expect_within_range("from a held level");

    // The menu opens in the middle of the swing and closes half a second later.
    hh_audio_pause();
    for (int i = 0; i < 20; ++i) play();
    hh_audio_resume();
    run_frames(25, true);
    expect_within_range("after the menu");

    // At rest at the bottom, a step to the top, then the queue runs dry
    // while the output is still near the top; the stream comes back at the
    // bottom and swings.
    set_both(frame * frame_cycles, false);
    run_frames(50, false);
    set_both(frame * frame_cycles, true);
    run_frames(3, false);
    ASSERT_GT(played.back(), 20000);
    for (int i = 0; i < 4; ++i) play();
    set_both(frame * frame_cycles, false);
    edge = frame * frame_cycles + half_period;
    run_frames(25, true);
    expect_within_range("after a splice");
}

// A mute in the middle of a held buzzer level (the output still far from
// rest) fades to exact silence without a click, and so does the resume.
TEST_F(Audio, MuteDuringAHeldBuzzerLevelDoesNotClick) {
    constexpr uint8_t buzzer_low = 0x80, buzzer_high = 0x00;
    const struct { void (*mute)(bool); } cases[] = {
        {[](bool on) { on ? hh_audio_pause() : hh_audio_resume(); }},
        {[](bool on) { hh_audio_set_enable(!on); }},
    };
    for (auto c : cases) {
        SetUp();
        push_level(buzzer_high, 3);
        std::vector<int16_t> played = play();
        push_level(buzzer_low, 2);   // the edge, then the level held
        const std::vector<int16_t> edge = play(3);
        played.insert(played.end(), edge.begin(), edge.end());
        const size_t held_from = played.size() - 600;
        ASSERT_GT(played.back(), TO7_BUZZER_LOW * TO7_SOUND_STEP / 2);   // far from rest when the menu opens
        c.mute(true);
        for (int i = 0; i < 3; ++i) {
            push_level(buzzer_low, 1);
            const std::vector<int16_t> out = play();
            played.insert(played.end(), out.begin(), out.end());
        }
        EXPECT_EQ(played.back(), 0);
        c.mute(false);
        for (int i = 0; i < 8; ++i) {
            push_level(buzzer_low, 1);
            const std::vector<int16_t> out = play();
            played.insert(played.end(), out.begin(), out.end());
        }
        EXPECT_LE(max_step(played, held_from), 160);
        push_level(buzzer_high, 3);   // the sound goes on after the resume
        const std::vector<int16_t> after = play(2);
        EXPECT_GT(max_step(after), TO7_BUZZER_LOW * TO7_SOUND_STEP * 3 / 4);
    }
}

// Where the queue's stream jumps (its first sound, the recovery from an
// underrun, skipped frames), the device hears no step; a held level settles
// to exact silence.
TEST_F(Audio, SplicesAreNotHeardAndHeldLevelsSettleToSilence) {
    const struct {
        const char *name;
        std::vector<int16_t> (*played)();   // the callbacks from the splice on
    } cases[] = {
        {"first sound", [] {
             push_level(0xC0, 3);
             return play(2);
         }},
        {"underrun recovery", [] {
             push_level(0x20, 3);
             play(4);   // the queue runs dry: the last sample is held
             push_level(0xE0, 3);
             return play(2);
         }},
        {"skipped frames", [] {
             push_level(0x20, 3);
             play();
             push_level(0xE0, 6);   // above the high-water mark: the skip lands on 0xE0
             return play(2);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<int16_t> out = c.played();
        EXPECT_LE(max_step(out), 20);
        EXPECT_LE(std::abs(out.front()), 20);
    }
    // Held for a second, any level is silence.
    SetUp();
    push_level(0xFC, 3);
    std::vector<int16_t> out;
    for (int i = 0; i < 45; ++i) {
        push_level(0xFC, 2);
        out = play();
    }
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), 0);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0);
}

TEST(AudioDevice, OpensWithTheDummyDriverAndTakesTheSamplersFrames) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);   // never a real device
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    hh_audio_pause();
    hh_audio_open();
    EXPECT_EQ(hh_audio_paused(), 0);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
    SDL_PauseAudio(1);   // the device thread no longer drains the queue
    SDL_LockAudio();
    SDL_UnlockAudio();
    hh_audio_reset();
    to7_sound_set_level(100, to7_sound_source::converter, 0x40);
    to7_sound_end_frame();
    EXPECT_EQ(hh_audio_queued(), 2 * TO7_SOUND_FRAME_SLOTS);
    SDL_CloseAudio();
    to7_sound_set_sink(nullptr);
    SDL_Quit();
}

// Without a device: one line saying why (not the joystick set-up's stale
// error), and the program runs on with nothing queued.
TEST(AudioDevice, NoDeviceSaysWhyAndRunsOnSilently) {
    const std::string driver = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    to7_sound_set_sink(nullptr);
    ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    SDL_JoystickOpen(99);   // leaves "There are 0 joysticks available" or the like
    testing::internal::CaptureStderr();
    EXPECT_EQ(hh_audio_open(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("Could not open audio: ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.find("joystick"), std::string::npos) << said;
    hh_audio_reset();
    to7_sound_set_level(100, to7_sound_source::converter, 0x40);
    to7_sound_end_frame();
    EXPECT_EQ(hh_audio_queued(), 0);
    SDL_Quit();
    if (driver.empty()) unsetenv("SDL_AUDIODRIVER");
    else setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
}

}  // namespace
