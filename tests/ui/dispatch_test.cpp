// The in-game dispatcher: buttons to TO7/70 keys, joystick and hotkeys
// through the layers, the one-call-late release, the start-up menu,
// auto-type and auto-fire, seen on the machine's key matrix and joystick.
#include <climits>
#include <cstring>
#include <functional>
#include <utility>

#include "audio.h"
#include "dispatch.h"
#include "keymap.h"
#include "main_menu.h"
#include "notice.h"
#include "png_io.h"
#include "settings_menu.h"
#include "slots.h"
#include "ui_support.h"
#include "vkbd.h"

namespace {

constexpr int key_1 = 0, key_a = 40, key_b = 41, key_space = 66, key_return = 67;
constexpr int key_up = 73, key_left = 72, key_delete = 69;
constexpr int joy_up = 76, joy_down = 77, joy_left = 78, joy_right = 79, joy_fire = 80;

// Whether the machine sees key index 0-80 held (joystick 1 for 76-80).
bool key_active(int key) {
    if (key < 76) {
        const to7_key_t &k = to7_keys[key];
        return k.code >= 0 && (to7_key_rows[k.code & 7] & k.mask) == 0;
    }
    if (key < 80) return to7_joy1_dir == to7_keys[key].mask;
    return (to7_game_pia.inb & 0x40) == 0;
}

bool machine_idle() {
    for (int row : to7_key_rows)
        if (row != 0xFF) return false;
    return to7_joy1_dir == 0x0F && to7_joy2_dir == 0xF0 && (to7_game_pia.inb & 0xC0) == 0xC0;
}

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        ui_test::use_test_screen();
        clock.set(10000);   // well past the hotkey limiter's start at time 0
        hh_settings_t &s = hh_settings;
        s.hh_joystick_cursor = 0;
        s.to7_auto_fire = 0;
        s.to7_auto_fire_period = 6;
        s.to7_view_fps = 0;
        s.to7_render_mode = 0;
        s.to7_joystick_player = 0;
        std::snprintf(s.hh_game_name, sizeof s.hh_game_name, "default");
        to7_joystick_player = 0;
        hh_screenshot_countdown = 0;
        hh_dispatch_reset();
        hh_vkbd_reset();
        to7_release_keys();
        hh_dispatch_end_first_run();
    }
    void TearDown() override { hh_dispatch_reset(); }

    // One emulated frame: 20 ms later, one dispatch call whose pad read
    // lands exactly on the frame's time.
    void frame() {
        clock.set(clock.now() + 19);
        hh_dispatch_frame();
    }
    void frame(uint32_t button, bool down) {
        ui_test::push_key(button, down);
        frame();
    }

    ui_test::fake_clock clock;
};

TEST_F(Dispatch, TapReachesTheMachineInItsCallAndLeavesTwoCallsLater) {
    struct tap_case {
        uint32_t button;
        int joystick_cursor;
        int key;
    };
    const tap_case cases[] = {
        {hh_btn_a, 0, key_return}, {hh_btn_x, 0, key_1},     {hh_btn_y, 0, key_space},
        {hh_btn_b, 0, joy_fire},   {hh_btn_up, 0, joy_up},   {hh_btn_right, 0, joy_right},
        {hh_btn_down, 0, joy_down}, {hh_btn_left, 0, joy_left}, {hh_btn_up, 1, key_up},
        {hh_btn_left, 1, key_left},
    };
    for (const tap_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " cursor " << c.joystick_cursor);
        hh_settings.hh_joystick_cursor = c.joystick_cursor;
        frame();
        ASSERT_TRUE(machine_idle());
        frame(c.button, true);   // call n reads the press
        EXPECT_TRUE(key_active(c.key));
        frame(c.button, false);  // call n+1 reads the release
        EXPECT_TRUE(key_active(c.key));
        frame();                 // call n+2 passes it on first
        EXPECT_FALSE(key_active(c.key));
        EXPECT_TRUE(machine_idle());
    }
}

TEST_F(Dispatch, LayerButtonsChooseTheTableOfAPress) {
    struct layer_case {
        uint32_t layer;   // held first, 0 for none
        uint32_t button;
        int joystick_cursor;
        int key;
    };
    const layer_case cases[] = {
        {hh_btn_ltrigger, hh_btn_up, 0, key_up},      // the swapped d-pad's left-layer slot
        {hh_btn_ltrigger, hh_btn_up, 1, joy_up},
        {hh_btn_ltrigger, hh_btn_left, 0, key_left},
        {hh_btn_rtrigger, hh_btn_x, 0, key_delete},
        {hh_btn_rtrigger, hh_btn_down, 1, joy_down},
    };
    for (const layer_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer << " button " << c.button);
        hh_settings.hh_joystick_cursor = c.joystick_cursor;
        frame(c.layer, true);
        EXPECT_EQ(hh_layer_left, c.layer == hh_btn_ltrigger);
        EXPECT_EQ(hh_layer_right, c.layer == hh_btn_rtrigger);
        frame(c.button, true);
        EXPECT_TRUE(key_active(c.key));
        frame(c.button, false);
        frame(c.layer, false);
        frame();
        EXPECT_TRUE(machine_idle());
        EXPECT_EQ(hh_layer_left + hh_layer_right, 0);
    }
}

TEST_F(Dispatch, OnlyTheNormalTableSwitchesLayers) {
    hh_map_left[11] = key_a;   // R in the left layer: still the right-layer switch
    frame(hh_btn_ltrigger, true);
    frame(hh_btn_rtrigger, true);
    EXPECT_FALSE(key_active(key_a));
    EXPECT_EQ(hh_layer_left, 0);
    EXPECT_EQ(hh_layer_right, 1);
}

TEST_F(Dispatch, ReleaseGoesToTheActionOfThePress) {
    // Left layer + X, then the layer is let go before X.
    struct release_case {
        int32_t left_x;
        int expect_held;   // key index held while X is, or -1
    };
    for (const release_case c : {release_case{84, -1}, release_case{key_a, key_a}}) {
        SCOPED_TRACE(c.left_x);
        hh_map_left[4] = c.left_x;
        frame(hh_btn_ltrigger, true);
        frame(hh_btn_x, true);
        EXPECT_EQ(hh_held_key[4], c.left_x);
        if (c.expect_held >= 0) {
            EXPECT_TRUE(key_active(c.expect_held));
        }
        frame(hh_btn_ltrigger, false);
        frame();
        EXPECT_EQ(hh_layer_left, 0);
        frame(hh_btn_x, false);
        frame();
        EXPECT_TRUE(machine_idle()) << "the release went to the normal \"1\"";
        EXPECT_FALSE(key_active(key_1));
    }
}

TEST_F(Dispatch, ReleaseOfTheDpadFollowsItsPressAcrossAJoystickCursorChange) {
    frame(hh_btn_up, true);
    ASSERT_TRUE(key_active(joy_up));
    hh_settings.hh_joystick_cursor = 1;   // as "C_JOY" would while up is held
    frame(hh_btn_up, false);
    frame();
    EXPECT_TRUE(machine_idle());
}

TEST_F(Dispatch, HotkeysWithinOneSecondOfTheLastOneAreIgnored) {
    const uint32_t t0 = 20000;
    struct step {
        uint32_t at_ms;
        bool runs;
    };
    const step steps[] = {{0, true}, {500, false}, {1000, false}, {1001, true}, {1500, false}, {2002, true}};
    int expected = hh_settings.to7_view_fps;
    for (const step &s : steps) {
        SCOPED_TRACE(s.at_ms);
        clock.set(t0 + s.at_ms - 1);   // the limiter's reading lands on the step's time
        hh_key_action(81, 1);          // "C_FPS"
        if (s.runs) expected = !expected;
        EXPECT_EQ(hh_settings.to7_view_fps, expected);
    }
    clock.set(t0 + 5000);
    hh_key_action(81, 0);   // a release never runs a hotkey
    EXPECT_EQ(hh_settings.to7_view_fps, expected);

    // Through the buttons: right layer B ("C_AUTOFIRE"), then left layer A
    // ("C_JOY") 0.5 s later.
    const int auto_fire = hh_settings.to7_auto_fire;
    frame(hh_btn_rtrigger, true);
    frame(hh_btn_b, true);
    EXPECT_EQ(hh_settings.to7_auto_fire, !auto_fire);
    frame(hh_btn_b, false);
    frame(hh_btn_rtrigger, false);
    frame(hh_btn_ltrigger, true);
    clock.set(clock.now() + 400);
    frame(hh_btn_a, true);
    EXPECT_EQ(hh_settings.hh_joystick_cursor, 0);
}

TEST_F(Dispatch, HotkeysActOnTheSettings) {
    hh_run_hotkey(81);
    EXPECT_EQ(hh_settings.to7_view_fps, 1);
    hh_run_hotkey(82);
    EXPECT_EQ(hh_settings.hh_joystick_cursor, 1);
    hh_run_hotkey(82);
    EXPECT_EQ(hh_settings.hh_joystick_cursor, 0);
    hh_run_hotkey(90);
    EXPECT_EQ(hh_screenshot_countdown, 10);
    hh_run_hotkey(87);
    EXPECT_EQ(hh_settings.to7_auto_fire, 1);
    hh_run_hotkey(87);
    EXPECT_EQ(hh_settings.to7_auto_fire, 0);

    // "C_RENDER": both screens cleared; normal -> fit -> full -> normal, and
    // a value from a hand-edited file back to normal.
    const int render_steps[][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {-3, 0}, {INT_MAX, 0}, {INT_MIN, 0}};
    for (const auto &[mode, next] : render_steps) {
        SCOPED_TRACE(mode);
        hh_fill_screen(hh_rgb(255, 255, 255));
        hh_settings.to7_render_mode = mode;
        hh_run_hotkey(83);
        EXPECT_EQ(hh_settings.to7_render_mode, next);
        EXPECT_EQ(ui_test::pixel(200, 120), hh_rgb(0, 0, 0));
    }
}

// "C_FAST" (right layer A by default) acts while held, on both edges,
// outside the one-second hotkey limiter: it neither waits for a hotkey just
// run nor delays the next one, and its release always ends it.
TEST_F(Dispatch, FastForwardLastsWhileItsButtonIsHeld) {
    EXPECT_EQ(hh_map_default_right[5], hh_key_fast);
    hh_run_hotkey(81);   // a hotkey just run: the limiter is closed for a second
    hh_key_action(81, 1);
    frame(hh_btn_rtrigger, true);
    frame(hh_btn_a, true);
    EXPECT_TRUE(hh_fast_forward_active()) << "the limiter does not hold it back";
    frame(hh_btn_rtrigger, false);
    frame();
    EXPECT_TRUE(hh_fast_forward_active()) << "the layer's release does not end it";
    frame(hh_btn_a, false);
    EXPECT_TRUE(hh_fast_forward_active()) << "a release reaches the action one call later";
    frame();
    EXPECT_FALSE(hh_fast_forward_active());
    EXPECT_TRUE(machine_idle()) << "nothing went to the machine";

    // Quick press-release-press: each edge acts; no limiter in between.
    for (int round = 0; round < 2; ++round) {
        hh_key_action(hh_key_fast, 1);
        EXPECT_TRUE(hh_fast_forward_active());
        hh_key_action(hh_key_fast, 0);
        EXPECT_FALSE(hh_fast_forward_active());
    }
    clock.set(clock.now() + 1500);
    hh_key_action(hh_key_fast, 1);
    hh_key_action(82, 1);
    EXPECT_EQ(hh_settings.hh_joystick_cursor, 1) << "C_FAST did not start the limiter";
    hh_release_all_keys();
    EXPECT_FALSE(hh_fast_forward_active()) << "handing back from a menu ends it";
}

// While fast-forwarding the sound is silent: nothing is queued, and the
// output fades out; after the release it plays again.
TEST_F(Dispatch, FastForwardSilencesTheSound) {
    hh_audio_reset();
    const uint16_t levels[64] = {};
    hh_audio_push(levels, 64);
    EXPECT_EQ(hh_audio_queued(), 128);
    hh_key_action(hh_key_fast, 1);
    hh_audio_push(levels, 64);
    int16_t out[4 * 300];
    hh_audio_callback(nullptr, reinterpret_cast<uint8_t *>(out), sizeof out);
    EXPECT_EQ(hh_audio_queued(), 0) << "nothing queues up while fast";
    EXPECT_EQ(hh_audio_paused(), 0) << "the menus' pause flag is left alone";
    hh_key_action(hh_key_fast, 0);
    hh_audio_push(levels, 64);
    EXPECT_EQ(hh_audio_queued(), 128);
    hh_audio_reset();
}

// "C_REWIND" (left layer Y by default) is held like "C_FAST": outside the
// limiter, ended by its release, by START and by a menu's hand-back; the
// sound stays silent while either of the two is held.
TEST_F(Dispatch, RewindLastsWhileItsButtonIsHeldAndSilences) {
    EXPECT_EQ(hh_map_default_left[7], hh_key_rewind);
    hh_run_hotkey(81);
    hh_key_action(81, 1);   // the limiter is closed
    frame(hh_btn_ltrigger, true);
    frame(hh_btn_y, true);
    EXPECT_TRUE(hh_rewind_active());
    frame(hh_btn_ltrigger, false);
    frame(hh_btn_y, false);
    frame();
    EXPECT_FALSE(hh_rewind_active());
    EXPECT_TRUE(machine_idle());

    hh_audio_reset();
    const uint16_t levels[64] = {};
    hh_key_action(hh_key_fast, 1);
    hh_key_action(hh_key_rewind, 1);
    hh_key_action(hh_key_fast, 0);
    hh_audio_push(levels, 64);
    EXPECT_EQ(hh_audio_queued(), 0) << "rewind still held: silent";
    hh_key_action(hh_key_rewind, 0);
    hh_audio_push(levels, 64);
    EXPECT_EQ(hh_audio_queued(), 128);
    hh_audio_reset();

    for (const bool by_start : {true, false}) {
        hh_key_action(hh_key_rewind, 1);
        if (by_start) {
            frame(hh_btn_start, true);
            frame(hh_btn_start, false);
            frame();
            hh_vkbd_reset();
        } else {
            hh_release_all_keys();
        }
        EXPECT_FALSE(hh_rewind_active()) << by_start;
    }
}

TEST_F(Dispatch, FirePeriodStepsStayWithin0To19) {
    struct period_case {
        int before;
        int hotkey;
        int after;
    };
    const period_case cases[] = {
        {6, 88, 7},   {6, 89, 5},   {19, 88, 19}, {0, 89, 0},  {18, 88, 19}, {1, 89, 0},
        // Out of range from a ".set" file: the step starts from the value in use.
        {-1, 88, 1},  {-1, 89, 0},  {25, 88, 19}, {25, 89, 18}, {INT_MAX, 88, 19}, {INT_MIN, 89, 0},
    };
    for (const period_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " hotkey " << c.hotkey);
        hh_settings.to7_auto_fire_period = c.before;
        hh_run_hotkey(c.hotkey);
        EXPECT_EQ(hh_settings.to7_auto_fire_period, c.after);
    }
}

TEST_F(Dispatch, MappingValuesOutsideTheTableDoNothing) {
    for (int32_t value : {-4, -1000, 92, 1000, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(value);
        std::fill(std::begin(hh_map_normal), std::end(hh_map_normal), value);
        std::fill(std::begin(hh_map_right), std::end(hh_map_right), value);
        hh_map_normal[11] = hh_key_layer_right;
        for (uint32_t bit = hh_btn_up; bit <= hh_btn_y; bit <<= 1) {
            frame(bit, true);   // normal layer
            frame(bit, false);
            frame(hh_btn_rtrigger, true);
            frame(bit, true);   // right layer
            frame(hh_btn_rtrigger, false);
            frame(bit, false);
            frame();
        }
        hh_key_action(value, 1);
        hh_key_action(value, 0);
        EXPECT_TRUE(machine_idle());
        const hh_settings_t &s = hh_settings;
        EXPECT_EQ(s.to7_view_fps + s.hh_joystick_cursor + s.to7_auto_fire + s.to7_render_mode, 0);
        EXPECT_EQ(s.to7_auto_fire_period, 6);
        EXPECT_EQ(hh_screenshot_countdown, 0);
        EXPECT_FALSE(hh_fast_forward_active());
    }
}

TEST_F(Dispatch, AutoFireTogglesEveryHalfPeriod) {
    struct fire_case {
        int period;
        int frames_per_phase;   // 20 ms frames: the first frame past the half-period
    };
    const fire_case cases[] = {
        {6, 8},      // 142857 us
        {19, 3},     // 50000 us
        {0, 51},     // 1000000 us
        {-1, 51},    // from a ".set" file: used as 0
        {1000, 3},   // used as 19
        {INT_MIN, 51},
    };
    for (const fire_case &c : cases) {
        SCOPED_TRACE(c.period);
        hh_dispatch_reset();
        hh_dispatch_end_first_run();
        hh_settings.to7_auto_fire_period = c.period;
        hh_set_auto_fire(1);
        std::vector<int> levels;
        for (int i = 0; i < 8 * c.frames_per_phase; ++i) {
            frame();
            levels.push_back(key_active(joy_fire));
        }
        // Runs of equal levels between the changes: each exactly one phase.
        std::vector<int> runs;
        int changes = 0;
        for (size_t i = 1, start = 0; i < levels.size(); ++i)
            if (levels[i] != levels[i - 1]) {
                if (changes++ > 0) runs.push_back(static_cast<int>(i - start));
                start = i;
            }
        EXPECT_GE(runs.size(), 5u);
        for (int run : runs) EXPECT_EQ(run, c.frames_per_phase);
        EXPECT_EQ(hh_settings.to7_auto_fire_period, c.period) << "the stored value is kept";
        hh_set_auto_fire(0);
        EXPECT_FALSE(key_active(joy_fire));
    }
}

TEST_F(Dispatch, SwitchingAutoFireOffNeverLeavesFireHeld) {
    hh_set_auto_fire(1);
    for (int i = 0; i < 40 && !key_active(joy_fire); ++i) frame();
    ASSERT_TRUE(key_active(joy_fire));
    hh_run_hotkey(87);   // "C_AUTOFIRE" while the toggle holds fire pressed
    EXPECT_EQ(hh_settings.to7_auto_fire, 0);
    EXPECT_EQ(hh_auto_fire_level(), 0);
    EXPECT_TRUE(machine_idle());
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_TRUE(machine_idle());
}

// The settings' defaults restart the level the dispatcher keeps, without
// touching the key.
TEST_F(Dispatch, SettingsDefaultsRestartTheAutoFireLevel) {
    hh_set_auto_fire(1);
    for (int i = 0; i < 40 && hh_auto_fire_level() == 0; ++i) frame();
    ASSERT_EQ(hh_auto_fire_level(), 1);   // the first toggle released JOY_FIRE
    hh_settings_default();
    EXPECT_EQ(hh_auto_fire_level(), 0);
    EXPECT_EQ(hh_settings.to7_auto_fire, 0);
    EXPECT_TRUE(machine_idle());
}

// The changes of the given keys while auto-type runs, with their times.
struct key_change {
    int key;
    bool down;
    uint32_t at_ms;
};

TEST_F(Dispatch, AutoTypeHoldsEachCharacterAndPausesAtLeast100ms) {
    struct type_case {
        const char *text;
        std::vector<int> keys;   // pressed in this order
    };
    const type_case cases[] = {
        {"AB", {key_a, key_b}},
        {"a{B", {key_b}},             // no key for "a" or "{": skipped
        {"1\n", {key_1, key_return}},   // a line feed enters the line
        {"", {}},
    };
    for (const type_case &c : cases) {
        SCOPED_TRACE(c.text);
        hh_dispatch_reset();   // no step for long: the first one comes at once
        hh_dispatch_end_first_run();
        hh_auto_type(c.text);
        EXPECT_TRUE(hh_auto_type_active());
        std::vector<key_change> changes;
        std::vector<bool> held(c.keys.size());
        uint32_t last = clock.now();
        int frames = 0;
        while (hh_auto_type_active() && frames++ < 200) {
            frame();
            for (size_t k = 0; k < c.keys.size(); ++k)
                if (key_active(c.keys[k]) != held[k]) {
                    held[k] = !held[k];
                    changes.push_back({c.keys[k], held[k], clock.now()});
                }
        }
        EXPECT_FALSE(hh_auto_type_active());
        ASSERT_EQ(changes.size(), 2 * c.keys.size());
        for (size_t i = 0; i < changes.size(); ++i) {
            EXPECT_EQ(changes[i].key, c.keys[i / 2]);
            EXPECT_EQ(changes[i].down, i % 2 == 0);
            if (i > 0) {
                EXPECT_GT(changes[i].at_ms - changes[i - 1].at_ms, 100u);
                EXPECT_LE(changes[i].at_ms - changes[i - 1].at_ms, 120u);
            }
            last = changes[i].at_ms;
        }
        if (!changes.empty()) {
            EXPECT_GT(clock.now() - last, 100u) << "ends a step after the last release";
        } else {
            EXPECT_EQ(frames, 1) << "an empty text ends on its first step";
        }
        EXPECT_TRUE(machine_idle());
    }
}

TEST_F(Dispatch, AutoTypeIgnoresTheButtons) {
    hh_auto_type("AB");
    frame(hh_btn_a, true);
    frame(hh_btn_a, false);
    frame(hh_btn_start, true);
    frame(hh_btn_start, false);
    while (hh_auto_type_active()) {
        frame();
        EXPECT_FALSE(key_active(key_return));
        EXPECT_FALSE(hh_vkbd_active());
    }
    frame();
    frame();
    EXPECT_TRUE(machine_idle());
    EXPECT_FALSE(hh_vkbd_active());
}

TEST_F(Dispatch, AutoTypeCutsTextsAt128Bytes) {
    const std::string text(200, '1');
    hh_auto_type(text.c_str());
    int presses = 0;
    bool held = false;
    for (int i = 0; i < 5000 && hh_auto_type_active(); ++i) {
        frame();
        if (key_active(key_1) && !held) ++presses;
        held = key_active(key_1);
    }
    EXPECT_FALSE(hh_auto_type_active());
    EXPECT_EQ(presses, 128);
    hh_auto_type(nullptr);   // taken as an empty text
    for (int i = 0; i < 10 && hh_auto_type_active(); ++i) frame();
    EXPECT_FALSE(hh_auto_type_active());
    EXPECT_TRUE(machine_idle());
}

TEST_F(Dispatch, AsciiTableTurnsCharactersIntoKeys) {
    struct ascii_case {
        int character;
        int key;
    };
    const ascii_case cases[] = {
        {'1', 0},  {'0', 9},  {'-', 10}, {0x0F, 12}, {'@', 17}, {'"', 19},  {')', 26},  {'`', 27},
        {'^', 34}, {0x06, 35}, {0x08, 39}, {'A', 40}, {'Z', 65}, {' ', 66}, {0x09, 67}, {0x0E, 71},
        {-1, 73},  {0xFF, 73}, {'a', -1}, {'{', -1}, {'~', -1}, {0x03, -1}, {0, -1},
    };
    for (const ascii_case &c : cases) {
        SCOPED_TRACE(c.character);
        EXPECT_EQ(hh_ascii_to_key(c.character), c.key);
    }
}

// The marks lie under the frame-rate text (rows 12-15): in "normal" in the
// top border, in "fit" in the side borders, in "full" over the picture and
// then only while their layer is engaged (off, the picture shows).
TEST_F(Dispatch, LayerMarksShowTheEngagedLayer) {
    const uint16_t blue = hh_rgb(0, 0, 255), black = hh_rgb(0, 0, 0), white = hh_rgb(255, 255, 255);
    const struct { int mode, left_x, right_x, width; bool off_drawn; } modes[] = {
        {0, 0, 309, 11, true},
        {1, 0, 392, 8, true},
        {2, 0, 389, 11, false},
    };
    for (const auto &m : modes) {
        hh_settings.to7_render_mode = m.mode;
        for (int layer = 0; layer < 3; ++layer) {
            SCOPED_TRACE(testing::Message() << "mode " << m.mode << " layer " << layer);
            hh_fill_screen(white);
            hh_layer_left = layer == 1;
            hh_layer_right = layer == 2;
            hh_draw_layer_marks();
            const uint16_t off = m.off_drawn ? black : white;
            for (const auto &[x, on] : {std::pair{m.left_x, layer == 1}, std::pair{m.right_x, layer == 2}}) {
                EXPECT_EQ(ui_test::pixel(x, 12), on ? blue : off);
                EXPECT_EQ(ui_test::pixel(x + m.width - 1, 15), on ? blue : off);
                EXPECT_EQ(ui_test::pixel(x, 11), white);
                EXPECT_EQ(ui_test::pixel(x, 16), white);
                if (x > 0) {
                    EXPECT_EQ(ui_test::pixel(x - 1, 12), white);
                }
                if (x + m.width < hh_screen_width) {
                    EXPECT_EQ(ui_test::pixel(x + m.width, 12), white);
                }
            }
            EXPECT_EQ(ui_test::pixel(0, 0), white) << "the frame-rate text's place is left alone";
        }
    }
    hh_settings.to7_render_mode = 0;
    hh_layer_left = hh_layer_right = 0;
}

// The menu opens inside the dispatch call and waits for Y to go back; the
// dispatcher itself never sleeps, so any sleep means the menu ran.
class DispatchMenu : public Dispatch {
protected:
    void SetUp() override {
        Dispatch::SetUp();
        hh_main_menu_reset();
    }
    ui_test::scratch_home home;
};

TEST_F(DispatchMenu, FirstRunOpensTheMenuAtTheFirstPress) {
    ui_test::write_text(home.path() / "kbd" / "default.kbd", "A=66\n");
    hh_dispatch_reset();
    std::fill(std::begin(hh_map_normal), std::end(hh_map_normal), 12345);
    to7_key_rows[2] = 0x00;   // left over: released when the start-up menu is done
    hh_layer_left = 1;
    clock.keys().wait(300).press(hh_btn_a).wait(40).release(hh_btn_a).wait(400).tap(hh_btn_y);
    clock.start_script();
    const uint32_t start = clock.now();
    frame();
    EXPECT_TRUE(std::equal(std::begin(hh_map_left), std::end(hh_map_left), hh_map_default_left));
    EXPECT_EQ(hh_map_normal[5], 66) << "the game's .kbd file is loaded over the defaults";
    EXPECT_EQ(hh_map_normal[4], hh_map_default_normal[4]);
    uint32_t ended_at = 0;
    for (int i = 0; i < 60 && !ended_at; ++i) {
        const uint32_t before = clock.now();
        const uint32_t slept = clock.slept();
        frame();
        if (clock.slept() != slept) ended_at = before + 20 - start;
        else EXPECT_EQ(to7_key_rows[2], 0x00);
    }
    EXPECT_GE(ended_at, 300u);
    EXPECT_LT(ended_at, 340u) << "the menu opens in the call that reads the press";
    EXPECT_TRUE(machine_idle());
    EXPECT_EQ(hh_layer_left, 0);
    EXPECT_TRUE(clock.keys().done());

    // Normal play from the next call on, with A as the .kbd file has it.
    frame();
    frame(hh_btn_a, true);
    EXPECT_TRUE(key_active(key_space));
}

TEST_F(DispatchMenu, FirstRunOpensTheMenuAfter800msWithoutAPress) {
    hh_dispatch_reset();
    to7_key_rows[2] = 0x00;
    clock.keys().wait(1500).tap(hh_btn_y);
    clock.start_script();
    frame();
    const uint32_t start = clock.now();   // the first call's reading
    uint32_t ended_at = 0;
    for (int i = 0; i < 60 && !ended_at; ++i) {
        const uint32_t reading = clock.now() + 20;
        const uint32_t slept = clock.slept();
        frame();
        if (clock.slept() != slept) ended_at = reading - start;
        else EXPECT_EQ(to7_key_rows[2], 0x00);
    }
    EXPECT_GE(ended_at, 800u);
    EXPECT_LT(ended_at, 820u);
    EXPECT_TRUE(machine_idle());
}

TEST_F(DispatchMenu, SelectOpensTheMenuAndEverythingIsReleasedAfter) {
    hh_settings.hh_joystick_cursor = 1;
    // Left layer + up (joystick up), then SELECT; the menu waits for all of
    // them to be let go, and Y goes back.
    clock.keys().press(hh_btn_ltrigger).wait(40).press(hh_btn_up).wait(100).press(hh_btn_select).wait(40);
    clock.keys().release(hh_btn_select | hh_btn_up | hh_btn_ltrigger).wait(300).tap(hh_btn_y);
    clock.start_script();
    const uint32_t start = clock.now();
    while (clock.now() - start < 120) frame();   // up to just before SELECT
    ASSERT_TRUE(key_active(joy_up));
    ASSERT_EQ(hh_layer_left, 1);
    const uint32_t slept = clock.slept();
    while (!clock.keys().done()) frame();
    EXPECT_GT(clock.slept(), slept);
    EXPECT_TRUE(machine_idle());
    EXPECT_EQ(hh_layer_left, 0);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_TRUE(machine_idle());
    EXPECT_EQ(hh_layer_left, 0);
}

// SELECT while L + Y rewind: the menu shows at once, before the buttons
// are let go, and the rewind ends with it.
TEST_F(DispatchMenu, SelectDuringARewindShowsTheMenuAtOnce) {
    bool menu_while_held = false;
    ui_test::watching_clock watch([&](uint32_t) {
        if ((hh_pad_word() & hh_btn_select) &&
            ui_test::text_at(50, 205, 14, hh_rgb(0, 176, 176)) == "Back to TO7-70")
            menu_while_held = true;
    });
    watch.set(clock.now());
    watch.keys().press(hh_btn_ltrigger).wait(40).press(hh_btn_y).wait(100).press(hh_btn_select).wait(600);
    watch.keys().release(hh_btn_select | hh_btn_y | hh_btn_ltrigger).wait(300).tap(hh_btn_y);
    watch.start_script();
    bool rewound = false;
    while (!watch.keys().done()) {
        watch.set(watch.now() + 19);
        hh_dispatch_frame();
        rewound = rewound || hh_rewind_active();
    }
    EXPECT_TRUE(rewound);
    EXPECT_TRUE(menu_while_held);
    EXPECT_FALSE(hh_rewind_active());
}

// Taps that fall wholly between two dispatch calls (press and release both
// queued when the call reads) each count as one press, in game and in the
// virtual keyboard, whoever took the events before: the keyboard and the
// menus read on their own, and a button they saw go up goes down anew.
class DispatchTaps : public DispatchMenu {
protected:
    enum class edge { tap, press, release };
    struct step {
        uint32_t buttons;
        edge how;
        int frames;          // dispatch calls after the step
        bool menu = false;   // the main menu opens: Y goes back 200 ms later
    };

    // What the player sees change, call by call: keys of the machine ("N+",
    // "N-"), the keyboard ("open", "close"), the main menu ("menu"), the
    // frame-rate display ("fps") and the fast-forward ("fast+", "fast-").
    std::vector<std::string> run(const std::vector<step> &steps) {
        struct watched {
            const char *name;
            int key;
        };
        const watched keys[] = {{"N", 53}, {"SPACE", key_space}, {"RETURN", key_return}};
        std::vector<std::string> seen;
        bool held[3] = {}, open = false, fast = false;
        int fps = hh_settings.to7_view_fps;
        for (const step &s : steps) {
            if (s.menu) {
                clock.keys().clear();
                clock.keys().wait(200).tap(hh_btn_y);
                clock.start_script();
            }
            if (s.how != edge::release) ui_test::push_key(s.buttons, true);
            if (s.how != edge::press) ui_test::push_key(s.buttons, false);
            for (int i = 0; i < s.frames; ++i) {
                const uint32_t slept = clock.slept();
                frame();
                for (int k = 0; k < 3; ++k)
                    if (key_active(keys[k].key) != held[k]) {
                        held[k] = !held[k];
                        seen.push_back(std::string(keys[k].name) + (held[k] ? "+" : "-"));
                    }
                if (hh_vkbd_active() != open) {
                    open = !open;
                    seen.push_back(open ? "open" : "close");
                }
                if (clock.slept() != slept) seen.push_back("menu");
                if (hh_settings.to7_view_fps != fps) {
                    fps = hh_settings.to7_view_fps;
                    seen.push_back("fps");
                }
                if (hh_fast_forward_active() != fast) {
                    fast = !fast;
                    seen.push_back(fast ? "fast+" : "fast-");
                }
            }
        }
        return seen;
    }
};

TEST_F(DispatchTaps, EveryTapBetweenTwoCallsCountsOnce) {
    constexpr uint32_t start = hh_btn_start, select = hh_btn_select, l = hh_btn_ltrigger, r = hh_btn_rtrigger;
    constexpr uint32_t a = hh_btn_a, b = hh_btn_b, y = hh_btn_y;
    using e = edge;
    struct tap_case {
        const char *name;
        std::vector<step> steps;
        std::vector<std::string> seen;
    };
    // The keyboard looks at the buttons every 150 ms (7 or 8 calls) and
    // holds a typed key 300 ms.
    const tap_case cases[] = {
        {"START opens the keyboard", {{start, e::tap, 20}}, {"open"}},
        {"START closes it, the next opens it again",
         {{start, e::tap, 20}, {start, e::tap, 20}, {start, e::tap, 20}, {start, e::tap, 20}},
         {"open", "close", "open", "close"}},
        {"held START keeps it open until the next press",
         {{start, e::press, 40}, {start, e::release, 20}, {start, e::tap, 20}}, {"open", "close"}},
        {"a game key", {{a, e::tap, 5}, {a, e::tap, 5}}, {"RETURN+", "RETURN-", "RETURN+", "RETURN-"}},
        {"a hotkey, one a second",
         {{l, e::press, 2}, {y, e::tap, 20}, {y, e::tap, 50}, {y, e::tap, 5}, {l, e::release, 2}},
         {"fps", "fps"}},
        {"C_FAST on both edges", {{r, e::press, 2}, {a, e::tap, 3}, {r, e::release, 3}}, {"fast+", "fast-"}},
        // The second tap is queued right after the call in which the menu
        // ran: its press must not pass for the first one still held.
        {"SELECT opens the menu each time",
         {{select, e::tap, 1, true}, {select, e::tap, 3, true}}, {"menu", "menu"}},
        {"A in the keyboard types", {{start, e::tap, 10}, {a, e::tap, 30}}, {"open", "N+", "N-"}},
        {"a tap while a typed key is held types after it",
         {{start, e::tap, 10}, {a, e::tap, 10}, {b, e::tap, 60}}, {"open", "N+", "N-", "SPACE+", "SPACE-"}},
        {"SELECT in the keyboard", {{start, e::tap, 10}, {select, e::tap, 10, true}}, {"open", "close", "menu"}},
    };
    for (const tap_case &c : cases) {
        SCOPED_TRACE(c.name);
        hh_dispatch_reset();
        hh_dispatch_end_first_run();
        hh_vkbd_reset();
        hh_map_left[7] = 81;   // L + Y: "C_FPS", a hotkey whose effect shows
        hh_settings.to7_view_fps = 0;
        clock.set(clock.now() + 2000);   // the hotkey limiter open
        EXPECT_EQ(run(c.steps), c.seen);
        EXPECT_TRUE(machine_idle());
    }
}

// The one-call-late release holds for a tap read in one call: press in
// call n, release at the start of call n+2.
TEST_F(Dispatch, TapOfAFrameHoldsTheKeyTwoCalls) {
    frame();
    frame(hh_btn_a, true);
    frame(hh_btn_a, false);
    ui_test::push_key(hh_btn_a, true);
    ui_test::push_key(hh_btn_a, false);
    std::vector<bool> held;
    for (int i = 0; i < 4; ++i) {
        frame();
        held.push_back(key_active(key_return));
    }
    EXPECT_EQ(held, (std::vector<bool>{true, true, false, false}));
}

// Quick save and load through the default left layer; uses the slot module.
TEST_F(DispatchMenu, SaveAndLoadHotkeysUseTheCurrentSlot) {
    ui_test::start_demo_machine();
    hh_slot_index = 0;
    hh_rescan_slots();
    for (int i = 0; i < 5; ++i) to7_run_frame();
    hh_run_hotkey(85);   // "C_SAVE"
    EXPECT_TRUE(std::filesystem::exists(home.path() / "save" / "sav_default_0.stz"));
    const std::vector<uint16_t> saved(to7_frame_buffer, to7_frame_buffer + 320 * 200);
    for (int i = 0; i < 200; ++i) to7_run_frame();
    std::fill(std::begin(to7_frame_buffer), std::end(to7_frame_buffer), 0x1234);
    hh_run_hotkey(84);   // "C_LOAD"
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), to7_frame_buffer));
}

// Quick save and load say what they did in the notice over the game, red
// when they failed.
TEST_F(DispatchMenu, QuickSaveAndLoadSayWhatHappened) {
    ui_test::start_demo_machine();
    hh_notice_reset();
    hh_slot_index = 2;
    hh_rescan_slots();
    const auto stz = home.path() / "save" / "sav_default_2.stz";
    const struct {
        const char *what;
        int hotkey;
        std::function<void()> before;
        const char *text;
        bool error;
    } cases[] = {
        {"load of an empty slot", 84, [] {}, "Slot is empty !", false},
        {"save", 85, [] {}, "Slot 2 saved !", false},
        {"load", 84, [] {}, "Slot 2 loaded !", false},
        {"load of a damaged file", 84, [&] { ui_test::write_text(stz, "not a state"); }, "Can't load file !", true},
        {"save without the folder", 85, [&] { std::filesystem::remove_all(home.path() / "save"); },
         "Can't save file !", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        hh_run_hotkey(c.hotkey);
        EXPECT_STREQ(hh_notice_text(), c.text);
        hh_fill_screen(0);
        hh_notice_draw();
        const int cells = static_cast<int>(std::strlen(c.text));
        EXPECT_EQ(ui_test::text_at(hh_notice_end_x - 6 * cells, hh_notice_y, cells,
                                   c.error ? hh_rgb(255, 0, 0) : hh_rgb(255, 255, 0)),
                  c.text);
    }
    hh_notice_reset();
}

TEST_F(DispatchMenu, ResetHotkeyClearsTheScreenAndTheGameName) {
    ui_test::start_demo_machine();
    std::snprintf(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name, "mygame");
    hh_fill_screen(hh_rgb(255, 255, 255));
    hh_run_hotkey(86);   // "C_RESET"
    EXPECT_EQ(ui_test::pixel(200, 120), hh_rgb(0, 0, 0));
    EXPECT_STREQ(hh_settings.hh_game_name, "default");
}

// A tape the program makes by recording with none attached is named after
// the game ("tape" for "default"), and its name shows over the game after
// the frame; the game keeps its name.
TEST_F(DispatchMenu, ANewTapeShowsItsName) {
    ui_test::start_demo_machine();
    const struct {
        const char *game_file, *game, *tape;
    } cases[] = {
        {"disk/mygame", "mygame", "mygame.k7"},
        {"", "default", "tape.k7"},
        {"snap/mygame", "mygame", "mygame_1.k7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tape);
        hh_notice_reset();
        to7_init_k7();   // no tape
        hh_set_game_name(c.game_file);
        to7_poke(0x6029, 0x04);   // open for writing
        cpu6809_regs r{};
        r.pc = 0xF07D;
        to7_trap(&r);
        EXPECT_EQ(r.cc & TO7_CC_C, 0);
        EXPECT_STREQ(hh_notice_text(), "");   // the machine layer draws nothing
        frame();
        EXPECT_STREQ(hh_notice_text(), c.tape);
        EXPECT_TRUE(std::filesystem::exists(home.path() / "k7" / c.tape));
        EXPECT_STREQ(hh_settings.hh_game_name, c.game);
        frame();
        EXPECT_STREQ(hh_notice_text(), c.tape);   // shown once, for its second
    }
    hh_notice_reset();
    to7_init_k7();
}

}  // namespace
