#include "video.h"

#include <SDL.h>
#include <SDL_image.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "aligned.h"
#include "buttons.h"
#include "font.h"
#include "settings.h"
#include "ticks.h"
#include "to7.h"

#ifndef SEPTANTE_HANDHELD
#define SEPTANTE_HANDHELD 0
#endif

SDL_Surface *hh_screen;
SDL_Surface *hh_text_background;
int hh_font_width;
int hh_font_height;

namespace {

constexpr const char *version_text = "1.1.0";
constexpr int splash_reads = 150;
constexpr int max_window_scale = 3;

struct surface_deleter {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;

// The formats a conversion table was made for.
struct format_key {
    Uint8 bits = 0;
    Uint32 red = 0, green = 0, blue = 0, alpha = 0;
    explicit format_key(const SDL_PixelFormat *f = nullptr)
        : bits(f ? f->BitsPerPixel : 0), red(f ? f->Rmask : 0), green(f ? f->Gmask : 0), blue(f ? f->Bmask : 0),
          alpha(f ? f->Amask : 0) {}
    bool operator==(const format_key &) const = default;
};

struct video_module {
    hh_video_ready_fn ready_hook = nullptr;
    // The video surface. On the desktop it may be a whole multiple of the
    // screen or of another format, and hh_flip paints hh_screen into it;
    // otherwise it is hh_screen.
    SDL_Surface *window = nullptr;
    int scale = 1;
    surface_ptr own_screen;   // hh_screen when it is not the window
    // On a framebuffer console larger than the screen, hh_screen is the
    // 400x240 middle of the window (its own pixels, rows a window's pitch
    // apart) and hh_flip updates that part alone.
    bool centred = false;
    SDL_Rect centre{};
    // hh_screen as last painted into the window; empty when the window's
    // content is not known (no paint since the video mode was set).
    std::vector<uint16_t> shown;
    // The window pixel of each 16-bit screen pixel value, for a window of 3
    // or 4 bytes a pixel, and the formats it converts between.
    std::vector<uint32_t> window_pixels;
    format_key table_from, table_to;
    SDL_Surface *splash = nullptr;
    SDL_Surface *menu_background = nullptr;
    SDL_Surface *default_thumbnail = nullptr;
    bool menu_pictures_tried = false;
    SDL_Surface *help_background = nullptr;
};
video_module video;

// Row y of a 16-bit surface.
uint16_t *row_of(const SDL_Surface *s, int y) {
    return reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(s->pixels) + y * s->pitch);
}

uint16_t *screen_row(int y) { return row_of(hh_screen, y); }

bool on_screen(int x, int y) {
    return x >= 0 && y >= 0 && x < hh_screen_width && y < hh_screen_height;
}

// The value of the pixel of `bytes` bytes at p, in SDL's byte order.
uint32_t pixel_value(const uint8_t *p, int bytes) {
    uint32_t value = 0;
    switch (bytes) {
    case 1: value = p[0]; break;
    case 2: { uint16_t v; std::memcpy(&v, p, 2); value = v; break; }
    case 3:
        value = SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16 : p[2] | p[1] << 8 | p[0] << 16;
        break;
    default: std::memcpy(&value, p, 4); break;
    }
    return value;
}

// A pixel of the text background in the screen's format, whatever the
// picture's own format; black outside it or without one.
uint16_t background_pixel(int x, int y) {
    const SDL_Surface *bg = hh_text_background;
    if (!bg || x >= bg->w || y >= bg->h) return 0;
    const int bpp = bg->format->BytesPerPixel;
    Uint8 r, g, b;
    SDL_GetRGB(pixel_value(static_cast<const uint8_t *>(bg->pixels) + y * bg->pitch + x * bpp, bpp), bg->format, &r,
               &g, &b);
    return hh_rgb(r, g, b);
}

// One glyph, clipped to the screen; clear_pixel(x, y, pixel) sets the
// pixels of clear bits.
template <typename Clear>
void draw_glyph(unsigned code, int x, int y, uint16_t fg, Clear clear_pixel) {
    const uint8_t *glyph = &hh_font[code * 10];
    for (int r = 0; r < hh_font_height; ++r)
        for (int k = 0; k < hh_font_width; ++k) {
            const int px = x + k, py = y + r;
            if (!on_screen(px, py)) continue;
            uint16_t &dst = screen_row(py)[px];
            if (glyph[r] & (0x20 >> k))
                dst = fg;
            else
                clear_pixel(px, py, dst);
        }
}

// The splash's version text: set bits only.
void print_transparent(int x, int y, const char *text, uint16_t fg) {
    hh_text_walk(x, y, text, [fg](unsigned code, int cx, int cy) {
        draw_glyph(code, cx, cy, fg, [](int, int, uint16_t &) {});
    });
}

bool driver_is(const char *name) {
    char driver[32];
    return SDL_VideoDriverName(driver, sizeof driver) && std::strcmp(driver, name) == 0;
}

bool on_desktop() { return driver_is("x11"); }

// The scale of the desktop window: the largest whole factor, at most 3, at
// which the screen fits the desktop, whose size SDL reports before a mode is
// set.
int window_scale() {
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    if (!info || info->current_w <= 0 || info->current_h <= 0) return 1;
    return std::clamp(std::min(info->current_w / hh_screen_width, info->current_h / hh_screen_height), 1,
                      max_window_scale);
}

// The depth of the desktop window: the display's own when it is true colour
// (24 or 32 bits a pixel), so that SDL has nothing to convert on a flip;
// 16 otherwise, as hh_screen.
int window_depth() {
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    const int bits = info && info->vfmt ? info->vfmt->BitsPerPixel : 16;
    return bits == 24 || bits == 32 ? bits : 16;
}

// hh_screen as a 400x240 16-bit surface of its own, painted into the window
// at the given scale by hh_flip. False when SDL cannot make it.
bool use_own_screen(Uint32 red, Uint32 green, Uint32 blue, int scale) {
    surface_ptr screen(
        SDL_CreateRGBSurface(SDL_SWSURFACE, hh_screen_width, hh_screen_height, 16, red, green, blue, 0));
    if (!screen || screen->pitch != hh_screen_width * 2) return false;
    video.own_screen = std::move(screen);
    hh_screen = video.own_screen.get();
    video.scale = scale;
    return true;
}

// On a framebuffer console whose mode is larger than the screen, the
// console's own mode with hh_screen in its middle. SDL would set the
// smallest mode of its list that holds 400x240 and centre the screen in it,
// but a driver with a fixed mode (DRM's framebuffer emulation) accepts any
// smaller mode while it goes on showing its own: the picture would sit in
// the top-left corner. Asking for the mode the console has changes nothing
// there. The window is 16-bit (SDL converts the middle on a flip for a
// console of another depth); the screen's pixels are the window's, so a
// frame costs nothing more. False when the console is not larger, or SDL
// refuses that mode.
bool use_console_middle() {
    if (!driver_is("fbcon")) return false;
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    if (!info || info->current_w < hh_screen_width || info->current_h < hh_screen_height ||
        (info->current_w == hh_screen_width && info->current_h == hh_screen_height))
        return false;
    SDL_Surface *window = SDL_SetVideoMode(info->current_w, info->current_h, 16, SDL_SWSURFACE);
    if (!window || window->w < hh_screen_width || window->h < hh_screen_height) return false;
    // An even column keeps the rows' words aligned for the frame copy.
    const int x = (window->w - hh_screen_width) / 2 & ~1, y = (window->h - hh_screen_height) / 2;
    const SDL_PixelFormat *f = window->format;
    surface_ptr screen(SDL_CreateRGBSurfaceFrom(static_cast<uint8_t *>(window->pixels) + y * window->pitch + x * 2,
                                                hh_screen_width, hh_screen_height, 16, window->pitch, f->Rmask,
                                                f->Gmask, f->Bmask, 0));
    if (!screen) return false;
    video.window = window;
    video.own_screen = std::move(screen);
    hh_screen = video.own_screen.get();
    video.centred = true;
    video.centre = {static_cast<Sint16>(x), static_cast<Sint16>(y), hh_screen_width, hh_screen_height};
    return true;
}

// Sets the video mode: hh_screen is 400x240 and 16-bit either way; on the
// desktop the window is scaled when there is room for it (1:1 if that mode
// fails). A 16-bit window takes hh_screen's format; a true-colour one keeps
// its own and hh_screen is 5-6-5, as SDL's 16-bit stand-in for such a window
// was. A true-colour window of another size or layout gives way to a 16-bit
// one that SDL converts itself.
bool set_video_mode() {
    video.centred = false;
    if (use_console_middle()) return true;
    const bool desktop = on_desktop();
    int scale = desktop ? window_scale() : 1;
    const int depth = desktop ? window_depth() : 16;
    SDL_Surface *window = nullptr;
    if (scale > 1) window = SDL_SetVideoMode(hh_screen_width * scale, hh_screen_height * scale, depth, SDL_SWSURFACE);
    if (!window) {
        scale = 1;
        window = SDL_SetVideoMode(hh_screen_width, hh_screen_height, depth, SDL_SWSURFACE);
    }
    if (!window) return false;
    video.window = hh_screen = window;
    video.scale = 1;
    video.own_screen.reset();
    video.shown.clear();
    const SDL_PixelFormat *f = window->format;
    const bool sized = window->w == hh_screen_width * scale && window->h == hh_screen_height * scale;
    if (f->BytesPerPixel == 2) {
        if (sized && scale > 1) use_own_screen(f->Rmask, f->Gmask, f->Bmask, scale);
    } else if (!sized || f->BytesPerPixel < 3 || !use_own_screen(0xF800, 0x07E0, 0x001F, scale)) {
        window = SDL_SetVideoMode(hh_screen_width, hh_screen_height, 16, SDL_SWSURFACE);
        if (!window) return false;
        video.window = hh_screen = window;
    }
    if (desktop) SDL_WM_SetCaption("Septante", "Septante");
    return true;
}

// The window pixel of each of the 65536 values of a 16-bit pixel of format
// `from`, in format `to` (3 or 4 bytes a pixel): every value is blitted once
// by SDL, so the window shows what SDL's own conversion showed. Empty when
// SDL cannot make the surfaces.
std::vector<uint32_t> conversion_table(const SDL_PixelFormat *from, const SDL_PixelFormat *to) {
    constexpr int side = 256;
    const surface_ptr values(
        SDL_CreateRGBSurface(SDL_SWSURFACE, side, side, 16, from->Rmask, from->Gmask, from->Bmask, from->Amask));
    const surface_ptr converted(
        SDL_CreateRGBSurface(SDL_SWSURFACE, side, side, to->BitsPerPixel, to->Rmask, to->Gmask, to->Bmask, to->Amask));
    if (!values || !converted) return {};
    for (int y = 0; y < side; ++y) {
        auto *row = reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(values->pixels) + y * values->pitch);
        for (int x = 0; x < side; ++x) row[x] = static_cast<uint16_t>(y * side + x);
    }
    if (SDL_BlitSurface(values.get(), nullptr, converted.get(), nullptr) < 0) return {};
    std::vector<uint32_t> table(side * side);
    const int bytes = converted->format->BytesPerPixel;
    for (int y = 0; y < side; ++y) {
        const uint8_t *row = static_cast<const uint8_t *>(converted->pixels) + y * converted->pitch;
        for (int x = 0; x < side; ++x) table[y * side + x] = pixel_value(row + x * bytes, bytes);
    }
    return table;
}

// A window pixel of `Bytes` bytes at p, in SDL's byte order.
template <int Bytes>
void put_pixel(uint8_t *p, uint32_t value) {
    if constexpr (Bytes == 2) {
        const auto v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
    } else if constexpr (Bytes == 3) {
        const bool little = SDL_BYTEORDER == SDL_LIL_ENDIAN;
        p[0] = static_cast<uint8_t>(little ? value : value >> 16);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(little ? value >> 16 : value);
    } else {
        std::memcpy(p, &value, 4);
    }
}

// A screen into a window Scale times its size, each pixel a Scale x Scale
// block: one widened row, converted through `table` (a 16-bit window takes
// the pixels as they are), then copied Scale - 1 times.
template <int Bytes, int Scale>
void paint(const SDL_Surface *screen, SDL_Surface *window, const uint32_t *table, int first_row, int end_row) {
    auto *out = static_cast<uint8_t *>(window->pixels) + first_row * Scale * window->pitch;
    const size_t row_bytes = static_cast<size_t>(hh_screen_width) * Scale * Bytes;
    for (int y = first_row; y < end_row; ++y) {
        const uint16_t *in = row_of(screen, y);
        uint8_t *p = out;
        for (int x = 0; x < hh_screen_width; ++x) {
            const uint32_t value = Bytes == 2 ? in[x] : table[in[x]];
            for (int k = 0; k < Scale; ++k, p += Bytes) put_pixel<Bytes>(p, value);
        }
        const uint8_t *first = out;
        out += window->pitch;
        for (int copy = 1; copy < Scale; ++copy, out += window->pitch) std::memcpy(out, first, row_bytes);
    }
}

template <int Bytes>
void paint_at_scale(const SDL_Surface *screen, SDL_Surface *window, int scale, const uint32_t *table, int first_row,
                    int end_row) {
    switch (scale) {
    case 1: return paint<Bytes, 1>(screen, window, table, first_row, end_row);
    case 2: return paint<Bytes, 2>(screen, window, table, first_row, end_row);
    default: return paint<Bytes, 3>(screen, window, table, first_row, end_row);
    }
}
static_assert(max_window_scale == 3);

}  // namespace

void hh_set_video_ready_hook(hh_video_ready_fn fn) { video.ready_hook = fn; }

// The desktop build shows its window on X. Without an X display SDL would
// fall back to another of its drivers (a text-mode one, the framebuffer
// console): unless SDL_VIDEODRIVER asks for one, that is refused with a
// clear reason. The handheld's framebuffer console needs no display.
static bool display_missing() {
    if (SEPTANTE_HANDHELD || std::getenv("SDL_VIDEODRIVER")) return false;
    const char *display = std::getenv("DISPLAY");
    if (display && display[0]) return false;
    SDL_SetError("no X display (DISPLAY is not set; SDL_VIDEODRIVER chooses another video driver)");
    return true;
}

int hh_init_video() {
    if (display_missing()) return 0;
    // The program reads no mouse, and SDL's framebuffer console driver
    // refuses to start without one (a handheld has none) unless told so
    // (overwrite 0: a value the user set is kept). The other drivers ignore it.
    setenv("SDL_NOMOUSE", "1", 0);
    // No SDL_INIT_TIMER: nothing here uses SDL's timers, and SDL 1.2 runs them
    // on a thread that wakes every millisecond.
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) return 0;
    SDL_JoystickEventState(SDL_ENABLE);
    SDL_JoystickOpen(0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) return 0;
    hh_font_width = 6;
    hh_font_height = 10;
    if (!set_video_mode()) return 0;
    to7_set_rgb_mapper(hh_rgb);
    SDL_ShowCursor(SDL_DISABLE);
    hh_show_splash();
    if (video.ready_hook) video.ready_hook(hh_screen);
    return 1;
}

void hh_show_splash() {
    const uint16_t white = hh_rgb(255, 255, 255);
    for (int buffer = 0; buffer < 2; ++buffer) {
        if (!video.splash) video.splash = IMG_Load("./splash.png");
        hh_blit(0, 0, video.splash);
        print_transparent(358, 2, version_text, white);
        hh_flip();
    }
    hh_delay_ms(1000);
    hh_pad_state pad;
    for (int i = 0; i < splash_reads; ++i) {
        hh_read_pad(&pad);
        if (pad.buttons & (hh_btn_b | hh_btn_start)) break;
    }
}

void hh_paint_window(const SDL_Surface *screen, SDL_Surface *window, int scale, int first_row, int end_row) {
    const int bytes = window->format->BytesPerPixel;
    first_row = std::max(first_row, 0);
    end_row = std::min(end_row, hh_screen_height);
    if (scale < 1 || scale > max_window_scale || bytes < 2 || window->w < hh_screen_width * scale ||
        window->h < hh_screen_height * scale || first_row >= end_row)
        return;
    if (bytes > 2) {
        const format_key from(screen->format), to(window->format);
        if (video.window_pixels.empty() || from != video.table_from || to != video.table_to) {
            video.window_pixels = conversion_table(screen->format, window->format);
            video.table_from = from;
            video.table_to = to;
        }
        if (video.window_pixels.empty()) return;
    }
    if (SDL_MUSTLOCK(window) && SDL_LockSurface(window) < 0) return;
    const uint32_t *table = video.window_pixels.data();
    switch (bytes) {
    case 2: paint_at_scale<2>(screen, window, scale, table, first_row, end_row); break;
    case 3: paint_at_scale<3>(screen, window, scale, table, first_row, end_row); break;
    default: paint_at_scale<4>(screen, window, scale, table, first_row, end_row); break;
    }
    if (SDL_MUSTLOCK(window)) SDL_UnlockSurface(window);
}

int hh_repaint_window(const SDL_Surface *screen, SDL_Surface *window, int scale, std::vector<uint16_t> &shown,
                      SDL_Rect *bands) {
    constexpr size_t row_pixels = hh_screen_width;
    const bool known = shown.size() == row_pixels * hh_screen_height;
    if (!known) shown.assign(row_pixels * hh_screen_height, 0);
    int count = 0;
    for (int y = 0; y < hh_screen_height;) {
        if (known && std::memcmp(row_of(screen, y), &shown[y * row_pixels], row_pixels * 2) == 0) {
            ++y;
            continue;
        }
        const int first = y;
        do std::memcpy(&shown[y * row_pixels], row_of(screen, y), row_pixels * 2);
        while (++y < hh_screen_height &&
               (!known || std::memcmp(row_of(screen, y), &shown[y * row_pixels], row_pixels * 2) != 0));
        hh_paint_window(screen, window, scale, first, y);
        bands[count++] = {0, static_cast<Sint16>(first * scale), static_cast<Uint16>(hh_screen_width * scale),
                          static_cast<Uint16>((y - first) * scale)};
    }
    return count;
}

void hh_flip() {
    if (video.centred) {
        SDL_UpdateRects(video.window, 1, &video.centre);
    } else if (video.window && video.window != hh_screen) {
        SDL_Rect bands[hh_screen_height / 2 + 1];
        const int count = hh_repaint_window(hh_screen, video.window, video.scale, video.shown, bands);
        if (count > 0) SDL_UpdateRects(video.window, count, bands);
    } else {
        SDL_Flip(hh_screen);
    }
}

const char *hh_video_error() { return SDL_GetError(); }

uint16_t hh_rgb(int red, int green, int blue) {
    return static_cast<uint16_t>(SDL_MapRGB(hh_screen->format, red, green, blue));
}

void hh_fill_screen(uint16_t pixel) {
    for (int y = 0; y < hh_screen_height; ++y) std::fill_n(screen_row(y), hh_screen_width, pixel);
}

void hh_clear_screens() {
    for (int buffer = 0; buffer < 2; ++buffer) {
        SDL_FillRect(hh_screen, nullptr, hh_rgb(0, 0, 0));
        hh_flip();
    }
}

namespace {

// A screen's background picture, and the ground of its texts; without the
// picture the screen is black, not what the last screen left.
void draw_background(SDL_Surface *picture) {
    hh_text_background = picture;
    if (picture)
        hh_blit(0, 0, picture);
    else
        hh_fill_screen(hh_rgb(0, 0, 0));
}

}  // namespace

void hh_draw_menu_background() {
    if (!video.menu_pictures_tried) {
        video.menu_pictures_tried = true;
        video.menu_background = IMG_Load("./background.png");
        video.default_thumbnail = IMG_Load("./thumb.png");
    }
    draw_background(video.menu_background);
}

void hh_draw_help_background() {
    if (!video.help_background) video.help_background = IMG_Load("./help.png");
    draw_background(video.help_background);
}

SDL_Surface *hh_default_thumbnail() { return video.default_thumbnail; }

void hh_blit(int x, int y, SDL_Surface *surface) {
    if (!surface) return;
    SDL_Rect dst{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(surface->w),
                 static_cast<Uint16>(surface->h)};
    SDL_UpperBlit(surface, nullptr, hh_screen, &dst);
}

uint16_t *hh_pixel_at(int x, int y) { return screen_row(y) + x; }

void hh_fill_rect(int x, int y, int w, int h, uint16_t pixel) {
    if (w <= 0 || h <= 0) return;
    const int x0 = std::max(x, 0), x1 = std::min(x + w, hh_screen_width);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, hh_screen_height);
    for (int row = y0; row < y1; ++row)
        for (int col = x0; col < x1; ++col) screen_row(row)[col] = pixel;
}

void hh_print(int x, int y, const char *text, uint16_t fg) {
    hh_text_walk(x, y, text, [fg](unsigned code, int cx, int cy) {
        draw_glyph(code, cx, cy, fg, [](int px, int py, uint16_t &dst) { dst = background_pixel(px, py); });
    });
}

void hh_print_opaque(int x, int y, const char *text, uint16_t fg, uint16_t bg) {
    hh_text_walk(x, y, text, [fg, bg](unsigned code, int cx, int cy) {
        draw_glyph(code, cx, cy, fg, [bg](int, int, uint16_t &dst) { dst = bg; });
    });
}

void hh_pad_text(char *text, size_t size, int n) {
    if (size == 0) return;
    n = std::clamp(n, 0, static_cast<int>(size) - 1);
    const int length = static_cast<int>(strnlen(text, n));
    std::fill(text + length, text + n, ' ');
    text[n] = '\0';
}

void hh_draw_game_title(int from_x) {
    constexpr int title_end = 360, title_length = 29;
    const size_t cells = std::clamp((title_end - from_x) / 6, 0, title_length);
    std::string title = "Game: ";
    title.append(hh_settings.hh_game_name, strnlen(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name));
    if (title.size() > cells) title.resize(cells);
    hh_print(title_end - 6 * static_cast<int>(title.size()), 5, title.c_str(), hh_rgb(255, 255, 255));
}

void hh_message(int x, int y, const char *text, uint16_t colour) {
    hh_print(x, y, text, colour);
    hh_flip();
    hh_delay_ms(1000);
}

namespace {

constexpr int frame_width = 320, frame_height = 200;

// Nearest source index of each of `out` destination pixels spread over `in`
// source pixels, sampled at pixel centres.
template <int In, int Out>
constexpr std::array<uint16_t, Out> scale_table() {
    std::array<uint16_t, Out> table{};
    for (int i = 0; i < Out; ++i) table[i] = static_cast<uint16_t>((2 * i + 1) * In / (2 * Out));
    return table;
}

constexpr auto fit_columns = scale_table<frame_width, hh_fit_width>();
constexpr auto full_columns = scale_table<frame_width, hh_screen_width>();
constexpr auto scaled_rows = scale_table<frame_height, hh_screen_height>();   // both modes fill the height

// Whether `table` repeats `pattern` (source columns of one group) every
// pattern.size() columns, `step` source columns further each time.
template <size_t N, size_t M>
constexpr bool repeats(const std::array<uint16_t, N> &table, const std::array<int, M> &pattern, int step) {
    for (size_t i = 0; i < N; ++i)
        if (table[i] != pattern[i % M] + step * static_cast<int>(i / M)) return false;
    return N % M == 0;
}

// The columns the rows below are written with: "fit" makes 12 pixels of
// each 10 (5 to 6, the third of each 5 twice), "full" 10 of each 8 (4 to 5,
// the third of each 4 twice).
static_assert(repeats(fit_columns, std::array{0, 1, 2, 2, 3, 4, 5, 6, 7, 7, 8, 9}, 10));
static_assert(repeats(full_columns, std::array{0, 1, 2, 2, 3, 4, 5, 6, 6, 7}, 8));

// Pictures are moved two pixels at a time, as 32-bit words: the first pixel
// at the lower address. Aligned words need the frame, the screen rows and
// the picture's column to be 4-byte aligned, which hh_present_frame checks;
// otherwise the scaled rows read and write the words unaligned and plain
// copies go through memcpy.
static_assert(hh_frame_x % 2 == 0 && hh_fit_x % 2 == 0 && frame_width % 2 == 0);

constexpr bool little_endian = std::endian::native == std::endian::little;
constexpr uint32_t first_of(uint32_t pair) { return little_endian ? pair & 0xFFFF : pair >> 16; }
constexpr uint32_t second_of(uint32_t pair) { return little_endian ? pair >> 16 : pair & 0xFFFF; }
constexpr uint32_t pair_of(uint32_t first, uint32_t second) {
    return little_endian ? first | second << 16 : first << 16 | second;
}

template <bool Aligned>
uint32_t load(const uint16_t *p) {
    uint32_t pair;
    if constexpr (Aligned)
        std::memcpy(&pair, septante_assume_aligned<4>(p), 4);
    else
        std::memcpy(&pair, p, 4);
    return pair;
}

template <bool Aligned>
void store(uint16_t *p, uint32_t pair) {
    if constexpr (Aligned)
        std::memcpy(septante_assume_aligned<4>(p), &pair, 4);
    else
        std::memcpy(p, &pair, 4);
}

// Eight aligned pixels, 16 bytes: four word moves on the handheld, one
// vector move on the desktop.
void copy_eight(uint16_t *dst, const uint16_t *src) {
    std::memcpy(septante_assume_aligned<4>(dst), septante_assume_aligned<4>(src), 16);
}

// A row, eight pixels a move, eight moves a pass: for an aligned row the
// handheld's compiler makes memcpy a loop of four words a pass.
template <bool Aligned, int Pixels>
void copy_row(uint16_t *dst, const uint16_t *src) {
    static_assert(Pixels % 8 == 0);
    if constexpr (Aligned) {
#pragma GCC unroll 8
        for (int x = 0; x < Pixels; x += 8) copy_eight(dst + x, src + x);
    } else {
        std::memcpy(dst, src, Pixels * sizeof(uint16_t));
    }
}

// One source row to 384 pixels: words w0..w4 (s0..s9) make
// s0 s1 | s2 s2 | s3 s4 | s5 s6 | s7 s7 | s8 s9.
template <bool Aligned>
void fit_row(uint16_t *dst, const uint16_t *src) {
    for (int x = 0; x < frame_width; x += 10, src += 10, dst += 12) {
        const uint32_t w0 = load<Aligned>(src), w1 = load<Aligned>(src + 2), w2 = load<Aligned>(src + 4),
                       w3 = load<Aligned>(src + 6), w4 = load<Aligned>(src + 8);
        store<Aligned>(dst, w0);
        store<Aligned>(dst + 2, pair_of(first_of(w1), first_of(w1)));
        store<Aligned>(dst + 4, pair_of(second_of(w1), first_of(w2)));
        store<Aligned>(dst + 6, pair_of(second_of(w2), first_of(w3)));
        store<Aligned>(dst + 8, pair_of(second_of(w3), second_of(w3)));
        store<Aligned>(dst + 10, w4);
    }
}

// One source row to 400 pixels: words w0..w3 (s0..s7) make
// s0 s1 | s2 s2 | s3 s4 | s5 s6 | s6 s7.
template <bool Aligned>
void full_row(uint16_t *dst, const uint16_t *src) {
    for (int x = 0; x < frame_width; x += 8, src += 8, dst += 10) {
        const uint32_t w0 = load<Aligned>(src), w1 = load<Aligned>(src + 2), w2 = load<Aligned>(src + 4),
                       w3 = load<Aligned>(src + 6);
        store<Aligned>(dst, w0);
        store<Aligned>(dst + 2, pair_of(first_of(w1), first_of(w1)));
        store<Aligned>(dst + 4, pair_of(second_of(w1), first_of(w2)));
        store<Aligned>(dst + 6, pair_of(second_of(w2), first_of(w3)));
        store<Aligned>(dst + 8, w3);
    }
}

// An aligned frame row wholly unrolled: one load and one store a word on
// the handheld, a tenth less than copy_row's passes. Kept out of line, the
// row's start stays in one register for all of its moves.
[[gnu::noinline]] void copy_frame_row(uint16_t *dst, const uint16_t *src) {
#pragma GCC unroll 40
    for (int x = 0; x < frame_width; x += 8) copy_eight(dst + x, src + x);
}

template <bool Aligned>
void present_normal() {
    for (int y = 0; y < frame_height; ++y) {
        uint16_t *dst = screen_row(hh_frame_y + y) + hh_frame_x;
        const uint16_t *src = &to7_frame_buffer[y * frame_width];
        if constexpr (Aligned)
            copy_frame_row(dst, src);
        else
            std::memcpy(dst, src, frame_width * sizeof(uint16_t));
    }
}

// Rows that repeat a source row are copies of the row just drawn.
template <bool Aligned, int X, int Width, void (*Row)(uint16_t *, const uint16_t *)>
void present_scaled() {
    int drawn_source = -1;
    for (int y = 0; y < hh_screen_height; ++y) {
        uint16_t *dst = screen_row(y) + X;
        if (scaled_rows[y] == drawn_source) {
            copy_row<Aligned, Width>(dst, screen_row(y - 1) + X);
            continue;
        }
        drawn_source = scaled_rows[y];
        Row(dst, &to7_frame_buffer[drawn_source * frame_width]);
    }
}

template <bool Aligned>
void present(int mode) {
    switch (mode) {
    case 1: return present_scaled<Aligned, hh_fit_x, hh_fit_width, fit_row<Aligned>>();
    case 2: return present_scaled<Aligned, 0, hh_screen_width, full_row<Aligned>>();
    default: return present_normal<Aligned>();
    }
}

bool word_aligned(const void *p) { return reinterpret_cast<uintptr_t>(p) % 4 == 0; }

}  // namespace

const char *hh_render_mode_name(int mode) {
    switch (mode) {
    case 1: return "fit";
    case 2: return "full";
    default: return "normal";
    }
}

int hh_next_render_mode(int mode) { return mode >= 0 && mode < hh_render_modes - 1 ? mode + 1 : 0; }

void hh_present_frame() {
    if (word_aligned(to7_frame_buffer) && word_aligned(hh_screen->pixels) && hh_screen->pitch % 4 == 0)
        present<true>(hh_settings.to7_render_mode);
    else
        present<false>(hh_settings.to7_render_mode);
}
