// The help viewer: reading "./help.txt", the page picture and paging driven
// by scripted buttons.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "help.h"
#include "ui_support.h"

namespace {

// A file of count lines "line 0", "line 1", ...
std::string numbered_lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

class Help : public ::testing::Test {
protected:
    void SetUp() override {
        ui_test::use_test_screen();
        hh_help_reset();
    }
    void TearDown() override { hh_help_reset(); }
    // Runs the viewer over the script; it must leave by itself.
    void run_viewer() {
        clock.keys().tap(hh_btn_select);
        clock.start_script();
        EXPECT_EQ(hh_help(), 1);
        EXPECT_TRUE(clock.keys().done()) << "the viewer left before SELECT";
    }
    std::string row(int r) { return ui_test::text_at(40, 10 * r, 54, white); }

    const bool screen_ready = (ui_test::use_test_screen(), true);   // before the colours below
    ui_test::scratch_home home;
    ui_test::fake_clock clock;
    const uint16_t white = hh_rgb(255, 255, 255);
};

TEST_F(Help, ReadsLinesCutAtLineEnds) {
    ui_test::write_text("help.txt", "first\r\nsecond\n\nlast without end");
    hh_load_help();
    ASSERT_EQ(hh_help_count, 4);
    EXPECT_STREQ(hh_help_line(0), "first");
    EXPECT_STREQ(hh_help_line(1), "second");
    EXPECT_STREQ(hh_help_line(2), "");
    EXPECT_STREQ(hh_help_line(3), "last without end");
    EXPECT_EQ(hh_help_line(4), nullptr);
    EXPECT_EQ(hh_help_line(-1), nullptr);

    // Read once: a changed file shows at the next run only.
    ui_test::write_text("help.txt", "other\n");
    hh_load_help();
    EXPECT_STREQ(hh_help_line(0), "first");
}

TEST_F(Help, LongLinesArriveIn511BytePiecesAndAt4096LinesReadingStops) {
    ui_test::write_text("help.txt", std::string(600, 'a') + "\n" + numbered_lines(5000));
    hh_load_help();
    EXPECT_EQ(hh_help_count, hh_help_max_lines);
    EXPECT_EQ(std::string(hh_help_line(0)), std::string(511, 'a'));
    EXPECT_EQ(std::string(hh_help_line(1)), std::string(89, 'a'));
    EXPECT_STREQ(hh_help_line(4095), "line 4093");
}

TEST_F(Help, MissingOrUnreadableFileShowsOneMessageLine) {
    struct missing_case {
        const char *what;
        void (*make)();
    } cases[] = {
        {"no file", [] {}},
        {"a directory", [] { std::filesystem::create_directory("help.txt"); }},
        {"a named pipe", [] { ASSERT_EQ(mkfifo("help.txt", 0600), 0); }},
    };
    for (const missing_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("help.txt");
        hh_help_reset();
        c.make();
        hh_load_help();
        ASSERT_EQ(hh_help_count, 1);
        hh_draw_help();
        EXPECT_EQ(row(0), "no help file found !");
        EXPECT_EQ(row(1), "");
    }
    // The message stays for the run even when the file appears.
    std::filesystem::remove_all("help.txt");
    ui_test::write_text("help.txt", "now here\n");
    hh_load_help();
    EXPECT_STREQ(hh_help_line(0), "no help file found !");
}

TEST_F(Help, EmptyFileShowsABlankPageAndIsReadAgainNextTime) {
    ui_test::write_text("help.txt", "");
    hh_load_help();
    EXPECT_EQ(hh_help_count, 0);
    hh_draw_help();
    for (int r = 0; r < hh_help_rows; ++r) EXPECT_EQ(row(r), "") << "row " << r;
    ui_test::write_text("help.txt", "written since\n");
    hh_load_help();
    EXPECT_EQ(hh_help_count, 1);
    EXPECT_STREQ(hh_help_line(0), "written since");
}

TEST_F(Help, RowsAreCutAt53BytesAndBlankBelowTheText) {
    std::string accented;
    for (int i = 0; i < 30; ++i) accented += "\xC3\xA9";   // e acute, two bytes each
    const std::string sixty = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";
    ui_test::write_text("help.txt", sixty + "\n" + accented + "\n" + "a" + accented + "\nshort\n");
    hh_load_help();
    hh_draw_help();
    EXPECT_EQ(row(0), sixty.substr(0, 53));
    // 53 bytes hold 26 letters and the first byte of the 27th, which is not drawn.
    EXPECT_EQ(row(1), std::string(26, '\xE9'));
    // With one plain letter first the cut falls between two letters.
    std::string shown(27, '\xE9');
    shown[0] = 'a';
    EXPECT_EQ(row(2), shown);
    EXPECT_EQ(row(3), "short");
    for (int r = 4; r < hh_help_rows; ++r) EXPECT_EQ(row(r), "") << "row " << r;

    // A page further down leaves no trace of the longer lines above.
    hh_help_top = 3;
    hh_draw_help();
    EXPECT_EQ(row(0), "short");
    EXPECT_EQ(row(1), "");
}

// The 24th row reaches the screen's last line: the help picture keeps its
// colour band out of the text's columns, so every row lies on the same
// dark ground and reads whole.
TEST_F(Help, TheLastRowLiesOnTheSameGroundAsTheOthers) {
    ui_test::write_text("help.txt", numbered_lines(24));
    hh_load_help();
    hh_draw_help();
    ASSERT_NE(hh_text_background, nullptr) << "the program's help.png";
    EXPECT_EQ(row(23), "line 23");
    for (int y = 0; y < hh_screen_height; ++y)
        for (int x = 40; x < 40 + 6 * 53; ++x) {
            const uint16_t p = ui_test::pixel(x, y);
            if (p == white) continue;
            Uint8 r, g, b;
            SDL_GetRGB(p, hh_screen->format, &r, &g, &b);
            ASSERT_LT(std::max({r, g, b}), 96) << "a bright pixel behind the text at " << x << "," << y;
        }
}

// Without help.png the page is drawn on black, not over the menu picture
// the viewer was opened from.
TEST_F(Help, WithoutItsPictureThePageIsOnBlack) {
    std::filesystem::remove("help.png");
    ui_test::write_text("help.txt", "only line\n");
    hh_load_help();
    hh_draw_menu_background();
    ASSERT_NE(ui_test::pixel(200, 230), hh_rgb(0, 0, 0)) << "the menu's picture";
    hh_draw_help();
    EXPECT_EQ(row(0), "only line");
    for (int y = 0; y < hh_screen_height; y += 2)
        for (int x = 0; x < hh_screen_width; x += 2)
            if (ui_test::pixel(x, y) != white) {
                ASSERT_EQ(ui_test::pixel(x, y), hh_rgb(0, 0, 0)) << x << "," << y;
            }
}

TEST_F(Help, PagingInA30LineFile) {
    struct paging_case {
        const char *what;
        std::vector<uint32_t> taps;
        int top;
    } cases[] = {
        {"down stops with the last line on top", std::vector<uint32_t>(35, hh_btn_down), 29},
        {"up stops at the first line", {hh_btn_down, hh_btn_up, hh_btn_up}, 0},
        {"right pages while 25 lines remain", {hh_btn_right}, 24},
        {"right again needs two lines on the next page", {hh_btn_right, hh_btn_right}, 24},
        {"left from 24 goes to 0", {hh_btn_right, hh_btn_left}, 0},
        {"left from 25 goes to 1", {hh_btn_right, hh_btn_down, hh_btn_left}, 1},
        {"B, A, X, Y, START and the shoulders do nothing",
         {hh_btn_down, hh_btn_b, hh_btn_a, hh_btn_x, hh_btn_y, hh_btn_start, hh_btn_ltrigger, hh_btn_rtrigger},
         1},
    };
    ui_test::write_text("help.txt", numbered_lines(30));
    for (const paging_case &c : cases) {
        SCOPED_TRACE(c.what);
        hh_help_reset();
        clock.keys().clear();
        clock.keys().wait(300);
        // Short presses, more than the 150 ms repeat plus a 100 ms idle poll apart.
        for (uint32_t buttons : c.taps) clock.keys().tap(buttons, 2, 300);
        run_viewer();
        EXPECT_EQ(hh_help_top, c.top);
    }
}

TEST_F(Help, PagingForwardNeedsTwoLinesOnTheNextPage) {
    struct length_case {
        int lines, top;
    } cases[] = {{25, 0}, {26, 24}, {1, 0}};
    for (const length_case &c : cases) {
        SCOPED_TRACE(c.lines);
        hh_help_reset();
        clock.keys().clear();
        ui_test::write_text("help.txt", numbered_lines(c.lines));
        clock.keys().wait(300).tap(hh_btn_right, 2, 300);
        run_viewer();
        EXPECT_EQ(hh_help_top, c.top);
    }
}

TEST_F(Help, PagingNeedsTheDirectionAlone) {
    ui_test::write_text("help.txt", numbered_lines(30));
    // B held, right pressed and released: the words B, B+right, B.
    clock.keys().wait(300).press(hh_btn_b).wait(20).press(hh_btn_right).wait(20).release(hh_btn_right).wait(20)
        .release(hh_btn_b).wait(200);
    run_viewer();
    EXPECT_EQ(hh_help_top, 0);
    // Up and down count in any word.
    clock.keys().clear();
    clock.keys().wait(300).press(hh_btn_b).wait(20).press(hh_btn_down).wait(20).release(hh_btn_down).wait(20)
        .release(hh_btn_b).wait(200);
    run_viewer();
    EXPECT_EQ(hh_help_top, 1);
}

TEST_F(Help, LeftInALongerFileGoesBackOnePage) {
    ui_test::write_text("help.txt", numbered_lines(60));
    hh_load_help();
    hh_help_top = 30;
    clock.keys().wait(300).tap(hh_btn_left);
    run_viewer();
    EXPECT_EQ(hh_help_top, 6);
    hh_draw_help();
    EXPECT_EQ(row(0), "line 6");
    EXPECT_EQ(row(23), "line 29");
}

TEST_F(Help, HoldingDownScrollsAfter400MsThenEvery150MsAndThePageIsKept) {
    ui_test::write_text("help.txt", numbered_lines(100));
    // Steps at 0, 401 and 552 ms after the press is seen (seen within 100 ms of it).
    clock.keys().wait(300).press(hh_btn_down).wait(700).release(hh_btn_down).wait(200);
    run_viewer();
    EXPECT_EQ(hh_help_top, 3);

    clock.keys().clear();
    clock.keys().wait(300).tap(hh_btn_down);
    run_viewer();
    EXPECT_EQ(hh_help_top, 4);
}

}  // namespace
