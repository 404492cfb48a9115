// The file browser: kinds, the order of entries, directory listings, the
// browser driven by scripted buttons (moving, walking up and down, letter
// search through the virtual keyboard, deleting) and the loaders of the
// chosen cassette, disk and state files.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "browser.h"
#include "dispatch.h"
#include "keymap.h"
#include "slots.h"
#include "ui_support.h"
#include "vkbd.h"
#include "../machine/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using names = std::vector<std::string>;

// Virtual-keyboard letters (letters layout): the cell by the d-pad, the character by the face button.
constexpr uint32_t key_g = hh_btn_up | hh_btn_right | hh_btn_y;
// The keyboard cell is picked by the d-pad and the character in it by a face button, so G and H
// are both on up+right and differ in Y against B.
constexpr uint32_t key_h = hh_btn_up | hh_btn_right | hh_btn_b;
constexpr uint32_t key_z = hh_btn_down | hh_btn_right | hh_btn_a;
// No direction is held for this one, so the key alone is the same button that chooses an entry in
// the list.
constexpr uint32_t key_space = hh_btn_b;

// One byte is enough where a test looks at names alone. It is no valid tape, disk or archive, so a
// test that loads the file and expects success needs a fixture instead.
void touch(const fs::path &path) { ui_test::write_text(path, "x"); }

// "f<n>.k7" (formatted, not concatenated: g++ 12 warns falsely on the latter).
std::string numbered_k7(int n) {
    // The longest int takes 11 characters, so "f", the number, ".k7" and the terminator need 16
    // bytes at most.
    char name[32];
    std::snprintf(name, sizeof name, "f%d.k7", n);
    return name;
}

// The names are copied out of the browser's list, so a result can still be compared after
// hh_list_dir has filled the list again.
names listing() {
    names list;
    for (int i = 0; i < hh_browser_count(); ++i) list.emplace_back(hh_browser_entry(i)->name);
    return list;
}

class Browser : public ::testing::Test {
protected:
    // Browser and keyboard keep their state in globals that outlive a test, so both are reset
    // here. The scratch home is a member and therefore already exists when this runs.
    void SetUp() override {
        ui_test::use_test_screen();
        hh_browser_reset();
        hh_vkbd_reset();
        hh_vkbd_forget_skins();
        hh_vkbd_load_skin();
        hh_vkbd_set_target(hh_screen);
        // The path is relative to the current directory, which the scratch home has made its own
        // folder. Listings and results are built on this form, hence "./k7/games/inner.k7" with
        // its leading "./" and the slash at the end of the directory.
        std::snprintf(dir, sizeof dir, "./k7/");
        white = hh_rgb(255, 255, 255);
        cyan = hh_rgb(0, 176, 176);
    }

    // Runs the browser from dir over the script, which must be used up.
    int browse(ui_test::fake_clock &clock, int kind = hh_kind_k7) {
        // Script time starts right before the browser does, so the waits in a script count from
        // the opening of the list. Tests that go through hh_browse_and_load start the script
        // themselves, since that function brings its own directory and takes no buffer for the
        // result.
        clock.start_script();
        const int chosen = hh_browse(kind, result, dir);
        // The browser acts on a press and returns while the button is still down. Without this
        // wait the release would remain in the script and the check below would fail.
        hh_wait_release();   // the release of the last button
        // This check catches a browser that left too early, which the return value alone would not
        // show.
        EXPECT_TRUE(clock.keys().done()) << "the browser left before the script ended";
        return chosen;
    }
    // Adds the buttons to the script one after the other. Nothing is pressed until a browser runs
    // over the script.
    static void taps(ui_test::script &keys, const std::vector<uint32_t> &buttons) {
        for (const uint32_t b : buttons) keys.tap(b);
    }
    // The rows drawn in white (the highlighted entry), with their row numbers.
    std::vector<std::pair<int, std::string>> white_rows() const {
        // Row r has its text at y = 15 + 10 * r, so row 0 is at 15 and row 19 at 205. Text is read
        // in one colour, so a row drawn in cyan comes back empty and is skipped.
        std::vector<std::pair<int, std::string>> rows;
        for (int r = 0; r < hh_browser_rows; ++r) {
            const std::string text = ui_test::text_at(0, 15 + 10 * r, 28, white);
            if (!text.empty()) rows.emplace_back(r, text);
        }
        return rows;
    }

    // A fixture object is built anew for each test, so no file made by one test is seen by
    // another.
    ui_test::scratch_home home;
    // Goes into hh_browse as the directory to open and comes back changed when a file was chosen
    // or deleted elsewhere. Plain browsing leaves it as it was.
    char dir[hh_path_max] = {};
    char result[hh_path_max] = {};
    uint16_t white = 0, cyan = 0;
};

TEST_F(Browser, KindComesFromTheLastDotIgnoringCase) {
    // A name that is nothing but an extension counts, and a longer or shorter one such as ".k77"
    // or ".k" does not. In "./k7/noext" the last dot is the one of "./", and what follows it is no
    // extension. Null and the empty string give 0.
    struct kind_case {
        const char *name;
        int kind;
    } cases[] = {
        {"a.k7", hh_kind_k7},        {"A.K7", hh_kind_k7},    {"x.SaP", hh_kind_sap},  {"s.stz", hh_kind_stz},
        {"k.kbd", hh_kind_kbd},      {"z.ZIP", hh_kind_zip},  {"g.set", hh_kind_set},  {".k7", hh_kind_k7},
        {"./k7/a.b.k7", hh_kind_k7}, {"a.k7.txt", 0},         {"a.k77", 0},            {"a.k", 0},
        {"noext", 0},                {"./k7/noext", 0},       {"", 0},                 {nullptr, 0},
    };
    for (const kind_case &c : cases) EXPECT_EQ(hh_file_kind(c.name), c.kind) << (c.name ? c.name : "(null)");
}

TEST_F(Browser, OrderFoldsCaseKeepsShiftJisPairsAndPutsDirectoriesFirst) {
    // Folding goes to upper case, which the '_' row pins down: '_' is 0x5F, above 'A' (0x41) but
    // below 'a' (0x61), so folding to lower case would turn the sign round. In the 0xE0 rows the
    // second byte is compared as it is, 'z' against 'Z', while the third is folded again.
    struct order_case {
        const char *a;
        uint8_t a_type;
        const char *b;
        uint8_t b_type;
        int sign;
    } cases[] = {
        {"abc", 0, "ABC", 0, 0},
        {"a", 0, "B", 0, -1},
        {"Z", 0, "a", 0, 1},
        {"_x", 0, "ax", 0, 1},                  // '_' sorts after the folded 'A'
        {"\xC3\xA9t\xC3\xA9", 0, "A", 0, -1},   // bytes from 0x80 up come first
        {"ab", 0, "abc", 0, -1},
        {"ab", 0, "ab\xC3\xA9", 0, 1},
        {"\x82\x61", 0, "\x82\x41", 0, 1},      // a Shift-JIS pair keeps its second byte
        {"\xE0zz", 0, "\xE0ZZ", 0, 1},          // only the byte after the lead is kept
        {"\xE0zz", 0, "\xE0zZ", 0, 0},
        {"x\x61", 0, "x\x41", 0, 0},
        {"\xF0z", 0, "\xF0Z", 0, 0},            // 0xF0 starts no pair
        {"\x82", 0, "\x82", 0, 0},              // a lead byte at the end
        {"zz/", hh_entry_directory, "aa", 0, -1},
        {"aa", 0, "zz/", hh_entry_directory, 1},
        {"B/", hh_entry_directory, "a/", hh_entry_directory, 1},
    };
    for (const order_case &c : cases) {
        // The directory flag is set by hand here. The slash at the end of a name is not what puts
        // an entry first, the type is.
        hh_dir_entry a{c.a_type, {}}, b{c.b_type, {}};
        std::snprintf(a.name, sizeof a.name, "%s", c.a);
        std::snprintf(b.name, sizeof b.name, "%s", c.b);
        const int r = hh_compare_entries(&a, &b);
        // The comparison promises a sign and no particular size, so the result is reduced to -1, 0
        // or 1 before it is checked.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
    }
}

TEST_F(Browser, ListsDirectoriesAndFilesOfTheKindSorted) {
    const fs::path k7 = home.path() / "k7";
    fs::create_directory(k7 / "games");
    for (const char *name : {"b.k7", "A.K7", ".hidden.k7", "notes.txt", "arc.zip", "disk.sap"}) touch(k7 / name);
    ASSERT_EQ(mkfifo((k7 / "pipe.k7").c_str(), 0600), 0);
    fs::create_symlink("missing.k7", k7 / "gone.k7");
    fs::create_symlink("A.K7", k7 / "link.k7");
    fs::create_symlink("games", k7 / "linkdir");

    struct list_case {
        int kind;
        names expected;
    } cases[] = {
        {hh_kind_k7, {"..", "games/", "linkdir/", "A.K7", "arc.zip", "b.k7", "link.k7"}},
        {hh_kind_sap, {"..", "games/", "linkdir/", "arc.zip", "disk.sap"}},
        {hh_kind_stz, {"..", "games/", "linkdir/", "arc.zip"}},
        {hh_kind_kbd, {"..", "games/", "linkdir/"}},
        {hh_kind_set, {"..", "games/", "linkdir/"}},   // archives hold no settings
    };
    for (const list_case &c : cases) {
        hh_list_dir("./k7/", c.kind);
        EXPECT_EQ(listing(), c.expected) << "kind " << c.kind;
        for (int i = 0; i < hh_browser_count(); ++i)
            EXPECT_EQ(hh_browser_entry(i)->type == hh_entry_directory, listing()[i].back() == '/' || i == 0);
    }

    // The top has no parent entry; a directory that cannot be opened holds only it.
    hh_list_dir("./", hh_kind_k7);
    const names top = listing();
    EXPECT_NE(top.front(), "..");
    EXPECT_NE(std::find(top.begin(), top.end(), "k7/"), top.end());
    hh_list_dir("./nothere/", hh_kind_k7);
    EXPECT_EQ(listing(), names{".."});
    EXPECT_EQ(hh_browser_entry(1), nullptr);
    EXPECT_EQ(hh_browser_entry(-1), nullptr);
}

TEST_F(Browser, ListingHoldsEveryEntryWhateverTheLengthOfItsPath) {
    const fs::path many = home.path() / "k7" / "many";
    fs::create_directory(many);
    // The count is far above what a directory normally holds, to show that no fixed table cuts the
    // list off.
    for (int i = 0; i < 2100; ++i) touch(many / numbered_k7(i));
    hh_list_dir("./k7/many/", hh_kind_k7);
    // 2100 files and "..".
    ASSERT_EQ(hh_browser_count(), 2101);
    EXPECT_STREQ(hh_browser_entry(0)->name, "..");
    // Starting at 2 makes entries 1 and 2 the first pair, which leaves ".." out of the comparison.
    // Neighbours in order are enough to prove the whole list sorted.
    for (int i = 2; i < hh_browser_count(); ++i)
        EXPECT_LE(hh_compare_entries(hh_browser_entry(i - 1), hh_browser_entry(i)), 0) << i;

    // Names up to the system's 255 bytes, whose paths pass 255 bytes.
    const fs::path k7 = home.path() / "k7";
    // The lengths sit on the edge: 247 + 3 is 250, which with "./k7/" makes a path of 255 bytes,
    // and 252 + 3 is 255, which makes 260.
    const std::string file = std::string(247, 'f') + ".k7", longest = std::string(252, 'g') + ".k7";
    // With its slash the longest directory name takes 256 bytes, one more than a file name can, so
    // an entry needs room for that and the terminator. This dir hides the fixture's member of the
    // same name.
    const std::string dir(249, 'd'), longest_dir(255, 'e');   // "/" appended
    touch(k7 / file);
    touch(k7 / longest);
    fs::create_directory(k7 / dir);
    fs::create_directory(k7 / longest_dir);
    hh_list_dir("./k7/", hh_kind_k7);
    EXPECT_EQ(listing(), (names{"..", dir + "/", longest_dir + "/", "many/", file, longest}));
}

// Without help.png the list is drawn on black, not over the menu picture
// the browser was opened from.
TEST_F(Browser, WithoutItsPictureTheListIsOnBlack) {
    // The scratch home comes with the pictures, so the missing one has to be made by removing it.
    std::filesystem::remove("help.png");
    touch(home.path() / "k7" / "game.k7");
    hh_draw_menu_background();
    // Guards the test itself: if the menu left this pixel black, the black found later would prove
    // nothing.
    ASSERT_NE(ui_test::pixel(200, 230), hh_rgb(0, 0, 0)) << "the menu's picture";
    ui_test::fake_clock clock;
    clock.keys().tap(hh_btn_y);
    EXPECT_EQ(browse(clock), 0);
    // y = 25 is row 1. The highlight is on ".." in row 0, so the file's name is drawn in cyan.
    EXPECT_EQ(ui_test::text_at(0, 25, 28, cyan), "game.k7");
    // Every second pixel in both directions is looked at, a quarter of the screen.
    for (int y = 0; y < hh_screen_height; y += 2)
        for (int x = 0; x < hh_screen_width; x += 2) {
            const uint16_t p = ui_test::pixel(x, y);
            if (p != white && p != cyan) {
                // ASSERT stops at the first wrong pixel, where EXPECT could report thousands of
                // them.
                ASSERT_EQ(p, hh_rgb(0, 0, 0)) << x << "," << y;
            }
        }
}

TEST_F(Browser, DpadMovesByOneAndByTenWithoutWrapping) {
    // The files run from f10.k7 to f33.k7. With two digits throughout, the order of names is the
    // order of numbers, and with ".." the list has the indices 0 to 24.
    for (int i = 0; i < 24; ++i) touch(home.path() / "k7" / numbered_k7(10 + i));
    // Jumps stop at the ends: from 20 a step of ten would reach 30 and ends at 24, and three jumps
    // from 0 go 10, 20, 24. A jump back after two goes 10, 20, 10.
    struct move_case {
        int start;
        std::vector<uint32_t> buttons;
        int index;
    } cases[] = {
        {0, {hh_btn_left}, 0},
        {0, {hh_btn_right}, 10},
        {20, {hh_btn_right}, 24},
        {0, {hh_btn_right, hh_btn_right, hh_btn_right}, 24},
        {0, {hh_btn_right, hh_btn_right, hh_btn_left}, 10},
        {0, {hh_btn_down, hh_btn_down, hh_btn_up}, 1},
        {0, {hh_btn_up}, 0},
        {24, {hh_btn_down}, 24},
        {30, {}, 0},   // outside the list: back to the first entry
    };
    for (const move_case &c : cases) {
        ui_test::fake_clock clock;
        // The highlight is a global that the browser takes over on entry, so a test sets it before
        // the call and reads it afterwards.
        hh_browser_index = c.start;
        taps(clock.keys(), c.buttons);
        clock.keys().tap(hh_btn_y);
        EXPECT_EQ(browse(clock), 0);
        EXPECT_EQ(hh_browser_index, c.index) << "from " << c.start;
        // Exactly one row in white, the highlighted entry's.
        const auto rows = white_rows();
        // ASSERT and not EXPECT, since rows[0] is read next and must exist.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].second, hh_browser_entry(c.index)->name);
        EXPECT_STREQ(dir, "./k7/");   // left without a choice
    }
    // The first visible row follows: at 24 the list shows entries 5 to 24.
    hh_browser_index = 24;
    ui_test::fake_clock clock;
    clock.keys().tap(hh_btn_y);
    browse(clock);
    // Twenty rows fit, so with entry 24 in the last row, number 19, the first row shows entry 24 -
    // 19 = 5.
    EXPECT_EQ(ui_test::text_at(0, 15, 28, cyan), hh_browser_entry(5)->name);
    EXPECT_EQ(white_rows().front().first, 19);

    // The jumps need left or right alone: with the left shoulder held they do nothing.
    for (const uint32_t jump : {hh_btn_left, hh_btn_right}) {
        // From 12 a jump in either direction would be visible, as 2 or as 22, without being
        // stopped at an end of the list.
        hh_browser_index = 12;
        ui_test::fake_clock chord;
        chord.keys().press(hh_btn_ltrigger).wait(50).press(jump).wait(50).release(jump | hh_btn_ltrigger);
        chord.keys().wait(200).tap(hh_btn_y);
        browse(chord);
        EXPECT_EQ(hh_browser_index, 12) << jump;
    }

    // A held direction repeats about every 150 ms.
    hh_browser_index = 0;
    ui_test::fake_clock held;
    held.keys().press(hh_btn_down).wait(1000).release(hh_btn_down).wait(200).tap(hh_btn_y);
    browse(held);
    // One step comes with the press and about 1000 / 150 = 6 more follow while it is held, so 7 is
    // expected. The range allows for the repeat being tied to the browser's own passes.
    EXPECT_GE(hh_browser_index, 5);
    EXPECT_LE(hh_browser_index, 8);
}

TEST_F(Browser, GoingUpHighlightsTheDirectoryJustLeft) {
    // Two directories sort before k7/ and many after it, so that k7/ can
    // show with three rows above it.
    for (const char *d : {"aa0", "aa1"}) fs::create_directory(home.path() / d);
    // Enough entries have to follow k7/ for the list to scroll. At the end of a short list the
    // last rows would be fixed and k7/ could not be placed freely.
    for (int i = 0; i < 30; ++i) fs::create_directory(home.path() / ("zz" + std::to_string(10 + i)));
    fs::create_directory(home.path() / "k7" / "games");
    touch(home.path() / "k7" / "games" / "x.k7");

    // Both ways up are covered: A on "..", and X from wherever the highlight is. In the last case
    // the list is ".." and games/, so the directory just left is entry 1 and shows in row 1.
    struct up_case {
        const char *start;
        uint32_t button;
        const char *highlighted;
        int row;
        bool top;   // the list is "./"
    } cases[] = {
        {"./k7/", hh_btn_a, "k7/", 3, true},   // ".." is entry 0
        {"./k7/", hh_btn_x, "k7/", 3, true},
        {"./k7/games/", hh_btn_x, "games/", 1, false},
    };
    for (const up_case &c : cases) {
        ui_test::fake_clock clock;
        std::snprintf(dir, sizeof dir, "%s", c.start);
        hh_browser_index = 0;
        clock.keys().tap(c.button).tap(hh_btn_y);
        EXPECT_EQ(browse(clock), 0);
        EXPECT_STREQ(hh_browser_entry(hh_browser_index)->name, c.highlighted) << c.start;
        // ".." at the front is how a test tells a lower directory from the top, which has none.
        EXPECT_EQ(listing().front() == "..", !c.top) << c.start;
        const auto rows = white_rows();
        ASSERT_EQ(rows.size(), 1u);
        // The row is a place on the screen and not the index in the list, since the list may have
        // scrolled.
        EXPECT_EQ(rows[0], std::pair(c.row, std::string(c.highlighted))) << c.start;
        EXPECT_STREQ(dir, c.start);   // nothing chosen: the kind's directory stays
    }

    // X at the top does nothing.
    ui_test::fake_clock clock;
    std::snprintf(dir, sizeof dir, "./");
    // A start other than 0 is needed here: if X reloaded the list, the highlight would probably
    // move, and from 0 that could go unnoticed.
    hh_browser_index = 5;
    clock.keys().tap(hh_btn_x).tap(hh_btn_y);
    browse(clock);
    EXPECT_EQ(hh_browser_index, 5);
    EXPECT_NE(listing().front(), "..");
}

TEST_F(Browser, EnteringADirectoryAndChoosingAFile) {
    fs::create_directory(home.path() / "k7" / "games");
    touch(home.path() / "k7" / "games" / "inner.k7");
    touch(home.path() / "k7" / "outer.k7");
    ui_test::fake_clock clock;
    // ".." games/ outer.k7: into games/, then its second entry.
    clock.keys().tap(hh_btn_down).tap(hh_btn_a).tap(hh_btn_down).tap(hh_btn_b);
    // 1 stands for a file chosen and 0 for leaving without one. The path in result is only looked
    // at after a 1.
    EXPECT_EQ(browse(clock), 1);
    EXPECT_STREQ(result, "./k7/games/inner.k7");
    EXPECT_STREQ(dir, "./k7/games/");
}

TEST_F(Browser, ChoosingStoresTheDirectoryForTheNextBrowse) {
    // This test loads for real, and this fixture's SetUp starts no machine. Its counterpart is the
    // to7_release at the end, as this fixture has no TearDown to do it.
    ui_test::start_demo_machine();
    fs::create_directory(home.path() / "k7" / "games");
    fs::copy_file(ui_test::fixture("k7/xmessner_tests_1bloc.k7"), home.path() / "k7" / "games" / "tape.k7");
    hh_settings.hh_basic128 = 0;

    // The loader first waits for held buttons to be released: the script starts later.
    ui_test::fake_clock clock;
    // The taps enter games/ and then choose its second entry, the tape. The wait puts the first
    // press after the loader's own wait for released buttons, which would otherwise swallow it.
    clock.keys().wait(50).tap(hh_btn_down).tap(hh_btn_a).tap(hh_btn_down).tap(hh_btn_a);
    clock.start_script();
    EXPECT_EQ(hh_browse_and_load(hh_kind_k7, 0), 1);
    // The game takes its name from the file, without directory and extension.
    EXPECT_STREQ(hh_settings.hh_game_name, "tape");

    // Leaving from elsewhere keeps the stored directory.
    for (const std::vector<uint32_t> &buttons : {std::vector<uint32_t>{hh_btn_x, hh_btn_y}, {hh_btn_y}}) {
        ui_test::fake_clock again;
        taps(again.keys().wait(50), buttons);
        again.start_script();
        EXPECT_EQ(hh_browse_and_load(hh_kind_k7, 0), 0);
    }
    EXPECT_EQ(listing(), (names{"..", "tape.k7"}));

    // Each kind has its own directory.
    ui_test::fake_clock other;
    other.keys().wait(50).tap(hh_btn_y);
    other.start_script();
    EXPECT_EQ(hh_browse_and_load(hh_kind_sap, 0), 0);
    // The disk folder of a new scratch home holds no disks, so a list with nothing but ".." shows
    // that the cassette directory was not used.
    EXPECT_EQ(listing(), names{".."});
    to7_release();
}

TEST_F(Browser, LetterSearchStepsThroughNamesWithTheTypedInitial) {
    for (const char *name : {"GAME1.K7", "GAME2.K7", "HERO.K7", "alpha.k7"}) touch(home.path() / "k7" / name);
    // ".." alpha.k7 GAME1.K7 GAME2.K7 HERO.K7
    struct search_case {
        std::vector<uint32_t> letters;
        const char *highlighted;
    } cases[] = {
        {{key_g}, "GAME1.K7"},
        {{key_g, key_g}, "GAME2.K7"},
        {{key_g, key_g, key_g}, "GAME1.K7"},
        {{key_g, key_h, key_g}, "GAME1.K7"},
        {{key_h, key_h}, "HERO.K7"},
        {{key_z}, ".."},   // no name: the highlight stays
    };
    for (const search_case &c : cases) {
        ui_test::fake_clock clock;
        hh_browser_index = 0;
        clock.keys().tap(hh_btn_start);
        taps(clock.keys(), c.letters);
        clock.keys().tap(hh_btn_start).tap(hh_btn_y);   // START hides the keyboard
        EXPECT_EQ(browse(clock), 0);
        EXPECT_STREQ(hh_browser_entry(hh_browser_index)->name, c.highlighted) << c.letters.size();
    }
    // A move between two searches starts the next one from the top again.
    {
        ui_test::fake_clock clock;
        hh_browser_index = 0;
        clock.keys().tap(hh_btn_start).tap(key_g).tap(hh_btn_start);   // GAME1.K7
        clock.keys().tap(hh_btn_down);                                  // GAME2.K7
        clock.keys().tap(hh_btn_start).tap(key_g).tap(hh_btn_start).tap(hh_btn_y);
        EXPECT_EQ(browse(clock), 0);
        EXPECT_STREQ(hh_browser_entry(hh_browser_index)->name, "GAME1.K7");
    }
    // The browser's keyboard sits at the top right, 10 pixels in from both
    // edges as in game, so that its border shows whole.
    EXPECT_EQ(hh_vkbd_origin_x(), 240);
    EXPECT_EQ(hh_vkbd_origin_y(), 10);
}

TEST_F(Browser, SpaceOnTheKeyboardChoosesAndSelectHidesIt) {
    for (const char *name : {"GAME1.K7", "HERO.K7"}) touch(home.path() / "k7" / name);
    {
        ui_test::fake_clock clock;
        // No second START is needed: the choice leaves the browser while the keyboard is still
        // open.
        clock.keys().tap(hh_btn_down).tap(hh_btn_start).tap(key_space);
        EXPECT_EQ(browse(clock), 1);
        EXPECT_STREQ(result, "./k7/GAME1.K7");
    }
    {
        // SELECT on the keyboard hides it; the next Y leaves instead of typing.
        ui_test::fake_clock clock;
        // If the keyboard were still open, Y would type and the browser would not return.
        clock.keys().tap(hh_btn_start).tap(hh_btn_select).tap(hh_btn_y);
        EXPECT_EQ(browse(clock), 0);
    }
}

// START held past the menus' repeat opens the keyboard and keeps it open:
// A then types (no file named N) instead of choosing.
TEST_F(Browser, AHeldStartKeepsTheKeyboardOpen) {
    touch(home.path() / "k7" / "GAME1.K7");
    for (uint32_t hold_ms : {40u, 400u, 1000u}) {
        SCOPED_TRACE(hold_ms);
        // Each length of hold must begin with a hidden keyboard, whatever the round before left.
        hh_vkbd_reset();
        ui_test::fake_clock clock;
        // Were the keyboard closed again by a repeat of START, A would act on the list and SELECT
        // would leave the browser. Y would then be unused, which browse() reports. With the
        // keyboard open A types, SELECT hides it and Y leaves.
        clock.keys().tap(hh_btn_start, hold_ms).tap(hh_btn_a).tap(hh_btn_select).tap(hh_btn_y);
        EXPECT_EQ(browse(clock), 0);
    }
}

TEST_F(Browser, RightShoulderDeletesAFileAfterConfirmation) {
    const fs::path k7 = home.path() / "k7";
    fs::create_directory(k7 / "games");
    touch(k7 / "a.k7");
    touch(k7 / "b.k7");
    // ".." games/ a.k7 b.k7
    struct delete_case {
        int index;
        uint32_t answer;   // 0: no prompt expected
        bool deleted;
        names after;
    } cases[] = {
        {2, hh_btn_x, true, {"..", "games/", "b.k7"}},
        {2, hh_btn_b, false, {"..", "games/", "a.k7", "b.k7"}},
        {1, 0, false, {"..", "games/", "a.k7", "b.k7"}},
    };
    for (const delete_case &c : cases) {
        // The first case really deletes the file, so it is put back for the ones after it.
        if (!fs::exists(k7 / "a.k7")) touch(k7 / "a.k7");
        bool prompt = false;
        // The prompt is gone from the screen by the time the browser returns, so the screen is
        // watched while time passes. Once seen, prompt stays true.
        ui_test::watching_clock clock([&](uint32_t) {
            prompt = prompt || (ui_test::text_at(190, 70, 13, hh_rgb(255, 0, 0)) == "Delete a file" &&
                                ui_test::text_at(170, 80, 20, hh_rgb(255, 0, 0)) == "press X to confirm !");
        });
        hh_browser_index = c.index;
        clock.keys().tap(hh_btn_rtrigger);
        if (c.answer) clock.keys().wait(300).tap(c.answer);
        clock.keys().tap(hh_btn_y);
        EXPECT_EQ(browse(clock), 0) << c.index;
        EXPECT_EQ(prompt, c.answer != 0) << c.index;
        EXPECT_EQ(fs::exists(k7 / "a.k7"), !c.deleted) << c.index;
        EXPECT_TRUE(fs::is_directory(k7 / "games"));
        // The list is the one the browser showed last, so it must have been read again after the
        // deletion.
        EXPECT_EQ(listing(), c.after) << c.index;
    }

    // Deleting in a subdirectory makes it the kind's directory.
    touch(k7 / "games" / "c.k7");
    // A enters games/ with the highlight on "..", and one step down reaches c.k7.
    ui_test::fake_clock clock;
    hh_browser_index = 1;
    clock.keys().tap(hh_btn_a).tap(hh_btn_down).tap(hh_btn_rtrigger).wait(300).tap(hh_btn_x).tap(hh_btn_y);
    EXPECT_EQ(browse(clock), 0);
    EXPECT_FALSE(fs::exists(k7 / "games" / "c.k7"));
    // The browser was left without a choice, which otherwise keeps the old directory. A deletion
    // is enough to store the new one.
    EXPECT_STREQ(dir, "./k7/games/");
}

// The loaders over the demo machine, with test cartridges standing for the
// two BASIC cartridges (told apart by their first byte).
class Loading : public Browser {
protected:
    void SetUp() override {
        // An override replaces the base version, so it has to be called by hand. It comes first
        // because the demo machine and the loaders build on the test screen and folder.
        Browser::SetUp();
        ui_test::start_demo_machine();
        // The button map and the settings are globals that the loads below change, so each test
        // starts them from known values.
        hh_map_reset();
        hh_settings.hh_basic128 = 0;
        hh_settings.hh_disk_mode = 0;
        hh_settings.to7_speed_limiter = 50;
        // The two images differ in their first byte, 'b' against 'B', which is what inserted()
        // reads back from the machine.
        cartridge("memo7/basic.m7", 'b', 4096);
        cartridge("memo7/basic128.m7", 'B', 8192);
    }
    void TearDown() override { to7_release(); }

    void cartridge(const std::string &name, char first, size_t size) const {
        std::string image(size, ' ');
        image[0] = first;
        ui_test::write_text(home.path() / name, image);
    }
    static int inserted() { return to7_mem_config.cart_count ? to7_mem_config.cart_bank[0][0] : 0; }
    // A byte that a cold reset clears and a soft reset keeps.
    static void mark() { to7_poke(0x60FF, 0x5A); }
    static bool cold_reset() { return to7_peek(0x60FF) == 0; }
    // Moves the tape on, as reading would.
    static void wind_tape() {
        ASSERT_TRUE(to7_load_k7(ui_test::fixture("k7/xmessner_tests_2blocs.k7").c_str()));
        to7_k7.position = 500;
        ASSERT_EQ(to7_k7_counter(), 5);
    }
};

TEST_F(Loading, DiskSetsTheGameAttachesTheDriveAndInsertsBasic128) {
    fs::copy_file(ui_test::fixture("sap/widedot_vscroll_0.sap"), home.path() / "disk" / "widedot_vscroll_0.sap");
    // The button map and the settings belong to a game by its base name, so both files are named
    // like the disk image.
    ui_test::write_text(home.path() / "kbd" / "widedot_vscroll_0.kbd", "UP=5\n");
    ui_test::write_text(home.path() / "set" / "widedot_vscroll_0.set", "to7_speed_limiter=37\n");
    // Gives the tape a position to lose: the 0 expected at the end of this load would mean nothing
    // if the tape had not moved.
    wind_tape();
    mark();
    // Drive 1 is used here and drive 0 further down, so a load that ignored its drive argument
    // would fail one of the two checks.
    ASSERT_EQ(hh_load_disk_file("./disk/widedot_vscroll_0.sap", 1), 0);
    EXPECT_STREQ(hh_settings.hh_game_name, "widedot_vscroll_0");
    EXPECT_EQ(hh_settings.hh_disk_mode, 1);
    EXPECT_EQ(to7_drives[1].loaded, 1);
    EXPECT_STREQ(to7_drives[1].path, "./disk/widedot_vscroll_0.sap");
    EXPECT_EQ(hh_settings.hh_basic128, 1);
    EXPECT_EQ(inserted(), 'B');
    EXPECT_TRUE(cold_reset());
    EXPECT_EQ(hh_map_normal[0], 5);
    // SetUp put 50 here, so 37 can come from nowhere but the .set file.
    EXPECT_EQ(hh_settings.to7_speed_limiter, 37);
    EXPECT_EQ(to7_k7_counter(), 0);

    // BASIC 128 already in: a soft reset only.
    mark();
    ASSERT_EQ(hh_load_disk_file("./disk/widedot_vscroll_0.sap", 0), 0);
    EXPECT_FALSE(cold_reset());
    EXPECT_EQ(to7_drives[0].loaded, 1);
    EXPECT_EQ(hh_settings.hh_basic128, 1);
}

TEST_F(Loading, CassetteInsertsBasicWithAColdResetOnlyWhenItSwitches) {
    fs::copy_file(ui_test::fixture("k7/xmessner_tests_1bloc.k7"), home.path() / "k7" / "Sky Race 2.k7");
    // Both flags start at the opposite of what a cassette sets, so each one has to change.
    hh_settings.hh_basic128 = 1;
    hh_settings.hh_disk_mode = 1;
    mark();
    ASSERT_EQ(hh_load_k7_file("./k7/Sky Race 2.k7"), 0);
    EXPECT_STREQ(hh_settings.hh_game_name, "Sky Race 2");
    EXPECT_EQ(hh_settings.hh_disk_mode, 0);
    EXPECT_EQ(hh_settings.hh_basic128, 0);
    EXPECT_EQ(inserted(), 'b');
    EXPECT_TRUE(cold_reset());
    EXPECT_EQ(to7_k7.counter, 0);   // rewound

    // The second load finds BASIC already in, so the marked byte survives, though the tape is
    // inserted anew.
    mark();
    ASSERT_EQ(hh_load_k7_file("./k7/Sky Race 2.k7"), 0);
    EXPECT_FALSE(cold_reset());
    EXPECT_EQ(hh_settings.hh_basic128, 0);
}

TEST_F(Loading, StateFileColdResetsThenLoadsAndKeepsTheMediaFlags) {
    // 0x77 goes into the snapshot and is then overwritten with 0x11, so reading 0x77 later proves
    // that memory came from the file.
    to7_poke(0x6100, 0x77);
    ASSERT_TRUE(to7_save_state("./snap/mygame.stz"));
    ui_test::write_text(home.path() / "set" / "mygame.set", "to7_speed_limiter=41\n");
    to7_poke(0x6100, 0x11);
    // Set after the snapshot was taken. It must still be 1 after the load, so the load neither
    // clears the flag nor brings back the earlier 0.
    hh_settings.hh_disk_mode = 1;
    ASSERT_EQ(hh_load_state_file("./snap/mygame.stz"), 0);
    EXPECT_STREQ(hh_settings.hh_game_name, "mygame");
    EXPECT_EQ(to7_peek(0x6100), 0x77);
    EXPECT_EQ(hh_settings.hh_disk_mode, 1);
    EXPECT_EQ(hh_settings.hh_basic128, 0);
    EXPECT_EQ(hh_settings.to7_speed_limiter, 41);
}

// A load that fails changes nothing: the machine keeps running its game
// (no reset), and the game keeps its name, slots, mapping and settings.
TEST_F(Loading, FailedLoadsKeepTheGameAndChangeNothing) {
    ui_test::write_text(home.path() / "disk" / "bad.sap", "not a disk image");
    ui_test::write_text(home.path() / "snap" / "broken.stz", "not a snapshot");
    ASSERT_TRUE(to7_save_state("./snap/whole.stz"));
    {
        // A snapshot cut short: sound gzip, too few bytes.
        std::ifstream in(home.path() / "snap" / "whole.stz", std::ios::binary);
        const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ui_test::write_text(home.path() / "snap" / "cut.stz", data.substr(0, data.size() / 2));
    }
    // Each name in the table has a settings file with 13. If a loader applied settings before it
    // knew the file was good, the limiter would read 13 and not 50.
    for (const char *name : {"missing", "bad", "broken", "none", "cut"})
        ui_test::write_text(home.path() / "set" / (std::string(name) + ".set"), "to7_speed_limiter=13\n");
    const struct failure_case {
        // A plain function pointer is enough: the lambdas that add the drive number capture
        // nothing and so convert to one.
        int (*load)(const char *);
        const char *path;
    } cases[] = {
        {hh_load_k7_file, "./k7/missing.k7"},
        {[](const char *p) { return hh_load_disk_file(p, 0); }, "./disk/bad.sap"},
        {[](const char *p) { return hh_load_disk_file(p, 7); }, "./disk/bad.sap"},
        {hh_load_state_file, "./snap/broken.stz"},
        {hh_load_state_file, "./snap/none.stz"},
        {hh_load_state_file, "./snap/cut.stz"},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.path);
        // Name, flag and memory are set again in each round, so that one failing case does not
        // make the following ones fail too.
        hh_set_game_name("playing");
        hh_settings.hh_disk_mode = 0;
        mark();
        to7_poke(0x6100, 0x42);
        EXPECT_NE(c.load(c.path), 0);
        EXPECT_STREQ(hh_settings.hh_game_name, "playing");
        EXPECT_FALSE(cold_reset());
        EXPECT_EQ(to7_peek(0x6100), 0x42);
        EXPECT_EQ(hh_settings.to7_speed_limiter, 50);
        EXPECT_EQ(hh_settings.hh_disk_mode, 0);
        EXPECT_EQ(hh_settings.hh_basic128, 0);
        EXPECT_EQ(to7_drives[0].loaded, 0);
    }
    // A path longer than the buffers is refused before anything changes.
    hh_set_game_name("kept");
    // 5 + 300 + 3 makes a path of 308 characters.
    const std::string long_path = "./k7/" + std::string(300, 'x') + ".k7";
    EXPECT_NE(hh_load_k7_file(long_path.c_str()), 0);
    EXPECT_NE(hh_load_disk_file(long_path.c_str(), 0), 0);
    EXPECT_NE(hh_load_state_file(long_path.c_str()), 0);
    EXPECT_STREQ(hh_settings.hh_game_name, "kept");
}

TEST_F(Loading, MissingBasicCartridgeLeavesTheFlagNamingTheInsertedOne) {
    // A disk asks for BASIC 128, whose image is taken away here. The load itself still succeeds
    // with the disk in the drive, but the flag stays 0 because no BASIC 128 went in.
    fs::remove(home.path() / "memo7" / "basic128.m7");
    fs::copy_file(ui_test::fixture("sap/widedot_vscroll_0.sap"), home.path() / "disk" / "game.sap");
    mark();
    EXPECT_EQ(hh_load_disk_file("./disk/game.sap", 0), 0);
    EXPECT_EQ(hh_settings.hh_basic128, 0);
    EXPECT_TRUE(cold_reset());
    EXPECT_EQ(hh_settings.hh_disk_mode, 1);
}

// Archives open like folders in the cassette, disk and state browsers:
// their entries of the kind, sorted, each loaded from memory as its file
// would be, the game named by the entry.
TEST_F(Loading, ArchivesListTheirEntriesOfTheKindAndLoadEach) {
    const fs::path h = home.path();
    const std::vector<uint8_t> tape = ui_test::read_file(ui_test::fixture("k7/xmessner_tests_2blocs.k7"));
    const std::vector<uint8_t> disk = ui_test::read_file(ui_test::fixture("sap/widedot_vscroll_0.sap"));
    to7_poke(0x6100, 0x77);
    ASSERT_TRUE(to7_save_state("./snap/saved.stz"));
    const std::vector<uint8_t> state = ui_test::read_file(h / "snap" / "saved.stz");
    // The snapshot lives on in memory as an archive entry. Its file is removed so that the state
    // folder lists nothing but games.zip, like the other two.
    fs::remove(h / "snap" / "saved.stz");
    // All three kinds are in one archive, with upper-case extensions and entries in folders, so
    // each browser has something to leave out. The archive is flat in the list: an entry shows
    // with its whole path and sorts by it, "disks/First.sap" before "Second.SAP".
    const std::vector<zip_test::entry> entries = {
        {"zeta/Tape Two.k7", tape}, {"alpha.K7", {0x42}}, {"notes.txt", zip_test::bytes_of("hi")},
        {"disks/First.sap", disk},  {"Second.SAP", disk},  {"one.stz", state}, {"saves/two.stz", state},
    };
    for (const char *folder : {"k7", "disk", "snap"}) zip_test::write_zip((h / folder / "games.zip").string(), entries);

    const struct kind_case {
        int kind;
        names listed;
        // Counts the steps down from "..", which is 0, so 2 picks "zeta/Tape Two.k7". The game is
        // named by the last part of the path without its extension, "Tape Two".
        int pick;                   // position chosen in the archive's list
        const char *game;
        // std::function is needed because the checks capture the expected bytes. They compare the
        // data held in memory, as an entry has no file of its own to attach.
        std::function<bool()> loaded;
    } cases[] = {
        {hh_kind_k7, {"..", "alpha.K7", "zeta/Tape Two.k7"}, 2, "Tape Two",
         [&] { return to7_k7.data == tape && hh_settings.hh_disk_mode == 0; }},
        {hh_kind_sap, {"..", "disks/First.sap", "Second.SAP"}, 1, "First",
         [&] { return to7_drives[1].loaded && to7_drives[1].data == disk && hh_settings.hh_disk_mode == 1; }},
        {hh_kind_stz, {"..", "one.stz", "saves/two.stz"}, 2, "two", [&] { return to7_peek(0x6100) == 0x77; }},
    };
    for (const kind_case &c : cases) {
        SCOPED_TRACE(c.kind);
        hh_set_game_name("playing");
        // For the state case: the 0x77 expected afterwards can come only from the snapshot.
        to7_poke(0x6100, 0x11);
        ui_test::fake_clock clock;
        hh_browser_index = 0;
        // ".." games.zip: into the archive, down to the entry, load it.
        taps(clock.keys().wait(50), {hh_btn_down, hh_btn_a});
        for (int i = 0; i < c.pick; ++i) clock.keys().tap(hh_btn_down);
        clock.keys().tap(hh_btn_b);
        clock.start_script();
        EXPECT_EQ(hh_browse_and_load(c.kind, 1), 1);
        EXPECT_TRUE(clock.keys().done());
        // The archive's path alone does not say what was loaded, so the browser also keeps the
        // chosen entry's name, with its folders.
        EXPECT_STREQ(hh_browser_chosen_entry(), c.listed[c.pick].c_str());
        EXPECT_STREQ(hh_settings.hh_game_name, c.game);
        EXPECT_TRUE(c.loaded());

        // The archive's list, and X back out to its folder with the archive highlighted.
        ui_test::fake_clock again;
        taps(again.keys().wait(50), {hh_btn_a});
        again.keys().tap(hh_btn_y);
        again.start_script();
        // The stored directory is the folder around the archive, not the archive, so index 1 is
        // games.zip again and A opens it.
        hh_browser_index = 1;
        EXPECT_EQ(hh_browse_and_load(c.kind, 1), 0);
        EXPECT_EQ(listing(), c.listed);
        ui_test::fake_clock out;
        // If R did open a prompt here, the X meant for the way out would confirm it, and the
        // archive would be missing from the list below.
        taps(out.keys().wait(50), {hh_btn_a, hh_btn_rtrigger, hh_btn_x, hh_btn_y});   // R deletes nothing in an archive
        out.start_script();
        hh_browser_index = 1;
        EXPECT_EQ(hh_browse_and_load(c.kind, 1), 0);
        EXPECT_EQ(listing(), (names{"..", "games.zip"}));
        EXPECT_STREQ(hh_browser_entry(hh_browser_index)->name, "games.zip");
    }
    // A zipped disk is write-protected: the archive is never written.
    to7_poke(0x6049, 1);
    to7_poke(0x604B, 20);
    to7_poke(0x604C, 1);
    cpu6809_regs r{};
    to7_disk_write_trap(&r);
    EXPECT_EQ(to7_peek(0x604E), 0x01);
    // Compared byte for byte with an archive built again from the same entries.
    EXPECT_EQ(ui_test::read_file(h / "disk" / "games.zip"), zip_test::make_zip(entries));
}

TEST_F(Loading, AnArchiveWithOneEntryOfTheKindLoadsAtOnce) {
    const fs::path h = home.path();
    // There are entries of other kinds beside the one tape, so it is the count within the kind
    // that decides. The script below has a single B and no second choice.
    zip_test::write_zip((h / "k7" / "single.zip").string(),
                        {{"readme.txt", zip_test::bytes_of("x")}, {"deep/er/Only One.k7", {1, 2, 3}}, {"d.sap", {}}});
    // Named after the entry and not after single.zip, since the entry names the game.
    ui_test::write_text(h / "set" / "Only One.set", "to7_speed_limiter=29\n");
    ui_test::fake_clock clock;
    hh_browser_index = 0;
    taps(clock.keys().wait(50), {hh_btn_down, hh_btn_b});
    clock.start_script();
    EXPECT_EQ(hh_browse_and_load(hh_kind_k7, 0), 1);
    EXPECT_TRUE(clock.keys().done());
    EXPECT_STREQ(hh_settings.hh_game_name, "Only One");
    EXPECT_EQ(to7_k7.data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(hh_settings.to7_speed_limiter, 29);
    EXPECT_EQ(listing(), (names{"..", "single.zip"}));   // the folder, for the next browse
}

// Entries of the same name are told apart: the one chosen loads.
TEST_F(Loading, SameNamedEntriesLoadTheOneChosen) {
    zip_test::write_zip((home.path() / "k7" / "twins.zip").string(), {{"game.k7", {1}}, {"game.k7", {2}}});
    for (uint8_t pick : {1, 2}) {
        SCOPED_TRACE(pick);
        ui_test::fake_clock clock;
        hh_browser_index = 0;
        taps(clock.keys().wait(50), {hh_btn_down, hh_btn_a});   // ".." twins.zip
        for (int i = 0; i < pick; ++i) clock.keys().tap(hh_btn_down);
        clock.keys().tap(hh_btn_b);
        clock.start_script();
        EXPECT_EQ(hh_browse_and_load(hh_kind_k7, 0), 1);
        EXPECT_TRUE(clock.keys().done());
        EXPECT_EQ(to7_k7.data, std::vector<uint8_t>{pick});
        EXPECT_STREQ(hh_settings.hh_game_name, "game");
    }
}

// An entry whose name is its extension alone names no game of its own: it
// takes the archive's name, and the start-up game's slots are left alone.
TEST_F(Loading, AnEntryNamedByItsExtensionAloneTakesTheArchivesName) {
    zip_test::write_zip((home.path() / "k7" / "Space Games.zip").string(), {{"tapes/.k7", {7, 7}}});
    hh_reset_game_name();
    ui_test::fake_clock clock;
    hh_browser_index = 0;
    taps(clock.keys().wait(50), {hh_btn_down, hh_btn_a});
    clock.start_script();
    EXPECT_EQ(hh_browse_and_load(hh_kind_k7, 0), 1);
    EXPECT_STREQ(hh_settings.hh_game_name, "Space Games");
    EXPECT_EQ(to7_k7.data, (std::vector<uint8_t>{7, 7}));
}

// Back in the browser after a load from an archive, the archive is
// highlighted, whether it opened like a folder or gave its only entry.
TEST_F(Loading, TheNextBrowseHighlightsTheArchiveLoadedFrom) {
    const fs::path k7 = home.path() / "k7";
    for (const char *name : {"a.k7", "b.k7", "c.k7", "z.k7"}) touch(k7 / name);
    zip_test::write_zip((k7 / "games.zip").string(), {{"x.k7", {1}}, {"y.k7", {2}}});
    zip_test::write_zip((k7 / "single.zip").string(), {{"only.k7", {3}}});
    const struct {
        const char *archive;
        int position;   // in "..", a.k7, b.k7, c.k7, games.zip, single.zip, z.k7
        std::vector<uint32_t> inside;
    } cases[] = {{"games.zip", 4, {hh_btn_down, hh_btn_down, hh_btn_b}}, {"single.zip", 5, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.archive);
        ui_test::fake_clock clock;
        hh_browser_index = c.position;
        taps(clock.keys().wait(50), {hh_btn_a});
        taps(clock.keys(), c.inside);
        clock.start_script();
        ASSERT_EQ(hh_browse_and_load(hh_kind_k7, 0), 1);
        ui_test::fake_clock again;
        taps(again.keys().wait(50), {hh_btn_y});
        EXPECT_EQ(browse(again), 0);
        EXPECT_EQ(white_rows(), (std::vector<std::pair<int, std::string>>{{c.position, c.archive}}));
    }
}

// Paths inside an archive longer than a row show their end after "...".
TEST_F(Loading, LongPathsInAnArchiveShowTheirEnd) {
    const std::string one = "collection/of/the/best/games/volume one/a.k7";
    const std::string two = "collection/of/the/best/games/volume two/a.k7";
    const std::string short_name = "short/b.k7";
    zip_test::write_zip((home.path() / "k7" / "best.zip").string(), {{one, {1}}, {two, {2}}, {short_name, {3}}});
    ui_test::fake_clock clock;
    hh_browser_index = 0;
    taps(clock.keys().wait(50), {hh_btn_down, hh_btn_a, hh_btn_y});
    EXPECT_EQ(browse(clock), 0);
    const std::string rows[] = {"...est/games/volume one/a.k7", "...est/games/volume two/a.k7", short_name};
    for (int r = 0; r < 3; ++r) EXPECT_EQ(ui_test::text_at(0, 15 + 10 * (r + 1), 28, cyan), rows[r]) << r;
}

// Hostile or damaged archives give "Can't load file !" (-1) and change
// nothing: machine, drives, tape, game name and its settings.
TEST_F(Loading, HostileArchivesAreRefusedWithNothingChanged) {
    const fs::path h = home.path();
    const std::vector<uint8_t> disk = ui_test::read_file(ui_test::fixture("sap/widedot_vscroll_0.sap"));
    const std::vector<uint8_t> zeros(TO7_K7_DATA_MAX + 1, 0);
    std::vector<uint8_t> sap_too_long = disk;
    sap_too_long.resize(TO7_SAP_DATA_MAX + 1);
    const std::vector<uint8_t> small = zip_test::bytes_of("a little tape");
    const std::vector<uint8_t> whole = zip_test::make_zip({{"t.k7", small}});
    using zip_test::entry;
    const struct hostile_case {
        const char *what;
        int kind;
        std::vector<uint8_t> archive;
    } cases[] = {
        {"bomb: declared small", hh_kind_k7, zip_test::make_zip({{"t.k7", std::vector<uint8_t>(1 << 20, 0), true, 64}})},
        {"tape too long", hh_kind_k7, zip_test::make_zip({{"t.k7", zeros}})},
        {"disk too long", hh_kind_sap, zip_test::make_zip({{"t.sap", sap_too_long}})},
        {"state too long", hh_kind_stz, zip_test::make_zip({{"t.stz", std::vector<uint8_t>(TO7_STATE_FILE_MAX + 1, 0)}})},
        {"not a state", hh_kind_stz, zip_test::make_zip({{"t.stz", small}})},
        {"not a disk", hh_kind_sap, zip_test::make_zip({{"t.sap", small}})},
        {"encrypted", hh_kind_k7, zip_test::make_zip({{"t.k7", small, false, std::nullopt, std::nullopt, 1}})},
        {"CRC mismatch", hh_kind_k7, zip_test::make_zip({{"t.k7", small, true, std::nullopt, 12345}})},
        {"truncated", hh_kind_k7, std::vector<uint8_t>(whole.begin(), whole.end() - 8)},
        {"path tricks", hh_kind_k7, zip_test::make_zip({{"../t.k7", small}, {"/t.k7", small}, {"a\x01.k7", small}})},
        {"nothing of the kind", hh_kind_k7, zip_test::make_zip({{"t.sap", disk}})},
        {"no archive", hh_kind_k7, zip_test::bytes_of("PK not an archive")},
    };
    ASSERT_TRUE(to7_load_k7(ui_test::fixture("k7/xmessner_tests_1bloc.k7").c_str()));
    ASSERT_TRUE(to7_load_disk(0, ui_test::fixture("sap/widedot_vscroll_0.sap").c_str()));
    ui_test::write_text(h / "set" / "t.set", "to7_speed_limiter=13\n");
    for (const hostile_case &c : cases) {
        SCOPED_TRACE(c.what);
        const char *folder = c.kind == hh_kind_k7 ? "k7" : c.kind == hh_kind_sap ? "disk" : "snap";
        ui_test::write_text(h / folder / "bad.zip", std::string(c.archive.begin(), c.archive.end()));
        hh_set_game_name("playing");
        mark();
        to7_poke(0x6100, 0x42);
        ui_test::fake_clock clock;
        hh_browser_index = 0;
        taps(clock.keys().wait(50), {hh_btn_down, hh_btn_a});
        clock.start_script();
        EXPECT_EQ(hh_browse_and_load(c.kind, 0), -1);
        EXPECT_TRUE(clock.keys().done());
        EXPECT_STREQ(hh_settings.hh_game_name, "playing");
        EXPECT_FALSE(cold_reset());
        EXPECT_EQ(to7_peek(0x6100), 0x42);
        EXPECT_EQ(hh_settings.to7_speed_limiter, 50);
        EXPECT_EQ(hh_settings.hh_disk_mode, 0);
        EXPECT_TRUE(to7_k7.data.empty());
        EXPECT_TRUE(to7_drives[0].data.empty());
        EXPECT_EQ(std::string(to7_drives[0].path), ui_test::fixture("sap/widedot_vscroll_0.sap"));
        fs::remove(h / folder / "bad.zip");
    }
    // Entries the listing never gives are refused by the loader too: names
    // past the reader's checks, a record that does not bear the entry's
    // name, no archive.
    hh_set_game_name("playing");
    zip_test::write_zip((h / "k7" / "x.zip").string(), {{"../t.k7", small}, {"t.k7", small}});
    std::vector<to7_zip_entry_t> listed;
    ASSERT_TRUE(to7_zip_list("./k7/x.zip", listed));
    ASSERT_EQ(listed.size(), 1u);
    for (const char *name : {"../t.k7", "t.txt", "", "missing.k7", "u.k7"}) {
        to7_zip_entry_t renamed = listed[0];
        renamed.name = name;
        EXPECT_NE(hh_load_archive_entry("./k7/x.zip", renamed, 0), 0) << name;
    }
    to7_zip_entry_t first_record = listed[0];
    first_record.record_offset = 0;   // "../t.k7"'s
    first_record.record_number = 0;
    EXPECT_NE(hh_load_archive_entry("./k7/x.zip", first_record, 0), 0);
    EXPECT_NE(hh_load_archive_entry(nullptr, listed[0], 0), 0);
    EXPECT_STREQ(hh_settings.hh_game_name, "playing");
    EXPECT_TRUE(to7_k7.data.empty());
}

TEST_F(Loading, BrowseAndLoadResults) {
    const fs::path h = home.path();
    // The file holds a single "x", so it is listed by its extension and fails when opened.
    touch(h / "k7" / "arc.zip");
    fs::copy_file(ui_test::fixture("k7/xmessner_tests_1bloc.k7"), h / "k7" / "good.k7");
    ui_test::write_text(h / "disk" / "bad.sap", "not a disk image");
    ui_test::write_text(h / "snap" / "broken.stz", "not a snapshot");
    ui_test::write_text(h / "kbd" / "pad.kbd", "UP=7\n");
    ui_test::write_text(h / "set" / "fast.set", "to7_speed_limiter=0\n");
    // Both ways of leaving, Y and SELECT, give 0. Button maps and settings are loaded through the
    // same call and give 1 like a game.
    struct load_case {
        int kind;
        std::vector<uint32_t> buttons;
        int result;
    } cases[] = {
        {hh_kind_k7, {hh_btn_down, hh_btn_a}, -1},                // ".." arc.zip good.k7
        {hh_kind_k7, {hh_btn_down, hh_btn_down, hh_btn_a}, 1},
        {hh_kind_k7, {hh_btn_y}, 0},
        {hh_kind_k7, {hh_btn_select}, 0},
        {hh_kind_sap, {hh_btn_down, hh_btn_a}, -1},
        {hh_kind_stz, {hh_btn_down, hh_btn_a}, -1},
        {hh_kind_kbd, {hh_btn_down, hh_btn_a}, 1},
        {hh_kind_set, {hh_btn_down, hh_btn_a}, 1},
    };
    for (const load_case &c : cases) {
        ui_test::fake_clock clock;
        // The highlight would otherwise carry over from the case before and the steps down would
        // count from there.
        hh_browser_index = 0;
        taps(clock.keys().wait(50), c.buttons);
        clock.start_script();
        EXPECT_EQ(hh_browse_and_load(c.kind, 0), c.result) << "kind " << c.kind << ", " << c.buttons.size();
        EXPECT_TRUE(clock.keys().done());
    }
    // The map and settings cases come last in the table, so no later game load can have replaced
    // these values.
    EXPECT_EQ(hh_map_normal[0], 7);
    EXPECT_EQ(hh_settings.to7_speed_limiter, 0);

    // Kinds that are not browsed return at once.
    ui_test::fake_clock clock;
    // No script is started, so a browser that did open would get no button to leave it. The braces
    // turn the constant into an int, as all elements of the list must have one type.
    for (const int kind : {0, int{hh_kind_zip}, 7, -1}) EXPECT_EQ(hh_browse_and_load(kind, 0), 0) << kind;
}

}  // namespace
