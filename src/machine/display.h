// Display memory rendering and the 16-colour palette.
//
// Display memory is RAM bank 0: colour bytes at offsets 0-7999, form bytes
// at 8192-16191, one pair per group of 8 pixels (group n is row n / 40,
// pixels 8 * (n % 40) onwards). The picture in to7_frame_buffer is redrawn
// one group at a time by the processor's stores; nothing is drawn per frame.
#pragma once

#include <cstdint>
#include <cstring>

constexpr int TO7_SCREEN_WIDTH = 320;
constexpr int TO7_SCREEN_HEIGHT = 200;
constexpr int TO7_GROUPS = 8000;

// Maps 8-bit red, green, blue to a pixel of the screen's format. The machine
// defaults to 5-6-5; the platform installs its own (SDL_MapRGB). A null
// function restores the default. Takes effect at the next to7_build_palette.
using to7_rgb_fn = uint16_t (*)(int red, int green, int blue);
void to7_set_rgb_mapper(to7_rgb_fn fn);

extern uint16_t to7_palette[16];

// The 8-bit components of palette index 0-15; other indices leave the
// outputs unchanged.
void to7_palette_rgb(int index, int *red, int *green, int *blue);
// Redraws group n (0-7999) of to7_frame_buffer; other n draw nothing.
void to7_render_group(int n, int form, int colour);

// The decoding tables of to7_draw_group: for each form byte its 8 pixels
// left to right as all-ones (foreground) or zero masks; for each colour
// byte its foreground and background palette indices.
struct to7_group_tables {
    uint16_t form_mask[256][8];
    uint8_t foreground[256];
    uint8_t background[256];
};
extern const to7_group_tables to7_group_table;
extern uint16_t to7_frame_buffer[TO7_SCREEN_WIDTH * TO7_SCREEN_HEIGHT];

// to7_render_group for n 0-7999 and bytes 0-255, for the store paths. Each
// pixel is the background with the bits that differ in the foreground
// switched in by its form bit; group n starts at pixel 8 n (40 groups of 8
// pixels per row).
inline void to7_draw_group(int n, int form, int colour) {
    const uint16_t fg = to7_palette[to7_group_table.foreground[colour]];
    const uint16_t bg = to7_palette[to7_group_table.background[colour]];
    const uint16_t diff = fg ^ bg;
    const uint16_t *mask = to7_group_table.form_mask[form];
    uint16_t pixels[8];
    for (int i = 0; i < 8; ++i) pixels[i] = static_cast<uint16_t>(bg ^ (diff & mask[i]));
    std::memcpy(to7_frame_buffer + n * 8, pixels, sizeof pixels);
}
