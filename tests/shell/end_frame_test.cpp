// hh_end_frame on the fake clock: frame skipping, pacing, the frame-rate
// counter and its text, the layer marks and the pending screenshot.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dispatch.h"
#include "notice.h"
#include "png_io.h"
#include "shell.h"
#include "ui_support.h"
#include "vkbd.h"

namespace {

class EndFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ui_test::use_test_screen();
        hh_shell_reset();
        hh_settings.to7_speed_limiter = 0;
        hh_settings.hh_skip_max_frame = 0;
        hh_restart_frame_skip();
        hh_settings.to7_view_fps = 0;
        hh_settings.hh_display_lr = 0;
        hh_set_current_fps(0);
        hh_settings.hh_screenshot_number = 0;
        hh_screenshot_countdown = 0;
        hh_set_fast_forward(0);
    }
    void TearDown() override { hh_set_fast_forward(0); }

    // One frame whose picture is all `mark`; true when it reached the screen.
    static bool frame_shown(uint16_t mark) {
        std::fill(std::begin(to7_frame_buffer), std::end(to7_frame_buffer), mark);
        *hh_pixel_at(hh_frame_x, hh_frame_y) = static_cast<uint16_t>(~mark);
        *hh_pixel_at(hh_frame_x + 319, hh_frame_y + 199) = static_cast<uint16_t>(~mark);
        hh_end_frame();
        return ui_test::pixel(hh_frame_x, hh_frame_y) == mark &&
               ui_test::pixel(hh_frame_x + 319, hh_frame_y + 199) == mark;
    }

    // Numbers (from 1) of the frames shown among the next `count`.
    static std::vector<int> shown_frames(int count) {
        std::vector<int> shown;
        for (int i = 1; i <= count; ++i)
            if (frame_shown(static_cast<uint16_t>(0x1000 + i))) shown.push_back(i);
        return shown;
    }

    // A screenshot file read back as 400x240 screen pixels; empty if it does not read.
    static std::vector<uint16_t> read_screenshot(const std::filesystem::path &path) {
        const SDL_PixelFormat *f = hh_screen->format;
        SDL_Surface *picture = SDL_CreateRGBSurface(SDL_SWSURFACE, hh_screen_width, hh_screen_height, 16, f->Rmask,
                                                    f->Gmask, f->Bmask, 0);
        std::vector<uint16_t> pixels;
        if (picture && hh_read_thumbnail(picture, path.c_str()) == 1)
            for (int y = 0; y < hh_screen_height; ++y) {
                const auto *row = reinterpret_cast<const uint16_t *>(static_cast<const uint8_t *>(picture->pixels) +
                                                                     y * picture->pitch);
                pixels.insert(pixels.end(), row, row + hh_screen_width);
            }
        SDL_FreeSurface(picture);
        return pixels;
    }

    ui_test::fake_clock clock;
};

TEST_F(EndFrame, SkipsFramesBetweenDisplayedOnes) {
    const struct { int skip_max; int frames; std::vector<int> shown; } cases[] = {
        {0, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {1, 9, {1, 3, 5, 7, 9}},
        {2, 9, {1, 4, 7}},
        {25, 53, {1, 27, 53}},
        // A hand-edited ".set": skipped as the nearest value the menu offers.
        {-3, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {INT_MIN, 3, {1, 2, 3}},
        {26, 53, {1, 27, 53}},
        {INT_MAX, 53, {1, 27, 53}},
    };
    for (const auto &c : cases) {
        hh_settings.hh_skip_max_frame = c.skip_max;
        hh_restart_frame_skip();
        EXPECT_EQ(shown_frames(c.frames), c.shown) << "skip " << c.skip_max;
        EXPECT_EQ(hh_settings.hh_skip_max_frame, c.skip_max);   // stored as read
    }
}

TEST_F(EndFrame, LoweredSkipLetsTheRemainingSkipsRunOut) {
    hh_settings.hh_skip_max_frame = 5;
    EXPECT_EQ(shown_frames(3), std::vector<int>{1});   // two of five skips used
    hh_settings.hh_skip_max_frame = 0;
    EXPECT_EQ(shown_frames(8), (std::vector<int>{4, 5, 6, 7, 8}));
}

TEST_F(EndFrame, PacesToDeadlinesOnePeriodApart) {
    const struct { int limiter; uint32_t period; } cases[] = {
        {50, 20}, {30, 33}, {60, 16}, {1, 1000},
        {61, 16}, {1000, 16}, {INT_MAX, 16},   // a hand-edited ".set": paced as 60
    };
    for (const auto &c : cases) {
        hh_shell_reset();
        hh_settings.to7_speed_limiter = c.limiter;
        hh_end_frame();   // the first frame starts the series at now + period
        EXPECT_EQ(hh_frame_deadline(), clock.now() + c.period) << c.limiter;
        for (int frame = 0; frame < 5; ++frame) {
            const uint32_t deadline = hh_frame_deadline();
            hh_end_frame();
            EXPECT_GE(clock.now(), deadline) << c.limiter << " frame " << frame;
            EXPECT_EQ(hh_frame_deadline(), deadline + c.period) << c.limiter << " frame " << frame;
        }
    }
}

TEST_F(EndFrame, UnpacedFramesNeverWait) {
    for (int limiter : {0, -1, -50, INT_MIN}) {   // below 0: a hand-edited ".set"
        hh_shell_reset();
        hh_settings.to7_speed_limiter = limiter;
        const uint32_t start = clock.now(), slept = clock.slept();
        for (int frame = 0; frame < 20; ++frame) hh_end_frame();
        EXPECT_EQ(clock.slept(), slept) << limiter;
        EXPECT_LE(clock.now() - start, 20u) << limiter;   // one clock reading a frame
        EXPECT_EQ(hh_frame_deadline(), 1u) << limiter;
    }
}

TEST_F(EndFrame, StallStartsANewSeriesInsteadOfABurst) {
    hh_settings.to7_speed_limiter = 50;
    for (int frame = 0; frame < 3; ++frame) hh_end_frame();
    clock.set(clock.now() + 200);
    hh_end_frame();
    const uint32_t stalled_end = clock.now();
    EXPECT_EQ(hh_frame_deadline(), stalled_end + 20);
    hh_end_frame();
    EXPECT_EQ(clock.now(), stalled_end + 20);   // waited a full period again
    EXPECT_EQ(hh_frame_deadline(), stalled_end + 40);
}

TEST_F(EndFrame, RaisedLimiterTakesEffectAtOnce) {
    clock.set(5000);
    hh_settings.to7_speed_limiter = 1;
    hh_end_frame();
    EXPECT_EQ(hh_frame_deadline(), clock.now() + 1000);
    hh_settings.to7_speed_limiter = 50;
    const uint32_t slept = clock.slept();
    hh_end_frame();   // not the rest of the one-second period
    EXPECT_EQ(clock.slept(), slept);
    EXPECT_EQ(hh_frame_deadline(), clock.now() + 20);
}

TEST_F(EndFrame, PacingAndCountingCarryOnAcrossTheClockWrap) {
    clock.set_limit(UINT32_MAX);   // the clock's own run-out test cannot span the wrap
    clock.set(0xFFFFFF00u);
    hh_settings.to7_speed_limiter = 50;
    hh_settings.to7_view_fps = 1;
    hh_end_frame();
    const uint32_t start = clock.now();
    for (int frame = 0; frame < 150; ++frame) hh_end_frame();
    EXPECT_EQ(clock.now() - start, 3000u);
    EXPECT_GE(hh_current_fps(), 49);
    EXPECT_LE(hh_current_fps(), 51);
}

TEST_F(EndFrame, PacingSleepsTheWait) {
    hh_settings.to7_speed_limiter = 50;
    hh_end_frame();
    const uint32_t start = clock.now(), slept = clock.slept();
    for (int frame = 0; frame < 10; ++frame) hh_end_frame();
    const uint32_t elapsed = clock.now() - start;
    EXPECT_EQ(elapsed, 200u);
    // No polling: each frame reads the clock at most three times and sleeps the rest.
    EXPECT_GE(clock.slept() - slept, elapsed - 10 * 3);
}

TEST_F(EndFrame, FrameRateCountsSkippedFramesToo) {
    hh_settings.to7_speed_limiter = 50;
    hh_settings.to7_view_fps = 1;
    hh_settings.hh_skip_max_frame = 3;
    for (int frame = 0; frame < 175; ++frame) hh_end_frame();
    EXPECT_GE(hh_current_fps(), 49);
    EXPECT_LE(hh_current_fps(), 51);

    hh_settings.to7_view_fps = 0;   // not counted while hidden
    hh_set_current_fps(-1);
    for (int frame = 0; frame < 100; ++frame) hh_end_frame();
    EXPECT_EQ(hh_current_fps(), -1);
}

TEST_F(EndFrame, DrawsClockAndFrameRateInTheCorner) {
    const struct { int mhz, fps; const char *text; } cases[] = {
        {336, 7, "336   7"},
        {48, 123, "048 123"},
    };
    hh_settings.to7_view_fps = 1;
    for (const auto &c : cases) {
        hh_fill_screen(hh_rgb(9, 9, 9));
        hh_settings.hh_cpu_clock_applied = c.mhz;
        hh_shell_reset();   // the next count publishes after the text is drawn
        hh_set_current_fps(c.fps);
        ASSERT_TRUE(frame_shown(0x1234));
        EXPECT_EQ(ui_test::text_at(0, 0, 7, 0xFFFF), c.text);
        EXPECT_EQ(ui_test::pixel(0, 0), 0);   // opaque: black behind the glyphs
    }
    hh_settings.to7_view_fps = 0;
    hh_fill_screen(hh_rgb(9, 9, 9));
    ASSERT_TRUE(frame_shown(0x1234));
    EXPECT_EQ(ui_test::pixel(0, 0), 0) << "the text turned off is erased";
    hh_fill_screen(hh_rgb(9, 9, 9));
    ASSERT_TRUE(frame_shown(0x1234));
    EXPECT_EQ(ui_test::pixel(0, 0), hh_rgb(9, 9, 9)) << "and not drawn again";
}

// Depends on the dispatcher (hh_draw_layer_marks).
TEST_F(EndFrame, DrawsLayerMarksWhenEnabled) {
    const uint16_t grey = hh_rgb(9, 9, 9), blue = hh_rgb(0, 0, 255), black = hh_rgb(0, 0, 0);
    const struct { int display_lr, left; uint16_t at_left, at_right; } cases[] = {
        {1, 1, blue, black},
        {1, 0, black, black},
        {0, 1, black, black},   // turned off: erased
        {0, 1, grey, grey},     // and not drawn
    };
    for (const auto &c : cases) {
        hh_fill_screen(grey);
        hh_settings.hh_display_lr = c.display_lr;
        hh_layer_left = c.left;
        hh_layer_right = 0;
        ASSERT_TRUE(frame_shown(0x4321));
        EXPECT_EQ(ui_test::pixel(5, 13), c.at_left) << c.display_lr << c.left;
        EXPECT_EQ(ui_test::pixel(315, 13), c.at_right) << c.display_lr << c.left;
    }
    hh_layer_left = 0;
}

TEST_F(EndFrame, DrawsTheActiveVirtualKeyboardOverThePicture) {
    ui_test::scratch_home home;
    hh_vkbd_set_target(hh_screen);
    hh_vkbd_load_skin();
    const uint16_t mark = 0x0841;
    frame_shown(mark);
    ASSERT_FALSE(hh_vkbd_active());
    hh_vkbd_frame();   // START in game
    ASSERT_TRUE(hh_vkbd_active());
    frame_shown(mark);
    EXPECT_EQ(hh_vkbd_origin_x(), hh_screen_width - 10 - hh_vkbd_size);
    EXPECT_EQ(hh_vkbd_origin_y(), hh_screen_height - 65 - hh_vkbd_size);
    int covered = 0;
    for (int y = 0; y < hh_vkbd_size; ++y)
        for (int x = 0; x < hh_vkbd_size; ++x)
            covered += ui_test::pixel(hh_vkbd_origin_x() + x, hh_vkbd_origin_y() + y) != mark;
    EXPECT_GT(covered, hh_vkbd_size * hh_vkbd_size / 2);
    EXPECT_EQ(ui_test::pixel(hh_vkbd_origin_x() - 1, hh_vkbd_origin_y() + 10), mark);
    hh_vkbd_reset();
}

// An overlay that goes leaves nothing outside the picture, where no frame
// draws: the virtual keyboard over the right border, the frame-rate text
// turned off or a cell shorter, the layer marks turned off.
TEST_F(EndFrame, OverlaysThatGoLeaveNothingBehind) {
    ui_test::scratch_home home;
    hh_vkbd_set_target(hh_screen);
    hh_vkbd_load_skin();
    const uint16_t black = hh_rgb(0, 0, 0);
    const struct {
        const char *what;
        std::function<void()> show, hide;
        SDL_Rect left_behind;   // outside the picture in "normal"
    } cases[] = {
        {"keyboard", [] { hh_vkbd_frame(); }, [] { hh_vkbd_reset(); }, {360, 25, 30, 150}},
        {"frame rate",
         [] {
             hh_settings.to7_view_fps = 1;
             hh_set_current_fps(50);
         },
         [] { hh_settings.to7_view_fps = 0; }, {0, 0, 42, 10}},
        {"a cell of the frame rate",
         [] {
             hh_settings.to7_view_fps = 1;
             hh_set_current_fps(1234);
         },
         [] { hh_set_current_fps(50); }, {42, 0, 6, 10}},
        {"layer marks",
         [] {
             hh_settings.hh_display_lr = 1;
             hh_layer_left = 1;
         },
         [] { hh_settings.hh_display_lr = 0; }, {0, 12, 11, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hh_clear_screens();
        c.show();
        ASSERT_TRUE(frame_shown(0x0841));
        int drawn = 0;
        for (int y = c.left_behind.y; y < c.left_behind.y + c.left_behind.h; ++y)
            for (int x = c.left_behind.x; x < c.left_behind.x + c.left_behind.w; ++x)
                drawn += ui_test::pixel(x, y) != black;
        ASSERT_GT(drawn, 0) << "the overlay drew there";
        c.hide();
        ASSERT_TRUE(frame_shown(0x0841));
        for (int y = c.left_behind.y; y < c.left_behind.y + c.left_behind.h; ++y)
            for (int x = c.left_behind.x; x < c.left_behind.x + c.left_behind.w; ++x)
                ASSERT_EQ(ui_test::pixel(x, y), black) << x << "," << y;
    }
    hh_settings.to7_view_fps = 0;
    hh_layer_left = 0;
}

// In every render mode the frame-rate text, the layer marks, the virtual
// keyboard and a notice all show whole, none over another; in "fit" the
// marks keep to the side borders.
TEST_F(EndFrame, OverlaysSitApartInEveryRenderMode) {
    ui_test::scratch_home home;
    hh_vkbd_set_target(hh_screen);
    hh_vkbd_load_skin();
    const uint16_t blue = hh_rgb(0, 0, 255), yellow = hh_rgb(255, 255, 0), picture = 0x0841;
    hh_settings.to7_view_fps = 1;
    hh_settings.hh_display_lr = 1;
    hh_settings.hh_cpu_clock_applied = 336;
    hh_vkbd_frame();
    for (int mode = 0; mode < hh_render_modes; ++mode) {
        SCOPED_TRACE(hh_render_mode_name(mode));
        hh_settings.to7_render_mode = mode;
        const hh_mark_place at = hh_layer_mark_place(mode);
        for (int layer : {1, 2}) {
            hh_layer_left = layer == 1;
            hh_layer_right = layer == 2;
            hh_notice("screenshot_12345.png", false);
            hh_set_current_fps(50);
            ASSERT_TRUE(frame_shown(picture));
            EXPECT_EQ(ui_test::text_at(0, 0, 7, 0xFFFF), "336  50");
            EXPECT_EQ(ui_test::text_at(hh_notice_end_x - 6 * 20, hh_notice_y, 20, yellow), "screenshot_12345.png");
            const int x0 = layer == 1 ? at.left_x : at.right_x;
            for (int y = hh_mark_y; y < hh_mark_y + hh_mark_height; ++y)
                for (int x = x0; x < x0 + at.width; ++x) ASSERT_EQ(ui_test::pixel(x, y), blue) << x << "," << y;
            // The keyboard's box: none of the others reaches it.
            EXPECT_NE(ui_test::pixel(hh_vkbd_origin_x() + 75, hh_vkbd_origin_y() + 75), picture);
        }
        if (mode == 1) {
            EXPECT_EQ(ui_test::pixel(hh_fit_x, hh_mark_y), picture);
            EXPECT_EQ(ui_test::pixel(hh_fit_x + hh_fit_width - 1, hh_mark_y), picture);
        }
    }
    hh_vkbd_reset();
    hh_notice_reset();
    hh_settings.to7_render_mode = 0;
    hh_settings.to7_view_fps = 0;
    hh_layer_left = hh_layer_right = 0;
}

// A notice shows for about a second and is erased then; a screenshot taken
// meanwhile holds the frame without it.
TEST_F(EndFrame, NoticeShowsForASecondAndIsInNoScreenshot) {
    ui_test::scratch_home home(false);
    const uint16_t yellow = hh_rgb(255, 255, 0), black = hh_rgb(0, 0, 0);
    const auto notice_cells_drawn = [yellow] {
        int drawn = 0;
        for (int y = hh_notice_y; y < hh_notice_y + 10; ++y)
            for (int x = 200; x < hh_screen_width; ++x) drawn += ui_test::pixel(x, y) == yellow;
        return drawn;
    };
    hh_notice("Slot 0 saved !", false);
    const uint32_t start = clock.now();
    ASSERT_TRUE(frame_shown(0x2222));
    EXPECT_EQ(ui_test::text_at(hh_notice_end_x - 6 * 14, hh_notice_y, 14, yellow), "Slot 0 saved !");
    hh_screenshot_countdown = 1;
    ASSERT_TRUE(frame_shown(0x2222));
    EXPECT_GT(notice_cells_drawn(), 0) << "still showing";
    const std::filesystem::path shot = home.path() / "scr" / "screenshot_0.png";
    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_STREQ(hh_notice_text(), "screenshot_0.png") << "the screenshot's own notice replaced it";

    const std::vector<uint16_t> pixels = read_screenshot(shot);
    ASSERT_EQ(pixels.size(), size_t{hh_screen_width * hh_screen_height});
    int lit = 0;
    for (int y = hh_frame_y + 200; y < hh_screen_height; ++y)
        for (int x = 0; x < hh_screen_width; ++x) lit += pixels[y * hh_screen_width + x] != black;
    EXPECT_EQ(lit, 0) << "nothing of the notice in the screenshot";

    const uint32_t posted = clock.now();
    clock.set(posted + hh_notice_ms - 100);
    ASSERT_TRUE(frame_shown(0x2222));
    EXPECT_GT(notice_cells_drawn(), 0);
    clock.set(posted + hh_notice_ms + 10);
    ASSERT_TRUE(frame_shown(0x2222));
    EXPECT_FALSE(hh_notice_showing());
    for (int y = hh_notice_y; y < hh_notice_y + 10; ++y)
        for (int x = 0; x < hh_screen_width; ++x) ASSERT_EQ(ui_test::pixel(x, y), black) << x << "," << y;
    EXPECT_LT(posted - start, 100u);
}

// Holding "C_FAST": unpaced, one frame in eight shown whatever the frame
// skip; on release the pacing restarts from the current time (the first
// paced frame ends at once, the next one a full period later: no burst),
// and the frame skip carries on where it stood.
TEST_F(EndFrame, FastForwardRunsUnpacedShowingOneFrameInEight) {
    hh_settings.to7_speed_limiter = 50;
    hh_settings.hh_skip_max_frame = 2;
    for (int frame = 0; frame < 4; ++frame) hh_end_frame();   // a paced series under way
    hh_set_fast_forward(1);
    const uint32_t start = clock.now(), slept = clock.slept();
    EXPECT_EQ(shown_frames(24), (std::vector<int>{1, 9, 17}));
    EXPECT_EQ(clock.slept(), slept) << "no frame waited";
    EXPECT_LE(clock.now() - start, 24u * 2) << "no frame polled for a deadline";

    clock.set(clock.now() + 7);
    hh_set_fast_forward(0);
    const uint32_t released = clock.now();
    hh_end_frame();
    EXPECT_LE(clock.now() - released, 2u) << "the first paced frame does not wait for an old deadline";
    const uint32_t series = clock.now();
    EXPECT_EQ(hh_frame_deadline(), series + 20);
    hh_end_frame();
    EXPECT_EQ(clock.now(), series + 20);
    EXPECT_EQ(hh_frame_deadline(), series + 40);

    // A second fast-forward starts its count again: its first frame is shown.
    hh_settings.hh_skip_max_frame = 0;
    hh_restart_frame_skip();
    hh_set_fast_forward(1);
    EXPECT_EQ(shown_frames(9), (std::vector<int>{1, 9}));
    hh_set_fast_forward(0);
    EXPECT_EQ(shown_frames(3), (std::vector<int>{1, 2, 3}));
}

// Fast-forward counts every emulated frame in the frame rate: at about one
// millisecond a frame on the fake clock it reads far above the paced 50.
TEST_F(EndFrame, FastForwardFrameRateCountsEveryEmulatedFrame) {
    hh_settings.to7_speed_limiter = 50;
    hh_settings.to7_view_fps = 1;
    hh_set_fast_forward(1);
    for (int frame = 0; frame < 1200; ++frame) hh_end_frame();
    hh_set_fast_forward(0);
    EXPECT_GE(hh_current_fps(), 4 * 50);
}

TEST_F(EndFrame, ScreenshotOnTheTenthDisplayedFrame) {
    ui_test::scratch_home home(false);
    const std::filesystem::path shot = home.path() / "scr" / "screenshot_0.png";
    hh_settings.hh_skip_max_frame = 1;
    hh_screenshot_countdown = 10;
    for (int frame = 1; frame <= 18; ++frame) {
        frame_shown(static_cast<uint16_t>(0x2000 + frame));
        ASSERT_FALSE(std::filesystem::exists(shot)) << "frame " << frame;
    }
    const uint16_t last = 0x2000 + 19;
    ASSERT_TRUE(frame_shown(last));   // the 10th displayed frame
    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_EQ(hh_screenshot_countdown, 0);
    EXPECT_EQ(hh_settings.hh_screenshot_number, 1);

    const std::vector<uint16_t> pixels = read_screenshot(shot);
    ASSERT_EQ(pixels.size(), size_t{hh_screen_width * hh_screen_height});
    const int row = hh_screen_width;
    EXPECT_EQ(pixels[hh_frame_y * row + hh_frame_x], last);
    EXPECT_EQ(pixels[(hh_frame_y + 199) * row + hh_frame_x + 319], last);

    for (int frame = 0; frame < 30; ++frame) frame_shown(0x1111);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "scr" / "screenshot_1.png"));
}

}  // namespace
