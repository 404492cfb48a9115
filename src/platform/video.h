// The handheld's screen: SDL set-up, the 400x240 16-bit video mode, the
// splash, the menu pictures, text in the 6x10 font, fills, the emulated
// picture and presentation.
//
// Drawing writes 16-bit pixels straight into the screen surface (rows 400
// pixels apart, never locked); whole pictures go through SDL blits. Pixel
// values come from hh_rgb (SDL_MapRGB on the screen's format). Text and
// fills are clipped to the screen. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SDL_Surface;
struct SDL_Rect;

constexpr int hh_screen_width = 400;
constexpr int hh_screen_height = 240;
constexpr int hh_frame_x = 40;        // where the 320x200 emulated picture sits
constexpr int hh_frame_y = 20;
constexpr int hh_thumb_width = 160;
constexpr int hh_thumb_height = 100;

extern SDL_Surface *hh_screen;
extern SDL_Surface *hh_text_background;   // the picture behind menu text, or none
extern int hh_font_width;                 // 6 once the video is set up
extern int hh_font_height;                // 10

// Called by hh_init_video once the screen exists: the virtual keyboard
// loads its skin and takes the screen as its target, the save slots make
// their thumbnails in its format.
using hh_video_ready_fn = void (*)(SDL_Surface *screen);
void hh_set_video_ready_hook(hh_video_ready_fn fn);

// SDL, the video mode, the splash, then the ready hook. 1 when the screen
// is ready, 0 when SDL failed.
//
// On the desktop (SDL's "x11" driver) the window shows the screen scaled by
// the largest whole factor, at most 3, that fits the display, in the
// display's own format when that is 24 or 32 bits a pixel; hh_screen is
// then a 400x240 16-bit surface of its own that hh_flip paints into the
// window. Elsewhere, or on a 16-bit display where only factor 1 fits,
// hh_screen is the video surface.
int  hh_init_video();
void hh_show_splash();
void hh_flip();
// hh_flip's painting of a 400x240 16-bit screen into a window `scale` (1 to
// 3) times as large: each pixel a scale x scale block, in the window's
// format. A 16-bit window has the screen's format; a window of 3 or 4 bytes
// a pixel gets the pixels SDL's own blit converts the screen's to. Other
// scales, formats or smaller windows are left alone.
// Only the rows first_row to end_row - 1 when given.
void hh_paint_window(const SDL_Surface *screen, SDL_Surface *window, int scale, int first_row = 0,
                     int end_row = hh_screen_height);
// hh_flip's repaint: the rows of the screen that differ from `shown` (its
// content as last painted; every row when `shown` is empty) painted into the
// window and copied into `shown`. Returns the number of bands of window rows
// painted, written to `bands` (room for hh_screen_height / 2 + 1), which
// hh_flip sends to the display: an unchanged screen costs a comparison.
int hh_repaint_window(const SDL_Surface *screen, SDL_Surface *window, int scale, std::vector<uint16_t> &shown,
                      SDL_Rect *bands);
const char *hh_video_error();           // why the set-up failed (SDL's text)
uint16_t hh_rgb(int red, int green, int blue);
void hh_fill_screen(uint16_t pixel);
void hh_clear_screens();                // both display buffers black
void hh_draw_menu_background();         // "./background.png" (and "./thumb.png"), black without
void hh_draw_help_background();         // "./help.png", black without
SDL_Surface *hh_default_thumbnail();    // "./thumb.png" once the menu background was drawn, or none
void hh_blit(int x, int y, SDL_Surface *surface);
uint16_t *hh_pixel_at(int x, int y);
void hh_fill_rect(int x, int y, int w, int h, uint16_t pixel);   // w columns from x, h rows from y
void hh_print(int x, int y, const char *text, uint16_t fg);
void hh_print_opaque(int x, int y, const char *text, uint16_t fg, uint16_t bg);
// "Game: %s" ending at column 360, cut to start at from_x or after it, so
// that it hides nothing drawn left of from_x on its row (y = 5).
void hh_draw_game_title(int from_x = 186);
// A menu's one-line message over its freshly redrawn picture: the text at
// (x, y), presented, then held for one second before buttons are read again.
void hh_message(int x, int y, const char *text, uint16_t colour);
// The emulated 320x200 picture on the screen, in the render mode of
// hh_settings.to7_render_mode (any other value shows "normal"):
//   0 "normal" unscaled at (40, 20);
//   1 "fit"    scaled to 384x240 at (8, 0), the aspect kept;
//   2 "full"   scaled to the whole 400x240 screen.
// Scaling picks the nearest source pixel, sampled at pixel centres: rows
// through a table of that formula made at compile time, columns in fixed
// patterns of pixel pairs (5 to 6 in "fit", 4 to 5 in "full") checked
// against such tables at compile time. What lies outside the picture is not
// redrawn.
void hh_present_frame();
constexpr int hh_render_modes = 3;
constexpr int hh_fit_x = 8, hh_fit_width = 384;
const char *hh_render_mode_name(int mode);   // "normal", "fit", "full"
int hh_next_render_mode(int mode);           // 0 -> 1 -> 2 -> 0; anything else -> 0

// Where the overlays of the game screen go, clear of each other in every
// render mode: the frame-rate text (7 cells) at the top left, the layer
// marks under it at the left and at the right, the virtual keyboard at
// (240, 25) to (389, 174), a notice in the bottom right corner (notice.h).
// In "normal" all of them but the keyboard lie in the border.
constexpr int hh_fps_x = 0, hh_fps_y = 0;
constexpr int hh_mark_y = 12, hh_mark_height = 4;   // rows 12-15, under the frame-rate text
constexpr int hh_notice_y = 225;                    // rows 225-234
constexpr int hh_notice_end_x = hh_screen_width - 6;   // the last cell ends at column 393
// The two layer marks of a render mode: their left columns and width. In
// "fit" they fill the side borders; in "full", where there is none, they sit
// over the picture and are drawn only while their layer is engaged.
struct hh_mark_place {
    int left_x, right_x, width;
    bool over_picture;
};
constexpr hh_mark_place hh_layer_mark_place(int mode) {
    switch (mode) {
    case 1: return {0, hh_fit_x + hh_fit_width, hh_fit_x, false};
    case 2: return {0, hh_screen_width - 11, 11, true};
    default: return {0, 309, 11, false};
    }
}
static_assert(hh_fps_y + 10 < hh_mark_y && hh_mark_y + hh_mark_height <= hh_frame_y);
static_assert(hh_frame_y + 200 <= hh_notice_y && hh_notice_y + 10 <= hh_screen_height - 3);

// Pads text with spaces to n characters and ends it there (a longer text is
// cut); n is limited to size - 1.
void hh_pad_text(char *text, size_t size, int n);
template <size_t N>
void hh_pad_text(char (&text)[N], int n) { hh_pad_text(text, N, n); }

// The glyph walk of hh_print: calls draw(code, x, y) for each cell, with
// two-byte UTF-8 for U+0080..U+00FF, wrapping before the right edge and
// stopping near the bottom.
template <typename Draw>
void hh_text_walk(int x, int y, const char *text, Draw draw) {
    const int line_start = x;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        unsigned code = *p++;
        if ((code == 0xC2 || code == 0xC3) && *p) code = code == 0xC2 ? *p++ : (*p++ | 0x40u);
        draw(code, x, y);
        x += 6;
        if (x >= hh_screen_width - 6) {
            x = line_start;
            y += 10;
        }
        if (y >= hh_screen_height - 6) break;
    }
}
