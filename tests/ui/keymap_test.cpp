// The key mapping: ".kbd" files, the bulk operations and the menu driven by
// scripted buttons.
#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "dispatch.h"
#include "keymap.h"
#include "slots.h"
#include "ui_support.h"
#include "vkbd.h"

namespace {

// One slot per line of a ".kbd" file, 51 in all. An index from 0 to 16 is the normal layer, 17 to
// 33 the left one and 34 to 50 the right one.
constexpr int slots = hh_kbd_lines;
using messages = std::vector<ui_test::shown_message>;

// The 51 slots in file order: normal, left, right.
struct tables {
    int32_t v[slots];
    // The live tables are three separate arrays, so this copies them into one run of 51 values.
    // The local table starts uninitialised; the loop fills it completely because hh_button_slots
    // is 17, the same step as the fixed offsets. Slot 5 of the right layer, for example, lands at
    // 39.
    static tables of(const int32_t *normal, const int32_t *left, const int32_t *right) {
        tables t;
        for (int i = 0; i < hh_button_slots; ++i) {
            t.v[i] = normal[i];
            t.v[i + 17] = left[i];
            t.v[i + 34] = right[i];
        }
        return t;
    }
    static tables live() { return of(hh_map_normal, hh_map_left, hh_map_right); }
    static tables defaults() { return of(hh_map_default_normal, hh_map_default_left, hh_map_default_right); }
    static tables filled(int32_t value) {
        tables t;
        for (int32_t &x : t.v) x = value;
        return t;
    }
    // The reverse of of(): writes the program's global tables. It leaves the layer flags
    // hh_layer_left and hh_layer_right alone, so tests that care about them set them separately.
    void make_live() const {
        for (int i = 0; i < hh_button_slots; ++i) {
            hh_map_normal[i] = v[i];
            hh_map_left[i] = v[i + 17];
            hh_map_right[i] = v[i + 34];
        }
    }
    // The struct has no comparison of its own; a vector lets EXPECT_EQ compare all slots at once
    // and print the values when they differ.
    std::vector<int32_t> values() const { return {v, v + slots}; }
};

// The match is exact and case-sensitive, so callers pass the upper-case names even where the file
// text under test uses lower case.
int slot_of(const char *name) {
    for (int i = 0; i < slots; ++i)
        if (std::string(hh_kbd_names[i]) == name) return i;
    // An unknown name marks the test as failed but does not stop it. Slot 0 is returned so that
    // the caller can still index its table.
    ADD_FAILURE() << "no slot " << name;
    return 0;
}

// A ".kbd" file's text as the writer puts it: one NAME=value line per slot.
std::string kbd_text(const int32_t *values) {
    std::string text;
    for (int i = 0; i < slots; ++i) text += std::string(hh_kbd_names[i]) + "=" + std::to_string(values[i]) + "\n";
    return text;
}

// Turns the bytes into a string so that tests can compare a whole file or search it for single
// lines.
std::string read_text(const std::filesystem::path &path) {
    const std::vector<uint8_t> bytes = ui_test::read_file(path);
    return {bytes.begin(), bytes.end()};
}

class Keymap : public ::testing::Test {
protected:
    // The screen is set up before the two colours are computed, and the menu, the virtual keyboard
    // and the mapping are reset so that no state carries over from an earlier test. The game name
    // "default" makes the per-game file "kbd/default.kbd".
    void SetUp() override {
        ui_test::use_test_screen();
        white = hh_rgb(255, 255, 255);
        green = hh_rgb(0, 255, 0);
        hh_keymap_menu_reset();
        hh_vkbd_reset();
        hh_map_reset();
        std::snprintf(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name, "default");
    }
    // Runs the menu over the script; it must leave by itself.
    void run_menu(ui_test::fake_clock &clock) {
        clock.start_script();
        hh_keymap_menu();
        // The whole script must have been played, so a script for this helper may not hold any
        // button after the one that leaves the menu. Tests that watch messages start the script
        // themselves and skip this check.
        EXPECT_TRUE(clock.keys().done()) << "the menu left before the script ended";
    }
    static void repeat(ui_test::script &keys, uint32_t button, int times) {
        for (int i = 0; i < times; ++i) keys.tap(button);
    }
    ui_test::scratch_home home;
    uint16_t white = 0, green = 0;
};

// The menu waits for every button to be released on entry: the script
// starts after that.
constexpr uint32_t first_key_ms = 100;

// Item 8 "X        :" is 9 up from the starting item 17, item 16 "JoyRight :" one up.
constexpr int ups_to_x = 9;

TEST_F(Keymap, NamesAreThreeGroupsOfSeventeenInButtonOrder) {
    EXPECT_STREQ(hh_kbd_names[0], "UP");
    EXPECT_STREQ(hh_kbd_names[12], "JOY_FIRE");
    EXPECT_STREQ(hh_kbd_names[16], "JOY_LEFT");
    for (int i = 0; i < hh_button_slots; ++i) {
        // The left operand is a std::string, which makes this a comparison of characters and not
        // of two pointers. It ties the fixed offsets 17 and 34 to the order of the names in the
        // file.
        EXPECT_EQ("L_" + std::string(hh_kbd_names[i]), hh_kbd_names[i + 17]);
        EXPECT_EQ("R_" + std::string(hh_kbd_names[i]), hh_kbd_names[i + 34]);
    }
}

TEST_F(Keymap, ReadingStartsFromTheDefaultsAndStoresWhatLinesName) {
    struct change {
        const char *name;
        int32_t value;
    };
    // Each text is paired with the slots that must differ from the defaults. Names match in either
    // case, blanks around names and values are dropped, and a leading byte order mark is skipped.
    // Lines starting with # or lacking an equals sign count for nothing, "abc" reads as 0 and "7x"
    // as 7, -99999999999 is held at INT_MIN, and the later of two lines for a slot wins.
    struct reading_case {
        const char *text;
        std::vector<change> changes;
    } cases[] = {
        {"x=84\n", {{"X", 84}}},
        {"UP=72\r\n", {{"UP", 72}}},
        {"#UP=1\n", {}},
        {"UP\n", {}},
        {"UP=abc\n", {{"UP", 0}}},
        {"UP =5\n", {{"UP", 5}}},
        {"\xEF\xBB\xBF DOWN = 6 \n", {{"DOWN", 6}}},
        {"l_joy_left=3\nR_a=-2\nJoy_Fire= 7x\n", {{"L_JOY_LEFT", 3}, {"R_A", -2}, {"JOY_FIRE", 7}}},
        {"UP=2147483647\nDOWN=-99999999999\nLEFT=1000\n", {{"UP", INT_MAX}, {"DOWN", INT_MIN}, {"LEFT", 1000}}},
        {"UP=1\nUP=2\n", {{"UP", 2}}},
        {"", {}},
    };
    for (const reading_case &c : cases) {
        ui_test::write_text("kbd/t.kbd", c.text);
        // Every slot holds 55 and both flags are 1 before the load, so a slot that was not first
        // put back to its default, or a flag that was not cleared, shows up. The empty file must
        // therefore give the full defaults.
        tables::filled(55).make_live();
        hh_layer_left = hh_layer_right = 1;
        EXPECT_EQ(hh_kbd_load("kbd/t.kbd"), 0) << c.text;
        tables expected = tables::defaults();
        for (const change &ch : c.changes) expected.v[slot_of(ch.name)] = ch.value;
        EXPECT_EQ(tables::live().values(), expected.values()) << c.text;
        EXPECT_EQ(hh_layer_left, 0);
        EXPECT_EQ(hh_layer_right, 0);
    }
}

TEST_F(Keymap, AFileThatCannotBeReadChangesNothingButTheLayerFlags) {
    // A directory can be opened for reading on Linux and fail only at the first read, so this
    // covers a later failure than the missing file does.
    std::filesystem::create_directory("kbd/dir.kbd");
    for (const char *path : {"kbd/missing.kbd", "kbd/dir.kbd"}) {
        // The nines show whether a failed load has already put defaults into the tables: a loader
        // that resets first and opens the file afterwards would fail here.
        tables::filled(9).make_live();
        hh_layer_left = 1;
        EXPECT_EQ(hh_kbd_load(path), 1) << path;
        EXPECT_EQ(tables::live().values(), tables::filled(9).values()) << path;
        EXPECT_EQ(hh_layer_left, 0);
    }
}

TEST_F(Keymap, SavingWritesFiftyOneLinesThatReadBackTheSame) {
    hh_map_reset();
    ASSERT_EQ(hh_kbd_save("kbd/d.kbd"), 0);
    const std::string text = read_text("kbd/d.kbd");
    // The first four lines take 6, 9, 8 and 8 characters, which makes 31. Changing a default of
    // these slots, or their order, changes this text.
    EXPECT_EQ(text.substr(0, 31), "UP=73\nRIGHT=74\nDOWN=75\nLEFT=72\n") << "depends on the dispatcher's defaults";

    tables t;
    // The values run from -20 in steps of 7, so no two slots share one and a swapped pair is
    // noticed. Slots 3 and 50 then take the extremes of int32_t, which must survive being written
    // as text and read back.
    for (int i = 0; i < slots; ++i) t.v[i] = i * 7 - 20;
    t.v[3] = INT_MIN;
    t.v[50] = INT_MAX;
    t.make_live();
    ASSERT_EQ(hh_kbd_save("kbd/t.kbd"), 0);
    EXPECT_EQ(read_text("kbd/t.kbd"), kbd_text(t.v));

    // Overwrites the tables between saving and loading; otherwise the last check would pass even
    // if the load did nothing.
    tables::filled(1).make_live();
    ASSERT_EQ(hh_kbd_load("kbd/t.kbd"), 0);
    EXPECT_EQ(tables::live().values(), t.values());
}

// "C_FAST" (91) came after the 51 names were fixed: a file written before it
// (the old defaults, right layer A = RETURN) reads as it always did, and a
// file that maps a button to it keeps it through a save and a load.
TEST_F(Keymap, OldFilesKeepTheirMeaningAndFastForwardRoundTrips) {
    // Three rows of 17 values, one for each layer. The right layer's A is index 34 + 5 = 39, which
    // holds 67 here.
    const int32_t old_defaults[slots] = {
        73, 74, 75, 72, 0,  67, 80, 66, -1, -1, -2, -3, 80, 76, 79, 77, 78,
        76, 79, 77, 78, 84, 82, 85, 81, -1, -1, -2, -3, 80, 73, 74, 75, 72,
        76, 79, 77, 78, 69, 67, 87, 35, -1, -1, -2, -3, 80, 73, 88, 75, 89};
    ui_test::write_text("kbd/old.kbd", kbd_text(old_defaults));
    ASSERT_EQ(hh_kbd_load("kbd/old.kbd"), 0);
    const std::vector<int32_t> live = tables::live().values();
    EXPECT_EQ(live, std::vector<int32_t>(std::begin(old_defaults), std::end(old_defaults)));
    EXPECT_EQ(hh_map_right[5], 67) << "the old file's RETURN, not the new default C_FAST";

    // Only the normal layer's B is named, in lower case. The other 50 slots come from the
    // defaults, which is why the right layer's A is expected to be hh_key_fast without being in
    // the file.
    ui_test::write_text("kbd/fast.kbd", "b=91\n");
    ASSERT_EQ(hh_kbd_load("kbd/fast.kbd"), 0);
    EXPECT_EQ(hh_map_normal[6], hh_key_fast);
    EXPECT_EQ(hh_map_right[5], hh_key_fast) << "the default right layer's A";
    ASSERT_EQ(hh_kbd_save("kbd/saved.kbd"), 0);
    const std::string text = read_text("kbd/saved.kbd");
    // The leading line break matters: without it "B=91" would also be found inside "L_B=91" or
    // "R_B=91".
    EXPECT_NE(text.find("\nB=91\n"), std::string::npos);
    EXPECT_NE(text.find("\nR_A=91\n"), std::string::npos);
    hh_map_reset();
    hh_map_normal[6] = 0;
    ASSERT_EQ(hh_kbd_load("kbd/saved.kbd"), 0);
    EXPECT_EQ(hh_map_normal[6], hh_key_fast);

    // "Set Hotkeys" restores it like the other hotkeys.
    hh_map_right[5] = 0;
    hh_map_default_hotkeys();
    EXPECT_EQ(hh_map_right[5], hh_key_fast);
}

// "C_REWIND" (92) came after "C_FAST": a file written with the defaults of
// before (left layer Y = "C_FPS") still reads so; a file that leaves the
// slot out gets the new default; the value survives a save and a load, and
// "Set Hotkeys" puts it back.
TEST_F(Keymap, FilesFromBeforeRewindKeepTheirMeaningAndRewindRoundTrips) {
    // Takes today's defaults and changes the one slot that used to differ, so this test keeps
    // working when other defaults move.
    std::vector<int32_t> before = tables::defaults().values();
    constexpr int left_y = 17 + 7;
    EXPECT_EQ(before[left_y], hh_key_rewind) << "the default left layer's Y";
    before[left_y] = 81;
    ui_test::write_text("kbd/old.kbd", kbd_text(before.data()));
    ASSERT_EQ(hh_kbd_load("kbd/old.kbd"), 0);
    EXPECT_EQ(tables::live().values(), before);
    EXPECT_EQ(hh_map_left[7], 81) << "the old file's C_FPS, not the new default C_REWIND";

    ui_test::write_text("kbd/rewind.kbd", "l_x=92\n");
    ASSERT_EQ(hh_kbd_load("kbd/rewind.kbd"), 0);
    EXPECT_EQ(hh_map_left[4], hh_key_rewind);
    EXPECT_EQ(hh_map_left[7], hh_key_rewind) << "a slot the file leaves out takes the default";
    ASSERT_EQ(hh_kbd_save("kbd/saved.kbd"), 0);
    // Four neighbouring lines are searched as one string, which also checks their order. Only L_X
    // comes from the loaded file; the A, B and Y lines are defaults.
    EXPECT_NE(read_text("kbd/saved.kbd").find("\nL_X=92\nL_A=82\nL_B=85\nL_Y=92\n"), std::string::npos);
    hh_map_reset();
    ASSERT_EQ(hh_kbd_load("kbd/saved.kbd"), 0);
    EXPECT_EQ(hh_map_left[4], hh_key_rewind);

    hh_map_left[7] = 0;
    hh_map_default_hotkeys();
    EXPECT_EQ(hh_map_left[7], hh_key_rewind);
}

TEST_F(Keymap, AFailedSaveReportsAndKeepsTheOldFile) {
    ui_test::write_text("kbd/default.kbd", "X=5\n");
    // The temporary file cannot be made where a directory of its name stands.
    std::filesystem::create_directory("kbd/default.kbd.tmp");
    // The game name is "default", so this save is aimed at the file written above. It reports 1
    // and the old content stays, because the new text goes to the temporary name first.
    EXPECT_EQ(hh_kbd_save_game(), 1);
    EXPECT_EQ(read_text("kbd/default.kbd"), "X=5\n");

    // With the folder gone, saving must fail and must not create the folder again.
    std::filesystem::remove_all("kbd");
    EXPECT_EQ(hh_kbd_save_game(), 1);
    EXPECT_FALSE(std::filesystem::exists("kbd"));
}

TEST_F(Keymap, GameFilesAreNamedAfterTheGameAndBounded) {
    std::snprintf(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name, "zorro");
    hh_map_normal[4] = 11;
    ASSERT_EQ(hh_kbd_save_game(), 0);
    EXPECT_NE(read_text("kbd/zorro.kbd").find("\nX=11\n"), std::string::npos);

    // Changes the slot after the save, so that 11 can only come back from the file.
    hh_map_normal[4] = 12;
    EXPECT_EQ(hh_kbd_load_game(), 0);
    EXPECT_EQ(hh_map_normal[4], 11);

    std::snprintf(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name, "nofile");
    hh_map_normal[4] = 12;
    EXPECT_EQ(hh_kbd_load_game(), 1);
    EXPECT_EQ(hh_map_normal[4], 12) << "a game without a file keeps the current mapping";

    // A long name whose path passes 255 bytes has its file; one too long
    // for a file name of the system has it under its start and a hash.
    for (const size_t length : {240, 255}) {
        std::snprintf(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name, "%s", std::string(length, 'n').c_str());
        EXPECT_EQ(hh_kbd_save_game(), 0) << length;
        EXPECT_EQ(hh_kbd_load_game(), 0) << length;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file("kbd/" + std::string(240, 'n') + ".kbd"));
    // The stem function is given no name, so this has to run while the 255-character name is still
    // set. 247 plus the eight characters of ".kbd.tmp" makes 255, the usual limit for one file
    // name on Linux.
    EXPECT_TRUE(std::filesystem::is_regular_file("kbd/" + hh_game_file_stem(247) + ".kbd"));
    // The three files are the one for "zorro", the one with 240 letters and the shortened one. The
    // count also shows that "nofile" created nothing and that no temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("kbd"), {}), 3);
}

TEST_F(Keymap, SetHotkeysRestoresOnlyTheHotkeySlotsAndResetRestoresAll) {
    tables::filled(5).make_live();
    hh_map_default_hotkeys();
    const tables defaults = tables::defaults();
    const tables live = tables::live();
    for (int i = 0; i < slots; ++i) {
        // Whether a slot is a hotkey is decided by its default value and not by a list of slots,
        // so the test follows the defaults when a hotkey moves to another button.
        const bool hotkey = defaults.v[i] >= hh_key_first_hotkey && defaults.v[i] <= hh_key_last;
        EXPECT_EQ(live.v[i], hotkey ? defaults.v[i] : 5) << hh_kbd_names[i];
    }
    hh_map_reset();
    EXPECT_EQ(tables::live().values(), defaults.values());
}

TEST_F(Keymap, CharactersTurnIntoTheirFirstKey) {
    // The expected values are the first key that gives each character: 'A' is 40 and 'Z' is 40 +
    // 25 = 65. Lower-case letters have no key and give -1. 0xFF and -1 are both listed because a
    // signed char holding 0xFF arrives as -1.
    const std::vector<std::pair<int, int>> cases{
        {'1', 0}, {'0', 9}, {'A', 40}, {'Z', 65}, {' ', 66}, {0x04, 69}, {0x09, 67},
        {-1, 73}, {0xFF, 73}, {'a', -1}, {'_', -1}, {0, -1}};
    for (const auto &[character, key] : cases)
        EXPECT_EQ(hh_ascii_to_key(character), key) << character << " (depends on the dispatcher's table)";
}

// ---- The menu -------------------------------------------------------------

TEST_F(Keymap, ButtonValuesWrapAndShowTheirNames) {
    // Values run in a ring from -3 to 92, so right from 92 gives -3 and left from -3 gives 92. A
    // value outside the ring enters it at an end: INT_MAX going right gives -3 and INT_MIN going
    // left gives 92, with no overflow. A and B keep the values -1 and 79, yet A turns 1000 into
    // -3. Without a step an outside value is shown as a number and kept.
    struct step_case {
        int32_t start;
        uint32_t button;   // 0: no step, only shown
        int32_t after;
        const char *shown;
    } cases[] = {
        {92, hh_btn_right, -3, "R MAPPING"},   {-3, hh_btn_left, 92, "C_REWIND"},
        {91, hh_btn_right, 92, "C_REWIND"},    {92, hh_btn_left, 91, "C_FAST"},
        {90, hh_btn_right, 91, "C_FAST"},      {91, hh_btn_left, 90, "C_SCREEN"},
        {-1, hh_btn_a, -1, "UNASSIGNED"},      {0, hh_btn_left, -1, "UNASSIGNED"},
        {-1, hh_btn_left, -2, "L MAPPING"},    {79, hh_btn_b, 79, "JOY_RIGHT"},
        {1000, 0, 1000, "KEY 1000"},           {1000, hh_btn_a, -3, "R MAPPING"},
        {INT_MAX, hh_btn_right, -3, "R MAPPING"}, {INT_MIN, hh_btn_left, 92, "C_REWIND"},
        {-4, hh_btn_right, -3, "R MAPPING"},    {INT_MIN, 0, INT_MIN, "KEY -2147483648"},
    };
    for (const step_case &c : cases) {
        hh_keymap_menu_reset();
        // Slot 14 is the normal layer's JOY_RIGHT, which the menu shows as item 16. One press of
        // up from item 17 reaches it.
        hh_map_normal[14] = c.start;
        ui_test::fake_clock clock;
        clock.keys().wait(first_key_ms);
        clock.keys().tap(hh_btn_up);
        if (c.button) clock.keys().tap(c.button);
        clock.keys().tap(hh_btn_select);
        run_menu(clock);
        EXPECT_EQ(hh_map_normal[14], c.after) << c.start;
        EXPECT_EQ(ui_test::text_at(50, 165, 10, white), "JoyRight :");
        // The picture is still on the screen after the menu returns. Row 165 is 5 + 10 * 16 for
        // item 16, and the 16 cells leave room for "KEY -2147483648", which takes 15.
        EXPECT_EQ(ui_test::text_at(120, 165, 16, white), c.shown) << c.start;
    }
}

TEST_F(Keymap, LeavingKeepsOrDropsTheEditsAndLayerSwitchesPropagate) {
    // Each way out is a piece of script added after the same edit. "Back to Menu" is 13 items
    // below X: 8 + 13 = 21, the last one.
    struct leave_case {
        const char *how;
        std::function<void(ui_test::script &)> leave;
        bool kept;
    } cases[] = {
        {"SELECT", [](ui_test::script &k) { k.tap(hh_btn_select); }, true},
        {"Back to Menu", [](ui_test::script &k) { repeat(k, hh_btn_down, 13); k.tap(hh_btn_a); }, true},
        {"Y", [](ui_test::script &k) { k.tap(hh_btn_y); }, false},
    };
    for (const leave_case &c : cases) {
        hh_keymap_menu_reset();
        hh_map_reset();
        hh_map_normal[4] = 0;
        // The values of the other two layers are noted before the menu runs, since Y must leave
        // them exactly as they were.
        const int32_t left = hh_map_left[4], right = hh_map_right[4];
        ui_test::fake_clock clock;
        clock.keys().wait(first_key_ms);
        repeat(clock.keys(), hh_btn_up, ups_to_x);
        clock.keys().tap(hh_btn_left).tap(hh_btn_left);   // 0 -> -1 -> -2
        c.leave(clock.keys());
        run_menu(clock);
        // The value -2 switches to the left layer. When it is kept, the same button gets it in all
        // three layers, although only the normal one was edited.
        if (c.kept) {
            EXPECT_EQ(hh_map_normal[4], -2) << c.how;
            EXPECT_EQ(hh_map_left[4], -2) << c.how;
            EXPECT_EQ(hh_map_right[4], -2) << c.how;
        } else {
            EXPECT_EQ(hh_map_normal[4], 0) << c.how;
            EXPECT_EQ(hh_map_left[4], left) << c.how;
            EXPECT_EQ(hh_map_right[4], right) << c.how;
        }
    }
}

TEST_F(Keymap, ShouldersAndTheMappingItemChangeTheEditedLayer) {
    // The cases are one chain, each starting in the layer the previous one left. The left shoulder
    // goes from standard to right, left and standard again; the right shoulder goes the other way
    // round. On the mapping item A leads from left back to standard.
    struct layer_case {
        uint32_t button;
        bool on_mapping_item;   // the d-pad steps item 1
        const char *shown;
    } cases[] = {
        {hh_btn_ltrigger, false, "right"}, {hh_btn_ltrigger, false, "left"}, {hh_btn_ltrigger, false, "standard"},
        {hh_btn_rtrigger, false, "left"},  {hh_btn_rtrigger, false, "right"}, {hh_btn_rtrigger, false, "standard"},
        {hh_btn_right, true, "left"},      {hh_btn_a, true, "standard"},      {hh_btn_left, true, "right"},
    };
    // The edited layer and the selected item survive from one visit to the
    // next; every visit ends back on "Load Keyboard".
    for (const layer_case &c : cases) {
        ui_test::fake_clock clock;
        clock.keys().wait(first_key_ms);
        // Sixteen presses up lead from item 17 to item 1, and the same number down lead back. The
        // return matters because the next visit opens on the item where this one ended.
        if (c.on_mapping_item) repeat(clock.keys(), hh_btn_up, 16);
        clock.keys().tap(c.button);
        if (c.on_mapping_item) repeat(clock.keys(), hh_btn_down, 16);
        clock.keys().tap(hh_btn_y);
        run_menu(clock);
        EXPECT_EQ(ui_test::text_at(120, 15, 20, green), c.shown);
    }

    // Edits go to the layer shown: right shoulder -> left layer.
    hh_keymap_menu_reset();
    hh_map_reset();
    const int32_t normal = hh_map_normal[4], right = hh_map_right[4];
    ui_test::fake_clock clock;
    clock.keys().wait(first_key_ms);
    clock.keys().tap(hh_btn_rtrigger);
    repeat(clock.keys(), hh_btn_up, ups_to_x);
    clock.keys().tap(hh_btn_right).tap(hh_btn_select);
    run_menu(clock);
    EXPECT_EQ(hh_map_left[4], hh_map_default_left[4] + 1);
    EXPECT_EQ(hh_map_normal[4], normal);
    EXPECT_EQ(hh_map_right[4], right);
}

TEST_F(Keymap, SaveKeyboardWritesThePropagatedCopyAndReports) {
    for (bool folder : {true, false}) {
        // The folder is removed in the second round only, so the same script is seen once
        // succeeding and once failing.
        if (!folder) std::filesystem::remove_all("kbd");
        hh_keymap_menu_reset();
        hh_map_reset();
        hh_map_normal[4] = 0;
        ui_test::message_log log(220, 80);
        // The log is passed by reference; a copy would collect the messages and leave the log
        // checked below empty.
        ui_test::watching_clock clock(std::ref(log));
        clock.keys().wait(first_key_ms);
        repeat(clock.keys(), hh_btn_up, ups_to_x);
        clock.keys().tap(hh_btn_left).tap(hh_btn_left);
        repeat(clock.keys(), hh_btn_down, 10);   // "Save Keyboard"
        // A saves, and Y then leaves without keeping edits. The value found in the left table
        // afterwards can therefore only come from the save itself.
        clock.keys().tap(hh_btn_a).tap(hh_btn_y);
        clock.start_script();
        hh_keymap_menu();
        // Saving copies the working copy in, even when the file fails.
        EXPECT_EQ(hh_map_left[4], -2);
        if (folder) {
            EXPECT_EQ(log.texts, (messages{{"File saved !", false}}));
            const std::string text = read_text("kbd/default.kbd");
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), slots);
            for (const char *line : {"\nX=-2\n", "\nL_X=-2\n", "\nR_X=-2\n"})
                EXPECT_NE(text.find(line), std::string::npos) << line;
        } else {
            EXPECT_EQ(log.texts, (messages{{"Can't save file !", true}}));
        }
    }
}

TEST_F(Keymap, BulkItemsChangeTheLiveTablesAndRefreshTheCopy) {
    struct bulk_case {
        int downs;   // from "Load Keyboard"
        const char *message;
        bool all_defaults;
    } cases[] = {{2, "Set Hotkeys !", false}, {3, "Reset Keyboard !", true}};
    for (const bulk_case &c : cases) {
        hh_keymap_menu_reset();
        // The tables are filled before the menu opens, so its working copy begins with fives as
        // well. If an item changed only the live tables, SELECT would write those fives back over
        // the result.
        tables::filled(5).make_live();
        ui_test::message_log log(220, 80);
        ui_test::watching_clock clock(std::ref(log));
        clock.keys().wait(first_key_ms);
        repeat(clock.keys(), hh_btn_down, c.downs);
        clock.keys().tap(hh_btn_a).tap(hh_btn_select);   // SELECT copies the refreshed copy back
        clock.start_script();
        hh_keymap_menu();
        // Both notices carry the flag true, the one that failed saves have too, although nothing
        // failed here.
        EXPECT_EQ(log.texts, (messages{{c.message, true}}));
        const tables defaults = tables::defaults();
        const tables live = tables::live();
        for (int i = 0; i < slots; ++i) {
            const bool hotkey = defaults.v[i] >= hh_key_first_hotkey && defaults.v[i] <= hh_key_last;
            EXPECT_EQ(live.v[i], c.all_defaults || hotkey ? defaults.v[i] : 5) << c.message << " " << hh_kbd_names[i];
        }
    }
}

TEST_F(Keymap, VirtualKeyboardAssignsTheTypedKey) {
    // The slot tables and the menu can be tested without the virtual keyboard, so a build whose
    // layout 1 is still empty skips this test instead of failing it.
    if (hh_vkbd_layouts[1] == 0) GTEST_SKIP() << "the virtual keyboard is not built yet";
    hh_vkbd_set_target(hh_screen);
    hh_vkbd_load_skin();
    // START held past the menu's repeat keeps the keyboard open as well.
    for (uint32_t hold_ms : {40u, 400u}) {
        SCOPED_TRACE(hold_ms);
        hh_keymap_menu_reset();
        hh_map_reset();
        hh_vkbd_reset();
        ui_test::fake_clock clock;
        clock.keys().wait(first_key_ms);
        // START selects "Up       :"; A in the centre cell of the letters types "N".
        clock.keys().tap(hh_btn_start, hold_ms).tap(hh_btn_a).tap(hh_btn_start).tap(hh_btn_select);
        run_menu(clock);
        // 'A' is key 40 and 'N' comes 13 letters later, hence 53. The second START of the script
        // closes the keyboard and SELECT keeps the assignment.
        EXPECT_EQ(hh_map_normal[0], 53);
    }
}

// A skin whose pictures fail keeps the one in use and says so.
TEST_F(Keymap, ABrokenSkinKeepsTheCurrentOne) {
    // The skin list is dropped before the new folder is made, so that the next load finds both
    // skins. The last index must then be 1.
    hh_vkbd_forget_skins();
    std::filesystem::create_directory("graphics/zeta");
    for (const auto &entry : std::filesystem::directory_iterator("graphics/default"))
        ui_test::write_text(std::filesystem::path("graphics/zeta") / entry.path().filename(), "damaged");
    hh_vkbd_set_target(hh_screen);
    hh_vkbd_set_skin_index(-1);
    hh_vkbd_load_skin();
    ASSERT_EQ(hh_vkbd_skin_last(), 1);
    ui_test::message_log log(220, 80);
    ui_test::watching_clock clock(std::ref(log));
    clock.keys().wait(first_key_ms);
    repeat(clock.keys(), hh_btn_down, 5);   // 17 -> 21 -> 0
    clock.keys().tap(hh_btn_right).tap(hh_btn_y);
    clock.start_script();
    hh_keymap_menu();
    EXPECT_EQ(log.texts, (messages{{"Can't load file !", true}}));
    // The name is compared and not the index, so the check says which skin is in use wherever it
    // stands in the list.
    EXPECT_STREQ(hh_vkbd_skin_name(hh_vkbd_skin_index()), "default/");
    hh_vkbd_forget_skins();
    std::filesystem::remove_all("graphics/zeta");
}

// A long skin name and a long game title share the first line: the title
// is cut where the name ends, so both read whole.
TEST_F(Keymap, ALongTitleLeavesTheSkinNameWhole) {
    hh_vkbd_forget_skins();
    std::filesystem::copy("graphics/default", "graphics/a_skin_of_a_long_name");
    hh_vkbd_set_target(hh_screen);
    hh_vkbd_set_skin_index(-1);
    hh_vkbd_load_skin();
    // The new folder sorts before "default", so it has index 0. Setting the index alone is not
    // enough here: the reload that follows must succeed before the menu opens.
    hh_vkbd_set_skin_index(0);
    ASSERT_EQ(hh_vkbd_reload_skin(), 1);
    ASSERT_STREQ(hh_vkbd_skin_name(0), "a_skin_of_a_long_name/");
    std::snprintf(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name, "A game whose name runs on");
    ui_test::fake_clock clock;
    clock.keys().wait(first_key_ms).tap(hh_btn_y);
    run_menu(clock);
    EXPECT_EQ(ui_test::text_at(120, 5, 22, hh_rgb(0, 176, 176)), "a_skin_of_a_long_name");
    // From column 248 on (two pixels after the name), in whole cells ending at column 360.
    EXPECT_EQ(ui_test::text_at(360 - 6 * 18, 5, 18, hh_rgb(255, 255, 255)), "Game: A game whose");
    hh_vkbd_forget_skins();
    std::filesystem::remove_all("graphics/a_skin_of_a_long_name");
}

TEST_F(Keymap, SkinItemStepsThroughTheSkinsWithWrap) {
    if (hh_vkbd_layouts[1] == 0) GTEST_SKIP() << "the virtual keyboard is not built yet";
    hh_vkbd_forget_skins();
    std::filesystem::copy("graphics/default", "graphics/zeta");
    hh_vkbd_set_target(hh_screen);
    hh_vkbd_set_skin_index(-1);
    hh_vkbd_load_skin();
    ASSERT_EQ(hh_vkbd_skin_last(), 1);
    ASSERT_EQ(hh_vkbd_skin_index(), 0);
    // The cases continue from one another, with the skin index going 0, 1, 0, 1, 0. With two skins
    // left and right both wrap at once, and A steps as well.
    struct skin_case {
        uint32_t button;
        int index;
        const char *shown;
    } cases[] = {
        {hh_btn_right, 1, "zeta"}, {hh_btn_right, 0, "default"}, {hh_btn_left, 1, "zeta"}, {hh_btn_a, 0, "default"},
    };
    for (const skin_case &c : cases) {
        ui_test::fake_clock clock;
        clock.keys().wait(first_key_ms);
        repeat(clock.keys(), hh_btn_down, 5);   // 17 -> 21 -> 0
        clock.keys().tap(c.button);
        // Five presses up undo the five down, so that the next visit starts on item 17 again. It
        // also takes the highlight off the skin line, whose text is then read in its normal
        // colour.
        repeat(clock.keys(), hh_btn_up, 5);
        clock.keys().tap(hh_btn_y);
        run_menu(clock);
        EXPECT_EQ(hh_vkbd_skin_index(), c.index) << c.shown;
        EXPECT_EQ(ui_test::text_at(120, 5, 30, hh_rgb(0, 176, 176)), c.shown);
    }
    hh_vkbd_forget_skins();
}

}  // namespace
