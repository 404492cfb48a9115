// The settings: defaults, ".set" files, the BASIC cartridge switch and the
// menu driven by scripted buttons.
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio.h"
#include "clock.h"
#include "dispatch.h"
#include "settings_menu.h"
#include "slots.h"
#include "ui_support.h"

namespace {

using field_t = int hh_settings_t::*;
using messages = std::vector<ui_test::shown_message>;

// The menu waits for every button to be released on entry: the script
// starts after that.
constexpr uint32_t first_key_ms = 100;
// Scripts count their moves from this line: item 9 is two presses up, "Save settings" (12) one
// press down and "Reset settings" (13) two. Moving a menu line means recounting the presses in the
// tests below.
constexpr int start_item = 11;   // "Load settings"
constexpr int message_x = 210, message_y = 165;   // under the last line

std::string read_text(const std::filesystem::path &path) {
    const std::vector<uint8_t> bytes = ui_test::read_file(path);
    return {bytes.begin(), bytes.end()};
}

// A byte copy of the record, padding included, to prove what did not change.
struct record_copy {
    unsigned char bytes[sizeof(hh_settings_t)];
    record_copy() { std::memcpy(bytes, &hh_settings, sizeof bytes); }
    // Gives field access into the copied bytes, so a test can edit the copy into the record it
    // expects before calling matches_live().
    hh_settings_t &get() { return *reinterpret_cast<hh_settings_t *>(bytes); }
    // Compares the whole record, so a change to a field that the test never named fails as well.
    bool matches_live() const { return std::memcmp(bytes, &hh_settings, sizeof bytes) == 0; }
};

// A 4 KB cartridge image whose first byte tells it apart.
void write_cartridge(const char *path, uint8_t marker) {
    std::string image(4096, ' ');
    image[0] = static_cast<char>(marker);
    ui_test::write_text(path, image);
}

// Both differ from 0, which cartridge() returns when nothing is inserted, so a missing cartridge
// can't pass for either image.
constexpr uint8_t basic128_marker = 0xAA, basic_marker = 0xBB;

// Shared state for the tests. The machine, clock, audio and hh_settings are global, so what one
// case changes is still there for the next. Tests that loop over a table therefore call SetUp()
// again at the top of each round.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        ui_test::use_test_screen();
        white = hh_rgb(255, 255, 255);
        // The scripts count their presses from start_item, so the menu must not remember the line
        // where an earlier script left it.
        hh_settings_menu_reset();
        hh_settings.hh_cpu_clock_applied = 0;
        // hh_settings_default() leaves this field and hh_basic128 as they are, so they are set by
        // hand; otherwise a 7 from another test would carry over.
        hh_settings.hh_skip_max_frame = 0;
        hh_settings.hh_basic128 = 1;
        hh_settings_default();
        // The game name picks the file: with this one, saving and loading use set/default.set.
        std::snprintf(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name, "default");
    }
    // Also runs after tests that never started the machine, and after those that have already
    // released it.
    void TearDown() override { to7_release(); }

    // The demo machine with the BASIC 128 stand-in inserted, and a RAM byte
    // that a cold reset clears and a soft reset keeps.
    void start_machine() {
        // Both images are written up front because switching the BASIC version later reads the
        // other one from this folder.
        write_cartridge("memo7/basic128.m7", basic128_marker);
        write_cartridge("memo7/basic.m7", basic_marker);
        ui_test::start_demo_machine();
        ASSERT_TRUE(to7_load_memo7("./memo7/basic128.m7"));
        // The reset comes before the 0x5A is planted, since a cold reset would wipe it and
        // cold_reset_seen() would then be true from the start.
        to7_cold_reset();
        hh_settings.hh_basic128 = 1;
        to7_pages[6][0xFE] = 0x5A;
    }
    // The count is checked first, so that no bank is read when there is no cartridge.
    static uint8_t cartridge() { return to7_mem_config.cart_count ? to7_mem_config.cart_bank[0][0] : 0; }
    // Means something only if the byte was set to a non-zero value beforehand, as start_machine()
    // does.
    static bool cold_reset_seen() { return to7_pages[6][0xFE] == 0; }

    static void repeat(ui_test::script &keys, uint32_t button, int times) {
        for (int i = 0; i < times; ++i) keys.tap(button);
    }
    // Runs the menu over the script; it must leave by itself.
    static void run_menu(ui_test::fake_clock &clock) {
        // The caller must have queued all its buttons by now. The return value alone wouldn't
        // reveal a menu that left too soon, hence the check that no button is left over.
        clock.start_script();
        EXPECT_EQ(hh_settings_menu(), 1);
        EXPECT_TRUE(clock.keys().done()) << "the menu left before the script ended";
    }

    // As a member it is built before SetUp() and destroyed after TearDown(). Calling SetUp() again
    // doesn't renew it, so files written by one round of a loop are still there in the next.
    ui_test::scratch_home home;
    uint16_t white = 0;
};

TEST_F(Settings, DefaultsLeaveSkipFrameAndBasicAndReachTheMachine) {
    for (field_t f : {&hh_settings_t::to7_snd_enable, &hh_settings_t::to7_speed_limiter,
                      &hh_settings_t::to7_auto_fire_period, &hh_settings_t::to7_render_mode,
                      &hh_settings_t::hh_joystick_cursor, &hh_settings_t::hh_cpu_clock, &hh_settings_t::hh_display_lr,
                      &hh_settings_t::to7_view_fps, &hh_settings_t::to7_joystick_player, &hh_settings_t::to7_auto_fire,
                      &hh_settings_t::hh_screenshot_number, &hh_settings_t::hh_skip_max_frame,
                      &hh_settings_t::hh_basic128, &hh_settings_t::hh_disk_mode})
        hh_settings.*f = 7;
    // The state outside the record is moved off its defaults too: a clock still at 400 would show
    // that only the record had been reset.
    hh_settings.hh_cpu_clock_applied = 400;
    hh_clock_set(400);
    to7_joystick_player = 1;
    hh_audio_set_enable(0);

    hh_settings_default();
    record_copy expected;
    hh_settings_t &e = expected.get();
    EXPECT_EQ(e.to7_snd_enable, 1);
    EXPECT_EQ(e.to7_speed_limiter, 50);
    EXPECT_EQ(e.to7_auto_fire_period, 6);
    EXPECT_EQ(e.hh_cpu_clock, 336);
    EXPECT_EQ(e.hh_cpu_clock_applied, 336);
    for (int v : {e.to7_render_mode, e.hh_joystick_cursor, e.hh_display_lr, e.to7_view_fps, e.to7_joystick_player,
                  e.to7_auto_fire, hh_auto_fire_level(), e.hh_screenshot_number})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(e.hh_skip_max_frame, 7);
    EXPECT_EQ(e.hh_basic128, 7);
    EXPECT_EQ(e.hh_disk_mode, 7);
    // The last three checks look past the record, at the clock, the joystick and the audio output
    // that have to follow it.
    EXPECT_EQ(hh_clock_current(), 336);
    EXPECT_EQ(to7_joystick_player, 0);
    EXPECT_EQ(hh_audio_enabled(), 1);
}

TEST_F(Settings, AFileStoresTheKeysItNamesAsTheyAre) {
    struct change {
        field_t field;
        int value;
    };
    // Each row lists just the fields its text may change. Keys match in either case, lines may end
    // in CRLF, and numbers are stored without clamping, so -5 and 1000 stay. "abc" reads as 0 and
    // 99999999999 stops at INT_MAX. A clock value goes into both hh_cpu_clock and
    // hh_cpu_clock_applied.
    struct reading_case {
        const char *text;
        // An empty list means the record must not change: a "#" line, a key without "=", an
        // unknown key, and two real fields that a file may not set. The last row covers a UTF-8
        // byte order mark and blanks around keys and values.
        std::vector<change> changes;
    } cases[] = {
        {"TO7_VIEW_FPS=1\n", {{&hh_settings_t::to7_view_fps, 1}}},
        {"to7_speed_limiter=-5\r\nto7_auto_fire_period=-1\nhh_skip_max_frame=1000\n",
         {{&hh_settings_t::to7_speed_limiter, -5}, {&hh_settings_t::to7_auto_fire_period, -1},
          {&hh_settings_t::hh_skip_max_frame, 1000}}},
        {"hh_cpu_clock=9999\n", {{&hh_settings_t::hh_cpu_clock, 9999}, {&hh_settings_t::hh_cpu_clock_applied, 9999}}},
        {"to7_snd_enable=abc\nHH_DISPLAY_LR=99999999999\n",
         {{&hh_settings_t::to7_snd_enable, 0}, {&hh_settings_t::hh_display_lr, INT_MAX}}},
        {"#to7_snd_enable=0\nto7_render_mode\nunknown=4\nto7_joystick_player=1\nhh_basic128=0\n", {}},
        {"\xEF\xBB\xBF hh_joystick_cursor = 1 \r\n\tto7_view_fps\t=\t1\n",
         {{&hh_settings_t::hh_joystick_cursor, 1}, {&hh_settings_t::to7_view_fps, 1}}},
    };
    for (const reading_case &c : cases) {
        SetUp();
        ui_test::write_text("set/t.set", c.text);
        // Copied after SetUp() and before the load, so the expected record is the defaults plus
        // the row's changes.
        record_copy expected;
        for (const change &ch : c.changes) expected.get().*ch.field = ch.value;
        // Turned on first, so that the row storing 0 in to7_snd_enable has to switch it off.
        hh_audio_set_enable(1);
        EXPECT_EQ(hh_set_load("set/t.set"), 0) << c.text;
        EXPECT_TRUE(expected.matches_live()) << c.text;
        EXPECT_EQ(hh_audio_enabled(), hh_settings.to7_snd_enable != 0) << c.text;   // the audio output follows
    }
    // A clock outside the handheld's range is stored, but the clock keeps its frequency.
    EXPECT_EQ(hh_clock_current(), 336);

    // A missing file and a folder in place of a file both return 1 and leave the record untouched.
    for (const char *path : {"set/missing.set", "set"}) {
        record_copy before;
        EXPECT_EQ(hh_set_load(path), 1) << path;
        EXPECT_TRUE(before.matches_live()) << path;
    }
}

TEST_F(Settings, SavingWritesNineLinesThatReadBack) {
    hh_settings.hh_cpu_clock = 346;
    hh_settings.hh_joystick_cursor = 1;
    hh_settings.hh_skip_max_frame = 3;
    hh_settings.hh_display_lr = 1;
    hh_settings.to7_snd_enable = 0;
    hh_settings.to7_render_mode = 0;
    hh_settings.to7_speed_limiter = INT_MIN;
    hh_settings.to7_view_fps = 1;
    hh_settings.to7_auto_fire_period = 19;
    // Loading sets hh_cpu_clock_applied along with hh_cpu_clock. It has to be 346 before the save
    // too, or the reloaded record would differ from the saved copy in that field.
    hh_settings_apply_clock(346);
    ASSERT_EQ(hh_set_save_game(), 0);
    EXPECT_EQ(read_text("set/default.set"),
              "hh_cpu_clock=346\nhh_joystick_cursor=1\nhh_skip_max_frame=3\nhh_display_lr=1\nto7_snd_enable=0\n"
              "to7_render_mode=0\nto7_speed_limiter=-2147483648\nto7_view_fps=1\nto7_auto_fire_period=19\n");
    record_copy saved;
    // The defaults don't touch this field, so it is cleared by hand; the 3 can then come back only
    // from the file.
    hh_settings.hh_skip_max_frame = 0;
    hh_settings_default();
    EXPECT_EQ(hh_set_load_game(), 0);
    EXPECT_TRUE(saved.matches_live());
}

TEST_F(Settings, AFailedSaveReportsAndKeepsTheOldFile) {
    ui_test::write_text("set/default.set", "to7_view_fps=1\n");
    // A folder occupies the temporary file's name, so the save fails before it can replace the old
    // file.
    std::filesystem::create_directory("set/default.set.tmp");
    EXPECT_EQ(hh_set_save_game(), 1);
    EXPECT_EQ(read_text("set/default.set"), "to7_view_fps=1\n");

    std::filesystem::remove_all("set");
    // Saving doesn't create the missing folder; it returns 1.
    EXPECT_EQ(hh_set_save_game(), 1);
    EXPECT_FALSE(std::filesystem::exists("set"));

    // A game name too long for a file name of the system has its file
    // under its start and a hash of the whole.
    std::filesystem::create_directory("set");
    std::snprintf(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name, "%s", std::string(255, 'g').c_str());
    EXPECT_EQ(hh_set_save_game(), 0);
    EXPECT_EQ(hh_set_load_game(), 0);
    // 247 characters plus ".set" and ".tmp" make 255, a common limit for a file name, whereas the
    // full 255-character name would pass it with ".set" alone.
    EXPECT_TRUE(std::filesystem::is_regular_file("set/" + hh_game_file_stem(247) + ".set"));
}

TEST_F(Settings, BasicVersionSwitchesTheCartridgeOrSoftResets) {
    start_machine();
    // The rows run in order on one machine, each starting from the cartridge the previous one
    // left. Asking for the version already inserted gives a soft reset; a change gives a cold one,
    // and so does the failed change in the last row.
    struct switch_case {
        int version;
        bool cartridge_missing;
        int basic128_after;
        uint8_t cartridge_after;
        bool cold;
    } cases[] = {
        {1, false, 1, basic128_marker, false},
        {0, false, 0, basic_marker, true},
        {0, false, 0, basic_marker, false},
        {1, false, 1, basic128_marker, true},
        // A cartridge that cannot be read leaves the old one, and the record says so.
        {0, true, 1, basic128_marker, true},
    };
    for (const switch_case &c : cases) {
        if (c.cartridge_missing) std::filesystem::remove("memo7/basic.m7");
        // Planted again for each row: after a cold reset the byte is 0, and the soft reset that
        // follows would be taken for another cold one.
        to7_pages[6][0xFE] = 0x5A;
        hh_set_basic_version(c.version);
        EXPECT_EQ(hh_settings.hh_basic128, c.basic128_after) << c.version;
        EXPECT_EQ(cartridge(), c.cartridge_after) << c.version;
        EXPECT_EQ(cold_reset_seen(), c.cold) << c.version;
    }
}

// ---- The menu -------------------------------------------------------------

TEST_F(Settings, SteppingKeepsEveryValueInTheMenusRange) {
    // The clock moves by 10 within 224 to 432, so 426 goes to 432, not 436. The speed limiter
    // wraps between 0 and 60, while skip frame stops at 0 and 25. A value out of range is kept
    // until a button steps it: 9999 then drops to 432. The auto-fire period is shown one higher
    // than stored, so INT_MAX appears as 2147483648. An unknown render mode is shown and stepped
    // as mode 0.
    struct step_case {
        int item;
        field_t field;
        int start;
        uint32_t button;   // 0: only shown, left with Y
        int after;
        const char *shown;
    } cases[] = {
        {9, &hh_settings_t::hh_cpu_clock, 432, hh_btn_right, 432, "432"},
        {9, &hh_settings_t::hh_cpu_clock, 224, hh_btn_left, 224, "224"},
        {9, &hh_settings_t::hh_cpu_clock, 336, hh_btn_right, 346, "346"},
        {9, &hh_settings_t::hh_cpu_clock, 426, hh_btn_right, 432, "432"},
        {9, &hh_settings_t::hh_cpu_clock, 226, hh_btn_a, 224, "224"},
        {9, &hh_settings_t::hh_cpu_clock, 9999, 0, 9999, "9999"},
        {9, &hh_settings_t::hh_cpu_clock, 9999, hh_btn_left, 432, "432"},
        {9, &hh_settings_t::hh_cpu_clock, INT_MIN, hh_btn_right, 224, "224"},
        {2, &hh_settings_t::to7_speed_limiter, 60, hh_btn_right, 0, "no"},
        {2, &hh_settings_t::to7_speed_limiter, 0, hh_btn_left, 60, "60 fps"},
        {2, &hh_settings_t::to7_speed_limiter, 50, hh_btn_b, 49, "49 fps"},
        {2, &hh_settings_t::to7_speed_limiter, -5, 0, -5, "-5 fps"},
        {2, &hh_settings_t::to7_speed_limiter, -5, hh_btn_right, 0, "no"},
        {2, &hh_settings_t::to7_speed_limiter, -5, hh_btn_left, 60, "60 fps"},
        {2, &hh_settings_t::to7_speed_limiter, 500, hh_btn_right, 0, "no"},
        {2, &hh_settings_t::to7_speed_limiter, 500, hh_btn_left, 60, "60 fps"},
        {3, &hh_settings_t::hh_skip_max_frame, 1000, hh_btn_right, 25, "25"},
        {3, &hh_settings_t::hh_skip_max_frame, 1000, hh_btn_left, 25, "25"},
        {3, &hh_settings_t::hh_skip_max_frame, 0, hh_btn_left, 0, "0"},
        {3, &hh_settings_t::hh_skip_max_frame, INT_MIN, hh_btn_right, 0, "0"},
        {7, &hh_settings_t::to7_auto_fire_period, -1, 0, -1, "0"},
        {7, &hh_settings_t::to7_auto_fire_period, -1, hh_btn_right, 0, "1"},
        {7, &hh_settings_t::to7_auto_fire_period, 19, hh_btn_right, 19, "20"},
        {7, &hh_settings_t::to7_auto_fire_period, INT_MAX, 0, INT_MAX, "2147483648"},
        {7, &hh_settings_t::to7_auto_fire_period, INT_MAX, hh_btn_left, 19, "20"},
        {0, &hh_settings_t::to7_snd_enable, 1, hh_btn_left, 0, "no"},
        {0, &hh_settings_t::to7_snd_enable, 5, hh_btn_a, 0, "no"},
        {4, &hh_settings_t::to7_view_fps, 0, hh_btn_right, 1, "yes"},
        {6, &hh_settings_t::hh_joystick_cursor, 0, hh_btn_a, 1, "yes"},
        {8, &hh_settings_t::hh_display_lr, 1, hh_btn_right, 0, "no"},
        {5, &hh_settings_t::to7_render_mode, 0, hh_btn_right, 1, "fit"},
        {5, &hh_settings_t::to7_render_mode, 1, hh_btn_a, 2, "full"},
        {5, &hh_settings_t::to7_render_mode, 2, hh_btn_right, 0, "normal"},
        {5, &hh_settings_t::to7_render_mode, 0, hh_btn_left, 2, "full"},
        {5, &hh_settings_t::to7_render_mode, 3, 0, 3, "normal"},
        {5, &hh_settings_t::to7_render_mode, 3, hh_btn_right, 1, "fit"},
        {5, &hh_settings_t::to7_render_mode, -7, hh_btn_left, 2, "full"},
    };
    for (const step_case &c : cases) {
        SetUp();
        hh_settings.*c.field = c.start;
        std::string shown;
        // Lines are 10 pixels apart from 5, so item 9 is read at 95.
        const int y = 5 + 10 * c.item;
        // While the menu waits for a button its picture is on the screen.
        ui_test::watching_clock clock([&](uint32_t ms) {
            // Overwritten at each such wait, so the text that remains is from the last picture
            // before the menu left, with the step already made.
            if (ms == 100) shown = ui_test::text_at(190, y, 12, white);
        });
        clock.keys().wait(first_key_ms);
        repeat(clock.keys(), hh_btn_up, start_item - c.item);
        if (c.button) clock.keys().tap(c.button);
        // SELECT carries the stepped value from the menu's copy into the record. Rows without a
        // button leave with Y, and the odd starting value must survive.
        clock.keys().tap(c.button ? hh_btn_select : hh_btn_y);
        run_menu(clock);
        EXPECT_EQ(hh_settings.*c.field, c.after) << c.item << " from " << c.start;
        EXPECT_EQ(shown, c.shown) << c.item << " from " << c.start;
    }
}

TEST_F(Settings, LeavingAppliesTheCopyOrDropsIt) {
    struct leave_case {
        const char *how;
        std::function<void(ui_test::script &)> leave;
        bool applied;
    } cases[] = {
        {"SELECT", [](ui_test::script &k) { k.tap(hh_btn_select); }, true},
        {"Back to Menu", [](ui_test::script &k) { repeat(k, hh_btn_down, 4); k.tap(hh_btn_a); }, true},
        {"Y", [](ui_test::script &k) { k.tap(hh_btn_y); }, false},
    };
    for (const leave_case &c : cases) {
        SetUp();
        start_machine();
        // Static so that the lambda needs no capture and still converts to a plain function
        // pointer. It is initialized only once, hence the separate reset for each case.
        static int applied_calls;
        applied_calls = 0;
        hh_set_settings_applied_hook([] { ++applied_calls; });
        ui_test::fake_clock clock;
        // Active Joystick -> player 2, Clock 336 -> 346, Basic version -> 1.0.
        clock.keys().wait(first_key_ms);
        // From item 11, ten up reach item 1, eight down item 9, and one more item 10. "Back to
        // Menu" is then four further down, at 14.
        repeat(clock.keys(), hh_btn_up, 10);
        clock.keys().tap(hh_btn_right);
        repeat(clock.keys(), hh_btn_down, 8);
        clock.keys().tap(hh_btn_right).tap(hh_btn_down).tap(hh_btn_right);
        c.leave(clock.keys());
        run_menu(clock);
        EXPECT_EQ(hh_settings.to7_joystick_player, c.applied ? 1 : 0) << c.how;
        EXPECT_EQ(to7_joystick_player, c.applied ? 1 : 0) << c.how;
        EXPECT_EQ(hh_settings.hh_cpu_clock, c.applied ? 346 : 336) << c.how;
        EXPECT_EQ(hh_settings.hh_cpu_clock_applied, c.applied ? 346 : 336) << c.how;
        EXPECT_EQ(hh_clock_current(), c.applied ? 346 : 336) << c.how;
        // Tests for at least one call, not for an exact number.
        EXPECT_EQ(applied_calls > 0, c.applied) << c.how;
        hh_set_settings_applied_hook(nullptr);
        EXPECT_EQ(hh_settings.hh_basic128, c.applied ? 0 : 1) << c.how;
        EXPECT_EQ(cartridge(), c.applied ? basic_marker : basic128_marker) << c.how;
        EXPECT_EQ(cold_reset_seen(), c.applied) << c.how;
        // The next round starts a machine of its own, so this one is released here and not left to
        // TearDown().
        to7_release();
    }
}

TEST_F(Settings, ResettingKeepsSkipFrameAndTheRightShoulderLeaves) {
    struct reset_case {
        const char *how;
        std::function<void(ui_test::script &)> keys;
    } cases[] = {
        // "Reset settings" stays in the menu; SELECT then applies the refreshed copy.
        {"Reset settings", [](ui_test::script &k) { repeat(k, hh_btn_down, 2); k.tap(hh_btn_a).tap(hh_btn_select); }},
        {"right shoulder", [](ui_test::script &k) { k.tap(hh_btn_rtrigger); }},
    };
    for (const reset_case &c : cases) {
        SetUp();
        hh_settings.hh_skip_max_frame = 7;
        hh_settings.to7_speed_limiter = 10;
        hh_settings.to7_joystick_player = 1;
        // Passes player 2 on to the machine, so that the reset has to undo it there as well as in
        // the record.
        hh_settings_apply_joystick();
        ui_test::message_log log(message_x, message_y);
        // Passed by reference: a copy of the log would collect the messages and leave log.texts
        // empty.
        ui_test::watching_clock clock(std::ref(log));
        clock.keys().wait(first_key_ms);
        c.keys(clock.keys());
        run_menu(clock);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ(log.texts, (messages{{"Reset Settings !", true}})) << c.how;
        EXPECT_EQ(hh_settings.hh_skip_max_frame, 7) << c.how;
        // With the menu's copy not refreshed, SELECT would put the 10 back.
        EXPECT_EQ(hh_settings.to7_speed_limiter, 50) << c.how;
        EXPECT_EQ(to7_joystick_player, 0) << c.how;
    }
}

TEST_F(Settings, SaveSettingsAppliesThenWritesAndReports) {
    for (bool folder : {true, false}) {
        SetUp();
        if (!folder) std::filesystem::remove_all("set");
        ui_test::message_log log(message_x, message_y);
        ui_test::watching_clock clock(std::ref(log));
        // Speed limiter 50 -> 51, then "Save settings", then Y: the save applied it.
        clock.keys().wait(first_key_ms);
        // Nine up from item 11 reach the speed limiter (2), and ten down from there "Save
        // settings" (12).
        repeat(clock.keys(), hh_btn_up, 9);
        clock.keys().tap(hh_btn_right);
        repeat(clock.keys(), hh_btn_down, 10);
        clock.keys().tap(hh_btn_a).tap(hh_btn_y);
        run_menu(clock);
        // Holds in both rounds: the new value stays applied even when the file can't be written.
        EXPECT_EQ(hh_settings.to7_speed_limiter, 51);
        if (folder) {
            EXPECT_EQ(log.texts, (messages{{"File saved !", false}}));
            // The line breaks on both sides make this match a whole line; they work because the
            // key isn't on the file's first line.
            EXPECT_NE(read_text("set/default.set").find("\nto7_speed_limiter=51\n"), std::string::npos);
        } else {
            EXPECT_EQ(log.texts, (messages{{"Can't save file !", true}}));
        }
    }
}

// What the menu draws hides none of its texts: its message lies under the
// lines (not over "Basic version"'s value) and a long game title is cut
// before "Sound enable"'s value.
TEST_F(Settings, MessagesAndTheTitleHideNoValue) {
    std::snprintf(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name, "%s",
                  "A game whose name runs on and on");
    // The selected line's value is drawn in white and the others in cyan. The cursor is on "Save
    // settings" here, so both values are looked for in cyan.
    const uint16_t cyan = hh_rgb(0, 176, 176);
    std::vector<std::string> seen;
    ui_test::message_log log(message_x, message_y);
    ui_test::watching_clock clock([&](uint32_t ms) {
        // Only the wait that keeps the message on screen matters, since that is when it could
        // cover something.
        if (ms != 1000) return;
        log(ms);
        seen.push_back(ui_test::text_at(190, 5, 4, cyan));        // "Sound enable"
        seen.push_back(ui_test::text_at(190, 105, 10, cyan));     // "Basic version"
        // Reads 24 characters where the cut title has 23, so a title running one letter further
        // would show.
        seen.push_back(ui_test::text_at(216, 5, 24, white));     // the title
    });
    clock.keys().wait(first_key_ms);
    clock.keys().tap(hh_btn_down).tap(hh_btn_a).tap(hh_btn_y);   // "Save settings"
    run_menu(clock);
    EXPECT_EQ(log.texts, (messages{{"File saved !", false}}));
    // Three entries also mean that the message was shown just once.
    EXPECT_EQ(seen, (std::vector<std::string>{"yes", "1.0 128", "Game: A game whose name"}));
}

}  // namespace
