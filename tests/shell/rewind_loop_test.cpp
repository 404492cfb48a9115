// The main loop while "C_REWIND" is held, on the demo firmware and the fake
// clock: each step back shows an earlier state, silent; after the release
// the machine runs on from the state shown, paced from the current time.
#include <gtest/gtest.h>

#include <vector>

#include "audio.h"
#include "dispatch.h"
#include "notice.h"
#include "slots.h"
#include "shell.h"
#include "ui_support.h"

namespace {

constexpr int TICKS = 0x6100;   // the demo firmware's count of timer interrupts

class RewindLoop : public ::testing::Test {
protected:
    void SetUp() override {
        ui_test::use_test_screen();
        ui_test::start_demo_machine();
        hh_shell_reset();
        hh_dispatch_reset();
        hh_dispatch_end_first_run();
        hh_audio_reset();
        hh_settings.to7_speed_limiter = 50;
        hh_settings.hh_skip_max_frame = 0;
    }
    void TearDown() override {
        hh_set_rewind(0);
        hh_audio_reset();
        to7_timeline_release();
    }
    // Passes of the loop; the ticks after each TO7_TIMELINE_TAKE_FRAMES-th.
    static std::vector<int> run(int passes) {
        std::vector<int> ticks;
        for (int i = 1; i <= passes; ++i) {
            hh_loop_pass();
            if (i % TO7_TIMELINE_TAKE_FRAMES == 0) ticks.push_back(to7_peek(TICKS));
        }
        return ticks;
    }

    ui_test::scratch_home home;
    ui_test::fake_clock clock;
};

TEST_F(RewindLoop, HeldItStepsBackSilentlyAndOnReleaseRunsOnPacedFromThere) {
    const std::vector<int> ticks = run(60);   // states at frames 10 ... 60
    ASSERT_EQ(ticks.size(), 6u);
    ASSERT_NE(ticks[0], ticks[5]) << "the firmware counts";

    hh_key_action(hh_key_rewind, 1);
    const uint16_t levels[64] = {};
    hh_audio_push(levels, 64);
    EXPECT_EQ(hh_audio_queued(), 0) << "silent";
    const uint64_t cycles = cpu6809_get_cycles();
    // The first pass shows the newest state (frame 60), every
    // hh_rewind_frames-th one an older one: frames 50 and 40 here.
    for (int i = 0; i < 2 * hh_rewind_frames + 1; ++i) hh_loop_pass();
    EXPECT_EQ(to7_peek(TICKS), ticks[3]);
    EXPECT_LT(cpu6809_get_cycles(), cycles) << "no frame ran";

    hh_key_action(hh_key_rewind, 0);
    clock.set(clock.now() + 500);   // a restore that took long
    const uint32_t released = clock.now();
    hh_loop_pass();
    EXPECT_LE(clock.now() - released, 2u) << "no wait for an old deadline";
    EXPECT_GE(hh_frame_deadline(), released + 20) << "and no burst after it";
    EXPECT_LE(hh_frame_deadline(), clock.now() + 20);
    for (int i = 1; i < TO7_TIMELINE_TAKE_FRAMES; ++i) hh_loop_pass();
    EXPECT_EQ(to7_peek(TICKS), ticks[4]) << "ran on from frame 40 exactly as the first time";
    hh_audio_push(levels, 64);
    EXPECT_EQ(hh_audio_queued(), 64 * 2) << "sound again";
}

// A quick save made while rewinding (L + Y held, then B) shows its notice
// over the states stepped through, also once the ring has nothing older.
TEST_F(RewindLoop, QuickSaveWhileRewindingShowsItsNotice) {
    hh_reset_game_name();
    for (int passes : {60, 0}) {
        SCOPED_TRACE(passes);
        run(passes);
        hh_notice_reset();
        hh_key_action(hh_key_rewind, 1);
        for (int i = 0; i < 30; ++i) hh_loop_pass();   // the ring stepped through to its oldest
        clock.set(clock.now() + 2000);                  // past the hotkeys' one-second limit
        hh_key_action(hh_key_first_hotkey + 4, 1);      // "C_SAVE"
        ASSERT_STREQ(hh_notice_text(), "Slot 0 saved !");
        bool shown = false;
        for (int i = 0; i < 2 * hh_rewind_frames && !shown; ++i) {
            hh_loop_pass();
            shown = ui_test::text_at(hh_notice_end_x - 6 * 14, hh_notice_y, 14, hh_rgb(255, 255, 0)) == "Slot 0 saved !";
        }
        EXPECT_TRUE(shown);
        hh_key_action(hh_key_rewind, 0);
        hh_loop_pass();
    }
}

// While rewinding no frame runs: the frame rate counts the states shown,
// one every hh_rewind_frames passes, not the passes.
TEST_F(RewindLoop, FrameRateCountsTheStatesShown) {
    hh_settings.to7_view_fps = 1;
    run(600);   // 12 s of play: more states than the passes below step through
    EXPECT_GE(hh_current_fps(), 49);
    hh_key_action(hh_key_rewind, 1);
    for (int i = 0; i < 150; ++i) hh_loop_pass();   // 3 s at 50 passes a second
    EXPECT_GE(hh_current_fps(), 50 / hh_rewind_frames - 1);
    EXPECT_LE(hh_current_fps(), 50 / hh_rewind_frames + 1);
    hh_key_action(hh_key_rewind, 0);
    hh_settings.to7_view_fps = 0;
}

}  // namespace
