#include "video.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "buttons.h"
#include "font.h"
#include "settings.h"
#include "ticks.h"
#include "to7.h"

SDL_Surface *hh_screen;
SDL_Surface *hh_text_background;
int hh_font_width;
int hh_font_height;

namespace {

constexpr const char *version_text = "1.1.0";
constexpr int splash_reads = 150;
constexpr int max_window_scale = 3;

struct video_module {
    hh_video_ready_fn ready_hook = nullptr;
    // The video surface. On the desktop it may be a whole multiple of the
    // screen, which hh_flip scales hh_screen into; otherwise it is hh_screen.
    SDL_Surface *window = nullptr;
    int scale = 1;
    SDL_Surface *splash = nullptr;
    SDL_Surface *menu_background = nullptr;
    SDL_Surface *default_thumbnail = nullptr;
    bool menu_pictures_tried = false;
    SDL_Surface *help_background = nullptr;
};
video_module video;

uint16_t *screen_row(int y) {
    return reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(hh_screen->pixels) + y * hh_screen->pitch);
}

bool on_screen(int x, int y) {
    return x >= 0 && y >= 0 && x < hh_screen_width && y < hh_screen_height;
}

// A pixel of the text background in the screen's format, whatever the
// picture's own format; black outside it or without one.
uint16_t background_pixel(int x, int y) {
    const SDL_Surface *bg = hh_text_background;
    if (!bg || x >= bg->w || y >= bg->h) return 0;
    const int bpp = bg->format->BytesPerPixel;
    const uint8_t *p = static_cast<const uint8_t *>(bg->pixels) + y * bg->pitch + x * bpp;
    uint32_t value = 0;
    switch (bpp) {
    case 1: value = p[0]; break;
    case 2: { uint16_t v; std::memcpy(&v, p, 2); value = v; break; }
    case 3:
        value = SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16 : p[2] | p[1] << 8 | p[0] << 16;
        break;
    default: std::memcpy(&value, p, 4); break;
    }
    Uint8 r, g, b;
    SDL_GetRGB(value, bg->format, &r, &g, &b);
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

bool on_desktop() {
    char driver[32];
    return SDL_VideoDriverName(driver, sizeof driver) && std::strcmp(driver, "x11") == 0;
}

// The scale of the desktop window: the largest whole factor, at most 3, at
// which the screen fits the desktop, whose size SDL reports before a mode is
// set.
int window_scale() {
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    if (!info || info->current_w <= 0 || info->current_h <= 0) return 1;
    return std::clamp(std::min(info->current_w / hh_screen_width, info->current_h / hh_screen_height), 1,
                      max_window_scale);
}

// Sets the video mode: hh_screen is 400x240 either way; on the desktop the
// window is scaled when there is room for it (1:1 if that mode fails).
bool set_video_mode() {
    const bool desktop = on_desktop();
    const int scale = desktop ? window_scale() : 1;
    SDL_Surface *window = nullptr;
    if (scale > 1) window = SDL_SetVideoMode(hh_screen_width * scale, hh_screen_height * scale, 16, SDL_SWSURFACE);
    if (!window) window = SDL_SetVideoMode(hh_screen_width, hh_screen_height, 16, SDL_SWSURFACE);
    if (!window) return false;
    video.window = window;
    video.scale = 1;
    hh_screen = window;
    if (window->w == hh_screen_width * scale && scale > 1 && window->format->BytesPerPixel == 2) {
        const SDL_PixelFormat *f = window->format;
        SDL_Surface *screen = SDL_CreateRGBSurface(SDL_SWSURFACE, hh_screen_width, hh_screen_height, 16, f->Rmask,
                                                   f->Gmask, f->Bmask, 0);
        if (screen && screen->pitch == hh_screen_width * 2) {
            hh_screen = screen;
            video.scale = scale;
        } else {
            SDL_FreeSurface(screen);
        }
    }
    if (desktop) SDL_WM_SetCaption("Septante", "Septante");
    return true;
}

// hh_screen into the window, each pixel a scale x scale block: one widened
// row, copied scale times.
void scale_to_window() {
    SDL_Surface *window = video.window;
    const int scale = video.scale;
    if (SDL_MUSTLOCK(window) && SDL_LockSurface(window) < 0) return;
    auto *out = static_cast<uint8_t *>(window->pixels);
    const size_t row_bytes = static_cast<size_t>(hh_screen_width) * scale * sizeof(uint16_t);
    for (int y = 0; y < hh_screen_height; ++y) {
        const uint16_t *in = screen_row(y);
        auto *first = reinterpret_cast<uint16_t *>(out);
        for (int x = 0; x < hh_screen_width; ++x) std::fill_n(first + x * scale, scale, in[x]);
        out += window->pitch;
        for (int copy = 1; copy < scale; ++copy, out += window->pitch) std::memcpy(out, first, row_bytes);
    }
    if (SDL_MUSTLOCK(window)) SDL_UnlockSurface(window);
}

}  // namespace

void hh_set_video_ready_hook(hh_video_ready_fn fn) { video.ready_hook = fn; }

int hh_init_video() {
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) return 0;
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
    const SDL_PixelFormat *f = hh_screen->format;
    for (hh_slot_t &slot : hh_settings.hh_slots)
        if (!slot.thumbnail)
            slot.thumbnail = SDL_CreateRGBSurface(SDL_SWSURFACE, hh_thumb_width, hh_thumb_height,
                                                  f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, 0);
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

void hh_flip() {
    if (video.window && video.window != hh_screen && video.scale > 1) {
        scale_to_window();
        SDL_Flip(video.window);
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

void hh_draw_menu_background() {
    if (!video.menu_pictures_tried) {
        video.menu_pictures_tried = true;
        video.menu_background = IMG_Load("./background.png");
        video.default_thumbnail = IMG_Load("./thumb.png");
    }
    hh_text_background = video.menu_background;
    if (video.menu_background)
        hh_blit(0, 0, video.menu_background);
    else
        hh_fill_screen(hh_rgb(0, 0, 0));
}

void hh_draw_help_background() {
    if (!video.help_background) video.help_background = IMG_Load("./help.png");
    hh_text_background = video.help_background;
    hh_blit(0, 0, video.help_background);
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
    if (w < 0 || h < 0) return;
    const int x0 = std::max(x, 0), x1 = std::min(x + w, hh_screen_width - 1);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, hh_screen_height - 1);
    for (int row = y0; row <= y1; ++row)
        for (int col = x0; col <= x1; ++col) screen_row(row)[col] = pixel;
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

void hh_draw_game_title() {
    constexpr size_t title_length = 29;
    std::string title = "Game: ";
    title.append(hh_settings.hh_game_name, strnlen(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name));
    if (title.size() > title_length) title.resize(title_length);
    hh_print(360 - 6 * static_cast<int>(title.size()), 5, title.c_str(), hh_rgb(255, 255, 255));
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

struct scaled_mode {
    int x, width;
    const uint16_t *columns;   // source column of each destination column
};

constexpr auto fit_columns = scale_table<frame_width, hh_fit_width>();
constexpr auto full_columns = scale_table<frame_width, hh_screen_width>();
constexpr auto scaled_rows = scale_table<frame_height, hh_screen_height>();   // both modes fill the height

// Rows that repeat a source row are copies of the row just drawn.
void present_scaled(const scaled_mode &mode) {
    int drawn_source = -1;
    for (int y = 0; y < hh_screen_height; ++y) {
        uint16_t *dst = screen_row(y) + mode.x;
        if (scaled_rows[y] == drawn_source) {
            std::memcpy(dst, screen_row(y - 1) + mode.x, mode.width * sizeof(uint16_t));
            continue;
        }
        drawn_source = scaled_rows[y];
        const uint16_t *src = &to7_frame_buffer[drawn_source * frame_width];
        for (int x = 0; x < mode.width; ++x) dst[x] = src[mode.columns[x]];
    }
}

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
    switch (hh_settings.to7_render_mode) {
    case 1: return present_scaled({hh_fit_x, hh_fit_width, fit_columns.data()});
    case 2: return present_scaled({0, hh_screen_width, full_columns.data()});
    default:
        for (int y = 0; y < frame_height; ++y)
            std::memcpy(screen_row(hh_frame_y + y) + hh_frame_x, &to7_frame_buffer[y * frame_width],
                        frame_width * sizeof(uint16_t));
    }
}

void hh_quit(int status) {
    SDL_CloseAudio();
    SDL_Quit();
    std::exit(status);
}
