// The main menu driven by scripted buttons: its picture, navigation and
// repeat filter, the item actions and their messages, the run commands and
// the auto-run table, resets and Exit.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio.h"
#include "browser.h"
#include "cpu6809.h"
#include "dispatch.h"
#include "help.h"
#include "main_menu.h"
#include "mixer.h"
#include "png_io.h"
#include "ui_support.h"

namespace {

using ui_test::shown_message;

// Both the message log and note_question read the screen here. The row lies between the labels at
// y 145 and 165, so no menu label is mistaken for a message.
constexpr int message_x = 130;
constexpr int message_y = 155;   // the blank line under "Load State"

// The length is bounded by the array size, so a text that fills the whole array without a
// terminating zero is still read within its limits.
std::string typed_text() { return {hh_auto_type_text, strnlen(hh_auto_type_text, sizeof hh_auto_type_text)}; }

// Fixture for the tests below. Member order matters: the screen comes before the colours, home
// before the path built from it, and log before the clock that refers to it. Several tests also
// call SetUp again between table rows to return to the same starting state.
class MainMenu : public ::testing::Test {
protected:
    // SetUp does not touch the button script or the message log. Loops that call it again
    // therefore clear clock.keys() and log.texts themselves where leftovers would matter, and set
    // hh_menu_item afterwards because the reset puts it back to 10.
    void SetUp() override {
        ui_test::use_test_screen();
        hh_main_menu_reset();
        hh_help_reset();
        hh_dispatch_reset();
        hh_volume_reset();
        // The path leads into a scratch directory that the fixture does not create, so volume
        // steps do not depend on a mixer of the host. The expected volumes count from 50, the
        // value after the reset.
        hh_volume_set_device(no_mixer.c_str());
        hh_screenshot_countdown = 0;
        std::snprintf(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name, "default");
        for (hh_slot_t &slot : hh_slots) slot.used = slot.has_thumbnail = 0;
        hh_slot_index = 0;
        // Cassette mode with BASIC 128 is the one pairing in which the standard commands name
        // "CASS:", so tests that leave these two settings alone expect that form.
        hh_settings.hh_disk_mode = 0;
        hh_settings.hh_basic128 = 1;
        hh_settings.hh_screenshot_number = 0;
        hh_audio_resume();
    }
    // This runs before the members are destroyed, so the device setting is cleared while the
    // no_mixer string still exists.
    void TearDown() override { hh_volume_set_device(nullptr); }

    // Runs the menu over the script; the menu must return by itself.
    void run_menu() {
        // The script must end in a press that makes the menu return, since nothing here breaks off
        // a menu that keeps waiting. A test that uses its own watching clock starts that one and
        // calls hh_main_menu() directly instead.
        clock.start_script();
        EXPECT_EQ(hh_main_menu(), 1);
    }
    // Taps more than the 150 ms repeat plus a 100 ms idle poll apart.
    static void repeat(ui_test::script &keys, uint32_t button, int times) {
        // Held for 40 ms, a tap stays well below the 0.4 s hold delay and counts as one step. The
        // 300 ms after it exceed the 250 ms that repeat and poll can add up to.
        for (int i = 0; i < times; ++i) keys.tap(button, 40, 300);
    }
    // The question on the message line, noted once as it appears.
    void note_question(std::vector<std::string> &asked) const {
        // The question "press B to confirm !" has 20 characters, so reading 22 cells would also
        // show up to two stray characters behind it. Text in another colour is not matched.
        const std::string text = ui_test::text_at(message_x, message_y, 22, red);
        // The clock calls this again and again while the question stands, so a text equal to the
        // last one noted is dropped. A question that disappears and returns with the same words is
        // therefore still counted once.
        if (!text.empty() && (asked.empty() || asked.back() != text)) asked.push_back(text);
    }
    static bool screen_is_black() {
        for (int y = 0; y < hh_screen_height; ++y)
            for (int x = 0; x < hh_screen_width; ++x)
                if (ui_test::pixel(x, y) != hh_rgb(0, 0, 0)) return false;
        return true;
    }

    // Members are initialised in declaration order and SetUp runs only after the constructor, too
    // late for the colour members. The comma expression calls use_test_screen() at this point and
    // yields true just to have a value to store.
    const bool screen_ready = (ui_test::use_test_screen(), true);   // before the colours below
    ui_test::scratch_home home;
    const std::string no_mixer = (home.path() / "no-mixer" / "mixer").string();
    ui_test::message_log log{message_x, message_y};
    // The clock holds a reference to log, not a copy, so tests can read log.texts after the menu
    // returns. Being declared later, the clock is also destroyed first.
    ui_test::watching_clock clock{std::ref(log)};
    const uint16_t white = hh_rgb(255, 255, 255);
    const uint16_t cyan = hh_rgb(0, 176, 176);
    const uint16_t red = hh_rgb(255, 0, 0);
    const uint16_t green = hh_rgb(0, 255, 0);
    const uint16_t pink = hh_rgb(255, 0, 128);
};

// The second value marks the error style. The reset notices use that style too, although nothing
// has failed there.
shown_message info(const char *text) { return {text, false}; }
shown_message error(const char *text) { return {text, true}; }

// ---- Picture ----------------------------------------------------------------

TEST_F(MainMenu, DrawsEveryLabelInItsColourWithTheValues) {
    // Item 0 is the highlighted one, which is why the screenshot line and its number are expected
    // in white. One hh_volume_up() takes the volume from 50 to the 52 in the table, and command 2
    // is LOADM.
    hh_menu_item = 0;
    hh_settings.hh_screenshot_number = 3;
    hh_volume_up();
    hh_command_index = 2;
    hh_draw_main_menu();

    struct line {
        int x, y;
        const char *text;
        uint16_t colour;
    } lines[] = {
        {50, 5, "Save Screenshot :", white}, {160, 5, "3", white},
        {50, 15, "Volume          :", cyan},  {160, 15, "52", cyan},
        {50, 25, "Rewind K7       :", cyan},  {160, 25, "0", cyan},
        {50, 35, "Command         : LOADM", cyan},
        {50, 55, "Load Slot", cyan},          {50, 65, "Save Slot", cyan},
        {50, 75, "Delete Slot", cyan},        {50, 95, "Help", green},
        {50, 115, "Load Disk 0", cyan},       {50, 125, "Load Disk 1", cyan},
        {50, 135, "Load K7", cyan},           {50, 145, "Load State", cyan},
        {50, 165, "Keyboard", cyan},          {50, 175, "Settings", cyan},
        {50, 195, "Soft Reset", cyan},        {50, 205, "Back to TO7-70", cyan},
        {50, 225, "Exit", red},               {360 - 6 * 13, 5, "Game: default", white},
    };
    // One cell more than the text is read, so an extra character directly behind a label fails the
    // comparison. The game title is right-aligned: 13 characters of 6 pixels end at x 360, so it
    // starts at 282.
    for (const line &l : lines)
        EXPECT_EQ(ui_test::text_at(l.x, l.y, static_cast<int>(std::strlen(l.text)) + 1, l.colour), l.text)
            << "at (" << l.x << ", " << l.y << ")";

    // Only the highlighted line is white; Exit and Help keep their colours until highlighted.
    for (int item : {7, 16}) {
        // Item 7 is Help on row 95 and item 16 is Exit on row 225. Five cells are read for the
        // four letters, and the first label must have gone back to cyan once it is no longer
        // highlighted.
        hh_menu_item = item;
        hh_draw_main_menu();
        EXPECT_EQ(ui_test::text_at(50, item == 7 ? 95 : 225, 5, white), item == 7 ? "Help" : "Exit");
        EXPECT_EQ(ui_test::text_at(50, 5, 17, cyan), "Save Screenshot :");
    }
}

TEST_F(MainMenu, SlotColumnMarksTheCurrentSlotAndShowsItsThumbnail) {
    hh_slots[2].used = 1;
    hh_slots[4].used = 1;
    hh_slot_index = 2;
    hh_draw_main_menu();
    const char *expected[] = {"0 - empty", "1 - empty", "2 - used", "3 - empty", "4 - used"};
    // Slot k is on row 55 + 10 * k, so slot 4 is at y 95. Reading in pink for slot 2 and in cyan
    // for the others checks the marking of the current slot together with the text.
    for (int k = 0; k < hh_slot_count; ++k)
        EXPECT_EQ(ui_test::text_at(140, 55 + 10 * k, 9, k == 2 ? pink : cyan), expected[k]) << "slot " << k;

    // The default thumbnail alone, as reference.
    std::vector<uint16_t> default_picture;
    // The reference is drawn on a cleared screen at the place where the menu puts the thumbnail,
    // then read back as 160 by 100 pixels. Both sides of the later comparison have thus gone
    // through the same screen format.
    hh_fill_screen(0);
    ASSERT_NE(hh_default_thumbnail(), nullptr);
    hh_blit(200, 40, hh_default_thumbnail());
    for (int y = 40; y < 140; ++y)
        for (int x = 200; x < 360; ++x) default_picture.push_back(ui_test::pixel(x, y));
    auto thumbnail_area = [] {
        std::vector<uint16_t> area;
        for (int y = 40; y < 140; ++y)
            for (int x = 200; x < 360; ++x) area.push_back(ui_test::pixel(x, y));
        return area;
    };

    // A slot without a thumbnail shows the default one; with one, its own.
    hh_draw_main_menu();
    EXPECT_EQ(thumbnail_area(), default_picture);
    // The slot owns a surface even while has_thumbnail is 0, so the flag and not the pointer
    // decides which picture appears. The flat colour makes the expected area 16000 equal pixels.
    SDL_Surface *own = hh_slots[2].thumbnail;
    SDL_FillRect(own, nullptr, hh_rgb(10, 200, 30));
    hh_slots[2].has_thumbnail = 1;
    hh_draw_main_menu();
    EXPECT_EQ(thumbnail_area(), std::vector<uint16_t>(160 * 100, hh_rgb(10, 200, 30)));
    // Another slot's thumbnail is not shown for the current one.
    hh_slot_index = 4;
    // Slot 4 is used but has no thumbnail, so the default picture must return even though slot 2
    // still has its own.
    hh_draw_main_menu();
    EXPECT_EQ(thumbnail_area(), default_picture);
}

TEST_F(MainMenu, SlotIndexOutsideTheTableIsBroughtBackToSlotZero) {
    for (int bad : {5, -1, 1000000, -2147483647}) {
        hh_slot_index = bad;
        hh_draw_main_menu();
        EXPECT_EQ(hh_slot_index, 0);
        EXPECT_EQ(ui_test::text_at(140, 55, 9, pink), "0 - empty");
    }
    // The correction must come before the step: 7 becomes 0, and left from 0 wraps to 4. A step
    // taken straight from 7 would not end on 4.
    hh_slot_index = 7;
    hh_menu_item = 4;
    clock.keys().wait(300).tap(hh_btn_left).tap(hh_btn_y);
    run_menu();
    EXPECT_EQ(hh_slot_index, 4);
}

// ---- Input loop -------------------------------------------------------------

// A button alone, or held while a second one is pressed and released: the
// menu sees every change of the word (first, first+second, first again),
// each held for less than the 150 ms repeat.
TEST_F(MainMenu, ButtonsMoveStepAndActPerTheirWord) {
    // A second of 0 means a lone press. Rows start from volume 50, slot 0 and command 0, so a
    // differing value in the last three columns is the effect of the buttons. Left on item 5, for
    // example, wraps the slot from 0 to 4, and left on item 3 wraps the command from 0 to 3.
    struct step_case {
        int item;
        uint32_t first, second;
        int item_after;
        int volume_after;
        int slot_after;
        int command_after;
    } cases[] = {
        {0, hh_btn_up, 0, 16, 50, 0, 0},
        {16, hh_btn_down, 0, 0, 50, 0, 0},
        {2, hh_btn_b, hh_btn_up, 1, 50, 0, 0},       // B rewinds, B+up moves up, B on Volume does nothing
        {1, hh_btn_b, hh_btn_left, 1, 50, 0, 0},     // left acts only alone
        {1, hh_btn_a, hh_btn_right, 1, 50, 0, 0},
        {1, hh_btn_left, 0, 1, 48, 0, 0},
        {1, hh_btn_right, 0, 1, 52, 0, 0},
        {1, hh_btn_a, 0, 1, 50, 0, 0},
        {5, hh_btn_left, 0, 5, 50, 4, 0},
        {6, hh_btn_right, 0, 6, 50, 1, 0},
        {3, hh_btn_left, 0, 3, 50, 0, 3},
        {3, hh_btn_right, 0, 3, 50, 0, 1},
        {15, hh_btn_x, 0, 15, 50, 0, 0},
        {15, hh_btn_ltrigger, 0, 15, 50, 0, 0},
        {15, hh_btn_start, 0, 15, 50, 0, 0},
    };
    for (const step_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " buttons " << c.first << " then " << c.second);
        SetUp();
        clock.keys().clear();
        hh_menu_item = c.item;
        ui_test::script &keys = clock.keys();
        keys.wait(300).press(c.first).wait(c.second ? 60 : 0);   // a lone press is seen once
        // The three waits of 60 ms give the words first, first+second and first again. The first
        // button is down for 180 ms in total, but no single word lasts as long as the repeat time.
        if (c.second) keys.press(c.second).wait(60).release(c.second).wait(60);
        keys.release(c.first).wait(200).tap(hh_btn_y);
        run_menu();
        EXPECT_TRUE(keys.done());
        EXPECT_EQ(hh_menu_item, c.item_after);
        EXPECT_EQ(hh_volume_get(), c.volume_after);
        EXPECT_EQ(hh_slot_index, c.slot_after);
        EXPECT_EQ(hh_command_index, c.command_after);
    }
}

TEST_F(MainMenu, StepsWrapAtBothEnds) {
    hh_menu_item = 3;
    repeat(clock.keys().wait(300), hh_btn_right, 5);   // RUN -> LOAD -> LOADM -> DIR -> RUN -> LOAD
    // Down goes from item 3 to item 4, Load Slot, where right steps the slot instead of the
    // command.
    clock.keys().tap(hh_btn_down);
    repeat(clock.keys(), hh_btn_right, 6);              // slot 0 .. 4, 0, 1
    clock.keys().tap(hh_btn_y);
    run_menu();
    // Five steps over four commands and six steps over five slots both end on 1. An index that
    // stopped at the end would give 3 and 4 instead.
    EXPECT_EQ(hh_command_index, 1);
    EXPECT_EQ(hh_slot_index, 1);
}

// A press moves the volume one step of 2; a hold repeats after 0.4 s, then
// about every 150 ms.
TEST_F(MainMenu, VolumeStepsOncePerPressAndRepeatsWhenHeld) {
    // Each row starts at 50. A hold of 470 ms contains the steps at 0 and 400 ms and so gives 54,
    // while 5000 ms contains about thirty steps, more than the 25 that lead to 100, and thus tests
    // the upper limit.
    const struct {
        uint32_t button, hold_ms;
        int volume;
    } cases[] = {
        {hh_btn_right, 40, 52}, {hh_btn_right, 100, 52}, {hh_btn_right, 300, 52}, {hh_btn_left, 390, 48},
        {hh_btn_right, 470, 54},    // 0, 400, 550
        {hh_btn_left, 1000, 40},    // 0, 400, 550, 700, 850, 1000 at most
        {hh_btn_right, 5000, 100},  // up to the top and no further
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hold_ms);
        SetUp();
        hh_menu_item = 1;
        clock.keys().clear();
        clock.keys().wait(300).press(c.button).wait(c.hold_ms).release(c.button).wait(200).tap(hh_btn_y);
        run_menu();
        // The last repeats fall close to the release, and the press may be noticed up to one poll
        // late. Four steps give 42 and five give 40, so both results are accepted.
        if (c.hold_ms == 1000) {
            EXPECT_GE(hh_volume_get(), 40);
            EXPECT_LE(hh_volume_get(), 42);
        } else {
            EXPECT_EQ(hh_volume_get(), c.volume);
        }
    }
}

// The menu waits for held buttons only; a release still ends a press, so
// pressing the same button again is a new press: the volume's 0.4 s hold
// applies to every press, and a quick second tap is not a repeat to drop.
TEST_F(MainMenu, PressingTheSameButtonAgainIsANewPress) {
    // Each press lasts 300 ms, below the hold delay, so two presses give 50 + 2 * 2 = 54. If the
    // delay were counted from the first press, the second would already be past 0.4 s and would
    // repeat.
    hh_menu_item = 1;
    clock.keys().wait(300).press(hh_btn_right).wait(300).release(hh_btn_right).wait(300);
    clock.keys().press(hh_btn_right).wait(300).release(hh_btn_right).wait(200).tap(hh_btn_y);
    run_menu();
    EXPECT_EQ(hh_volume_get(), 54);

    SetUp();
    hh_menu_item = 0;
    // The gap of 40 ms is shorter than the 150 ms repeat time, so a filter that ignored the
    // release would drop the second tap and leave the item at 1.
    clock.keys().wait(300).tap(hh_btn_down, 30, 40).tap(hh_btn_down, 30, 200).tap(hh_btn_y);
    run_menu();
    EXPECT_EQ(hh_menu_item, 2);
}

// A press moves once, however long it lasts up to 0.4 s; held, it moves
// again after 0.4 s, then every 150 ms.
TEST_F(MainMenu, HoldingDownMovesAfter400MsThenEvery150Ms) {
    const struct { uint32_t hold_ms; int moves; } cases[] = {{200, 1}, {380, 1}, {700, 3}};
    for (auto c : cases) {
        SCOPED_TRACE(c.hold_ms);
        // The item starts at 0, so the number of moves is also the expected item. With 700 ms
        // held, even a press seen 100 ms late leaves 600 ms, enough for the move at 552 but not
        // for one near 703.
        hh_menu_item = 0;
        clock.keys().clear();
        // Moves at 0, 401 and 552 ms after the press is seen (seen within 100 ms of it).
        clock.keys().wait(300).press(hh_btn_down).wait(c.hold_ms).release(hh_btn_down).wait(200).tap(hh_btn_y);
        run_menu();
        EXPECT_EQ(hh_menu_item, c.moves);
    }
}

TEST_F(MainMenu, AudioIsPausedInsideAndResumedWithBlackScreensAfter) {
    std::vector<int> paused;
    // The callback samples the pause state as the clock advances inside the menu, which a check
    // after the return could not do. This clock has its own script, so it is started here rather
    // than through run_menu().
    ui_test::watching_clock watch([&](uint32_t) { paused.push_back(hh_audio_paused()); });
    watch.keys().wait(300).tap(hh_btn_down).tap(hh_btn_select);
    watch.start_script();
    EXPECT_EQ(hh_main_menu(), 1);
    // Without this check an empty list would pass the count below without having sampled anything.
    ASSERT_FALSE(paused.empty());
    EXPECT_EQ(std::count(paused.begin(), paused.end(), 0), 0) << "sound played while the menu was open";
    EXPECT_EQ(hh_audio_paused(), 0);
    EXPECT_TRUE(screen_is_black());
    EXPECT_EQ(hh_menu_item, 11);
}

TEST_F(MainMenu, ReopensOnTheItemItWasLeftOn) {
    EXPECT_EQ(hh_menu_item, 10);
    // The script covers two visits. The first Y ends the first run with the remaining taps unread,
    // and the second run goes on with them: 10 to 9, then 9 to 8.
    clock.keys().wait(300).tap(hh_btn_up).tap(hh_btn_y).wait(300).tap(hh_btn_up).tap(hh_btn_y);
    run_menu();
    EXPECT_EQ(hh_menu_item, 9);
    EXPECT_FALSE(clock.keys().done());
    run_menu();
    EXPECT_EQ(hh_menu_item, 8);
}

// ---- Item actions -----------------------------------------------------------

TEST_F(MainMenu, ScreenshotItemStartsTheCountdownAndLeaves) {
    for (uint32_t button : {hh_btn_b, hh_btn_a, hh_btn_left, hh_btn_right}) {
        SetUp();
        clock.keys().clear();
        hh_menu_item = 0;
        // The Down after the button is a probe. If the item closes the menu, nobody reads it and
        // the item stays 0, whereas a menu still open would move to item 1. Other tests below use
        // the same trick.
        clock.keys().wait(300).tap(button).tap(hh_btn_down);
        run_menu();
        EXPECT_EQ(hh_screenshot_countdown, 10);
        EXPECT_EQ(hh_menu_item, 0) << "the menu stayed open";
        EXPECT_TRUE(screen_is_black());
    }
}

TEST_F(MainMenu, RewindShowsItsMessageAndTheCounterBackAtZero) {
    ui_test::start_demo_machine();
    ASSERT_TRUE(to7_load_k7(ui_test::fixture("k7/xmessner_tests_2blocs.k7").c_str()));
    // The tape is placed by hand and the counter set to -1, so the number shown has to follow from
    // the position: 1234 appears as 12, its whole hundreds.
    to7_k7.position = 1234;
    to7_k7.counter = -1;
    hh_menu_item = 2;
    hh_draw_main_menu();
    EXPECT_EQ(ui_test::text_at(160, 25, 6, white), "12");

    clock.keys().wait(300).tap(hh_btn_b).tap(hh_btn_y);
    run_menu();
    EXPECT_EQ(log.texts, std::vector<shown_message>{info("K7 rewinded !")});
    EXPECT_EQ(to7_k7_counter(), 0);
    hh_draw_main_menu();
    EXPECT_EQ(ui_test::text_at(160, 25, 6, white), "0");
}

TEST_F(MainMenu, EmptySlotMessageLeavesOnLoadAndStaysOnDelete) {
    struct slot_case {
        int item;
        bool leaves;
    } cases[] = {{4, true}, {6, false}};
    for (const slot_case &c : cases) {
        SCOPED_TRACE(c.item);
        SetUp();
        clock.keys().clear();
        log.texts.clear();
        hh_menu_item = c.item;
        // The 1200 ms leave time for the message before the probing Down. After Load the menu is
        // gone and the item stays 4, while after Delete the Down moves it from 6 to 7.
        clock.keys().wait(300).tap(hh_btn_b).wait(1200).tap(hh_btn_down).tap(hh_btn_y);
        run_menu();
        EXPECT_EQ(log.texts, std::vector<shown_message>{info("Slot is empty !")});
        EXPECT_EQ(hh_menu_item, c.leaves ? c.item : c.item + 1);
    }
}

TEST_F(MainMenu, FailedSlotOperationsShowTheirErrorAndStay) {
    // Slot 1 counts as used but has no file.
    struct failure_case {
        int item;
        const char *message;
        bool asks;
    } cases[] = {{4, "Can't load file !", false}, {6, "Can't delete file !", true}};
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.message);
        SetUp();
        clock.keys().clear();
        log.texts.clear();
        hh_slot_index = 1;
        // The flag is set by hand, with no save file behind it, so the menu gets past its
        // empty-slot check and the file operation itself has to fail.
        hh_slots[1].used = 1;
        hh_menu_item = c.item;
        clock.keys().wait(300).tap(hh_btn_b);
        // Delete asks before it acts, so a second B is needed to reach the failure. Load has no
        // question.
        if (c.asks) clock.keys().wait(300).tap(hh_btn_b);
        clock.keys().wait(1200).tap(hh_btn_down).tap(hh_btn_y);
        run_menu();
        EXPECT_EQ(log.texts, std::vector<shown_message>{error(c.message)});
        EXPECT_EQ(hh_menu_item, c.item + 1);
    }
}

// Depends on the slot operations (slots.cpp).
TEST_F(MainMenu, SlotsAreSavedLoadedAndDeletedWithTheirMessages) {
    ui_test::start_demo_machine();
    // The file name is made of the game name, "default" from SetUp, and the slot number.
    const auto stz = home.path() / "save" / "sav_default_3.stz";
    hh_slot_index = 3;
    hh_menu_item = 5;
    // Save (stays), up to Load Slot, load (leaves).
    clock.keys().wait(300).tap(hh_btn_b).wait(1200).tap(hh_btn_up).tap(hh_btn_b).wait(1200).tap(hh_btn_down);
    run_menu();
    EXPECT_EQ(log.texts, (std::vector<shown_message>{info("File saved !"), info("File loaded !")}));
    EXPECT_TRUE(std::filesystem::exists(stz));
    // Save leaves the item at 5, Up moves it to 4, and the load closes the menu before the last
    // Down. Had the menu stayed open, the item would be 5 again.
    EXPECT_EQ(hh_menu_item, 4);
    hh_draw_main_menu();
    EXPECT_EQ(ui_test::text_at(140, 85, 9, pink), "3 - used");

    // Delete, confirmed with B (stays).
    log.texts.clear();
    clock.keys().clear();
    hh_menu_item = 6;
    clock.keys().wait(300).tap(hh_btn_b).wait(300).tap(hh_btn_b).wait(1200).tap(hh_btn_down).tap(hh_btn_y);
    run_menu();
    EXPECT_EQ(log.texts, std::vector<shown_message>{info("File deleted !")});
    EXPECT_FALSE(std::filesystem::exists(stz));
    EXPECT_EQ(hh_menu_item, 7);

    // Without the save folder nothing can be written.
    std::filesystem::remove_all(home.path() / "save");
    // With the folder removed, the save fails although the machine and the slot are in order. The
    // script needs no probe here because only the message is checked.
    log.texts.clear();
    clock.keys().clear();
    hh_menu_item = 5;
    clock.keys().wait(300).tap(hh_btn_b).wait(1200).tap(hh_btn_y);
    run_menu();
    EXPECT_EQ(log.texts, std::vector<shown_message>{error("Can't save file !")});
}

// Deleting a slot asks first, as Exit does: any other button than B keeps it.
TEST_F(MainMenu, DeleteSlotAsksFirst) {
    ui_test::start_demo_machine();
    const auto stz = home.path() / "save" / "sav_default_2.stz";
    hh_slot_index = 2;
    // The slot is saved by a direct call and not through the menu, so no "File saved !" message
    // gets into the log that must stay empty.
    ASSERT_EQ(hh_slot_save(2), 0);
    std::vector<std::string> asked;
    // The fixture's clock is not the one running here, so its log has to be called by hand next to
    // the question recorder.
    ui_test::watching_clock watch([&](uint32_t ms) {
        log(ms);
        note_question(asked);
    });
    hh_menu_item = 6;
    watch.keys().wait(300).tap(hh_btn_b).wait(300).tap(hh_btn_a).wait(300).tap(hh_btn_y);
    watch.start_script();
    EXPECT_EQ(hh_main_menu(), 1);
    EXPECT_EQ(asked, std::vector<std::string>{"press B to confirm !"});
    // The log does not count the question as a message, so an empty list means that cancelling
    // shows neither a success nor an error.
    EXPECT_TRUE(log.texts.empty());
    EXPECT_TRUE(std::filesystem::exists(stz));
    EXPECT_EQ(hh_menu_item, 6);
}

TEST_F(MainMenu, HelpOpensTheViewerAndComesBackToTheMenu) {
    hh_menu_item = 7;
    // The first Down belongs to the viewer and the second, after SELECT, to the menu. That is why
    // the help page ends at 1 and the item at 8 rather than 9. A top of 1 also needs at least two
    // help lines, more than the single line shown for a missing file.
    clock.keys().wait(300).tap(hh_btn_b).wait(300).tap(hh_btn_down).tap(hh_btn_select).wait(300).tap(hh_btn_down).tap(
        hh_btn_y);
    run_menu();
    EXPECT_GT(hh_help_count, 0);
    EXPECT_EQ(hh_help_top, 1);
    EXPECT_EQ(hh_menu_item, 8);
    EXPECT_TRUE(clock.keys().done());
}

// Depends on the file browser (browser.cpp): its list of "./k7/" and
// "./disk/", B to choose, Y to leave.
TEST_F(MainMenu, LoadingAFileShowsTheOutcome) {
    ui_test::start_demo_machine();
    std::filesystem::copy_file(ui_test::fixture("k7/xmessner_tests_1bloc.k7"), "k7/Sky Race.k7");
    std::filesystem::copy_file(ui_test::fixture("sap/widedot_vscroll_0.sap"), "disk/good.sap");
    ui_test::write_text("disk/broken.sap", "not a disk image");
    // The expected game name is the chosen file's name without its extension. Leaving the browser
    // keeps "default", and a null game skips the check, as in the row with the broken image.
    struct load_case {
        int item;
        const char *dir, *file;   // file null: leave the browser with Y
        std::vector<shown_message> messages;
        bool leaves;
        const char *game;
    } cases[] = {
        {10, "./k7/", "Sky Race.k7", {info("File loaded !")}, true, "Sky Race"},
        {8, "./disk/", "good.sap", {info("File loaded !")}, true, "good"},
        {9, "./disk/", "broken.sap", {error("Can't load file !")}, false, nullptr},
        {10, "./k7/", nullptr, {}, false, "default"},
    };
    for (const load_case &c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no choice");
        SetUp();
        clock.keys().clear();
        log.texts.clear();
        hh_browser_reset();
        int position = 0;
        if (c.file) {
            // The file's place in the list is looked up instead of assumed, so the test does not
            // depend on the sort order or on other entries. The second reset lets the browser
            // opened by the menu start afresh, so position counts the Down taps from its first
            // entry.
            hh_list_dir(c.dir, c.item == 10 ? hh_kind_k7 : hh_kind_sap);
            while (position < hh_browser_count() && std::string(hh_browser_entry(position)->name) != c.file)
                ++position;
            ASSERT_LT(position, hh_browser_count());
            hh_browser_reset();
        }
        hh_menu_item = c.item;
        ui_test::script &keys = clock.keys();
        keys.wait(300).tap(hh_btn_b).wait(300);
        repeat(keys, hh_btn_down, position);
        // A Y still held after the browser returns would leave the menu as well.
        keys.tap(c.file ? hh_btn_b : hh_btn_y, 0).wait(1200).tap(hh_btn_down).tap(hh_btn_y);
        run_menu();
        EXPECT_EQ(log.texts, c.messages);
        EXPECT_EQ(hh_menu_item, c.leaves ? c.item : c.item + 1);
        if (c.game) {
            EXPECT_STREQ(hh_settings.hh_game_name, c.game);
        }
    }
}

// The soft reset keeps RAM, the cold one clears the bytes at 0x60D1, 0x60FE
// and 0x60FF; both restart the processor at the reset vector and rewind.
TEST_F(MainMenu, ResetsReachTheMachineThenLeave) {
    // The soft reset is tried from its own item with two buttons, the cold reset with the right
    // trigger from two unrelated items, to show that it does not depend on the highlighted line.
    struct reset_case {
        int item;
        uint32_t buttons;
        const char *notice;
        bool clears;
    } cases[] = {
        {14, hh_btn_b, "Soft Reset TO7-70 !", false},
        {14, hh_btn_right, "Soft Reset TO7-70 !", false},
        {1, hh_btn_rtrigger, "Cold Reset TO7-70 !", true},
        {16, hh_btn_rtrigger, "Cold Reset TO7-70 !", true},
    };
    for (const reset_case &c : cases) {
        SCOPED_TRACE(c.notice);
        SetUp();
        clock.keys().clear();
        log.texts.clear();
        ui_test::start_demo_machine();
        ASSERT_TRUE(to7_load_k7(ui_test::fixture("k7/xmessner_tests_2blocs.k7").c_str()));
        to7_k7.position = 500;
        to7_k7.counter = -1;
        // A few frames move the program counter away from the reset vector, which the ASSERT_NE
        // below confirms. The marker byte is written only afterwards, so these frames cannot
        // overwrite it before the reset.
        for (int frame = 0; frame < 5; ++frame) to7_run_frame();
        to7_poke(0x60FF, 0x5A);
        const int reset_vector = to7_read_word(0xFFFE);
        cpu6809_regs regs;
        cpu6809_get_regs(&regs);
        ASSERT_NE(regs.pc, reset_vector);

        hh_menu_item = c.item;
        clock.keys().wait(300).tap(c.buttons).tap(hh_btn_down);
        run_menu();
        EXPECT_EQ(log.texts, std::vector<shown_message>{error(c.notice)});
        cpu6809_get_regs(&regs);
        EXPECT_EQ(regs.pc, reset_vector);
        EXPECT_EQ(to7_peek(0x60FF), c.clears ? 0 : 0x5A);
        EXPECT_EQ(to7_k7_counter(), 0);
        EXPECT_EQ(hh_menu_item, c.item) << "the menu stayed open";
        // Right on item 14 and the trigger on the Volume line must not also count as a volume
        // step.
        EXPECT_EQ(hh_volume_get(), 50);
    }
}

TEST_F(MainMenu, BackToTheMachineLeavesOnEveryButton) {
    for (uint32_t button : {hh_btn_b, hh_btn_a, hh_btn_left, hh_btn_right, hh_btn_y, hh_btn_select}) {
        SetUp();
        clock.keys().clear();
        hh_menu_item = 15;
        clock.keys().wait(300).tap(button).tap(hh_btn_down);
        run_menu();
        EXPECT_EQ(hh_menu_item, 15);
        // The unread Down shows that the first button alone closed the menu.
        EXPECT_FALSE(clock.keys().done());
    }
}

// ---- Exit -------------------------------------------------------------------

TEST_F(MainMenu, ExitConfirmedWithBEndsTheProcessWithStatusZero) {
    hh_menu_item = 16;
    clock.keys().wait(300).tap(hh_btn_b).wait(300).tap(hh_btn_b);
    // The statement runs in a child process, so the exit ends that child and the test run
    // continues. Nothing the menu changes there is visible afterwards.
    EXPECT_EXIT(run_menu(), testing::ExitedWithCode(0), "");
}

TEST_F(MainMenu, ExitCancelledReturnsToTheMenuOnExit) {
    std::vector<std::string> asked;
    ui_test::watching_clock watch([&](uint32_t) { note_question(asked); });
    hh_menu_item = 16;
    // A answers the question with no and Y then leaves the menu. If the A had ended the menu
    // itself, the Y would remain unread and the done() check would fail.
    watch.keys().wait(300).tap(hh_btn_b).wait(300).tap(hh_btn_a).wait(300).tap(hh_btn_y);
    watch.start_script();
    EXPECT_EQ(hh_main_menu(), 1);
    EXPECT_EQ(asked, std::vector<std::string>{"press B to confirm !"});
    EXPECT_EQ(hh_menu_item, 16);
    EXPECT_TRUE(watch.keys().done());
}

// ---- Commands and the auto-run table ----------------------------------------

TEST_F(MainMenu, StandardCommandsFollowTheMediumAndTheBasic) {
    // "CASS:" appears only with disk mode 0 and BASIC 128 set, and the other pairings use empty
    // quotes. DIR exists in disk mode alone, and an index outside 0 to 3 gives an empty text.
    struct command_case {
        int command, disk_mode, basic128;
        const char *text;
    } cases[] = {
        {0, 0, 1, "RUN\"CASS:\"\n"},     {1, 0, 1, "LOAD\"CASS:\",,R\n"},
        {2, 0, 1, "LOADM\"CASS:\",,R\n"}, {3, 0, 1, ""},
        {0, 1, 1, "RUN\"\"\n"},          {1, 1, 1, "LOAD\"\",,R\n"},
        {2, 1, 1, "LOADM\"\",,R\n"},     {3, 1, 1, "DIR\n"},
        {0, 0, 0, "RUN\"\"\n"},          {1, 0, 0, "LOAD\"\",,R\n"},
        {2, 0, 0, "LOADM\"\",,R\n"},     {3, 0, 0, ""},
        {2, 1, 0, "LOADM\"\",,R\n"},     {3, 1, 0, "DIR\n"},
        {-1, 1, 1, ""},                  {4, 1, 1, ""},
    };
    for (const command_case &c : cases) {
        hh_settings.hh_disk_mode = c.disk_mode;
        hh_settings.hh_basic128 = c.basic128;
        EXPECT_EQ(hh_command_text(c.command), c.text)
            << "command " << c.command << " disk " << c.disk_mode << " basic128 " << c.basic128;
    }
}

TEST_F(MainMenu, RunTableFollowsTheTextFileGrammar) {
    ui_test::write_text("run.txt",
                        "mygame=A\n"
                        "MYGAME=B\n"
                        "#comment=not an entry\n"
                        "x = y\n"
                        "no equals sign\n"
                        "crlf=LOADM\"\",,R\r\n"
                        "two=a=b\n"
                        "=nameless\n"
                        "last line without end=Z");
    EXPECT_EQ(hh_load_run_table(), 0);
    // The later of two equal names wins and case is ignored. Blanks around the equals sign are
    // dropped from the stored name but not from the name asked for, so "x" is found and "x " is
    // not. The first equals sign splits the line, which keeps "a=b" whole.
    struct lookup_case {
        const char *game;
        const char *command;   // null: no entry
    } cases[] = {
        {"MyGame", "B"}, {"mygame", "B"},        {"#comment", nullptr}, {"x", "y"},
        {"x ", nullptr},  {"crlf", "LOADM\"\",,R"}, {"two", "a=b"},       {"", "nameless"},
        {"no equals sign", nullptr},             {"LAST LINE WITHOUT END", "Z"},
        {"default", nullptr},
    };
    for (const lookup_case &c : cases) {
        const char *found = hh_find_run_command(c.game);
        if (!c.command)
            EXPECT_EQ(found, nullptr) << '"' << c.game << '"';
        else
            EXPECT_STREQ(found, c.command) << '"' << c.game << '"';
    }
    EXPECT_EQ(hh_find_run_command(nullptr), nullptr);

    // The game's entry replaces the standard command, typed as stored; DIR
    // never looks at the table.
    std::snprintf(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name, "MyGame");
    // Disk mode is needed for the DIR check, since command 3 has no text without it. The entry
    // comes back as "B" with no line end added, unlike the standard commands.
    hh_settings.hh_disk_mode = 1;
    for (int command : {0, 1, 2}) EXPECT_EQ(hh_command_text(command), "B");
    EXPECT_EQ(hh_command_text(3), "DIR\n");
}

TEST_F(MainMenu, RunTableMissingOrUnreadableIsEmpty) {
    std::filesystem::remove("run.txt");
    EXPECT_EQ(hh_load_run_table(), 1);
    EXPECT_EQ(hh_find_run_command("default"), nullptr);
    // A directory of that name exists but cannot be read as text, so this is a failure other than
    // a missing file. The standard command must still work after it.
    std::filesystem::create_directory("run.txt");
    EXPECT_EQ(hh_load_run_table(), 1);
    EXPECT_EQ(hh_command_text(0), "RUN\"CASS:\"\n");
}

TEST_F(MainMenu, ShippedRunTableHoldsOnlyExampleEntries) {
    // Overwriting is requested because copy_file otherwise reports an error when the scratch
    // folder already has a run.txt.
    std::filesystem::copy_file(std::string(SEPTANTE_DATA) + "/run.txt", "run.txt",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(hh_load_run_table(), 0);
    EXPECT_EQ(hh_find_run_command("default"), nullptr);
    EXPECT_STREQ(hh_find_run_command("My Cassette Game"), "LOADM\"CASS:\",,R");
}

TEST_F(MainMenu, CommandItemTypesTheTextAndLeaves) {
    // The row with a null text is DIR without a disk: the item still closes the menu, but no
    // typing may start.
    struct typed_case {
        int command, disk_mode, basic128;
        const char *typed;   // null: nothing typed
    } cases[] = {
        {2, 0, 1, "LOADM\"CASS:\",,R\n"},
        {2, 1, 1, "LOADM\"\",,R\n"},
        {2, 0, 0, "LOADM\"\",,R\n"},
        {3, 0, 0, nullptr},
        {3, 1, 1, "DIR\n"},
    };
    for (const typed_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << " disk " << c.disk_mode);
        SetUp();
        clock.keys().clear();
        hh_settings.hh_disk_mode = c.disk_mode;
        hh_settings.hh_basic128 = c.basic128;
        hh_menu_item = 3;
        hh_command_index = c.command;
        clock.keys().wait(300).tap(hh_btn_b).tap(hh_btn_down);
        run_menu();
        EXPECT_EQ(hh_menu_item, 3) << "the menu stayed open";
        EXPECT_EQ(hh_auto_type_active(), c.typed != nullptr);
        // The buffer is compared only when typing is active, as its content has no defined meaning
        // for the row that types nothing.
        if (c.typed) {
            EXPECT_EQ(typed_text(), c.typed);
        }
    }
}

TEST_F(MainMenu, CommandItemTypesTheGamesRunTableEntry) {
    ui_test::write_text("run.txt", "mygame=A\nMYGAME=B\n");
    ASSERT_EQ(hh_load_run_table(), 0);
    std::snprintf(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name, "MyGame");
    hh_menu_item = 3;
    // No Y is needed, because the command item closes the menu itself.
    clock.keys().wait(300).tap(hh_btn_b);
    run_menu();
    EXPECT_EQ(typed_text(), "B");
}

}  // namespace
