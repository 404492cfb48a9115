// Display memory rendering and the 16-colour palette.
//
// Display memory is RAM bank 0: colour bytes at offsets 0-7999, form bytes
// at 8192-16191, one pair per group of 8 pixels (group n is row n / 40,
// pixels 8 * (n % 40) onwards). The picture in to7_frame_buffer is redrawn
// one group at a time by the processor's stores; nothing is drawn per frame.
#pragma once

#include <cstdint>
#include <cstring>

#include "aligned.h"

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

// The decoding tables of to7_draw_group, in 32-bit words of two pixels
// (the left pixel at the lower address): for each form byte its 8 pixels
// left to right as all-ones (foreground) or zero masks, four words.
struct to7_group_tables {
    uint32_t form_mask[256][4];
};
extern const to7_group_tables to7_group_table;

// For each colour byte its background pixel in both halves of a word and
// the bits in which the foreground pixel differs, also in both halves.
// Derived from to7_palette by to7_build_palette.
struct to7_colour_pair {
    uint32_t background, difference;
};
struct to7_colour_table {
    to7_colour_pair pair[256];
};
extern to7_colour_table to7_colours;

// 16-byte aligned, so that a group (8 pixels at pixel 8 n) is four aligned
// 32-bit words.
alignas(16) extern uint16_t to7_frame_buffer[TO7_SCREEN_WIDTH * TO7_SCREEN_HEIGHT];

// Whole pictures from a display bank (colour bytes at 0, form bytes at
// 8192): whether to7_frame_buffer shows exactly what its groups would be
// drawn as now, and drawing every group.
bool to7_frame_drawn_from(const uint8_t *display);
void to7_draw_frame_from(const uint8_t *display);

// to7_render_group for n 0-7999 and bytes 0-255, for the store paths. Each
// pixel is the background with the bits that differ in the foreground
// switched in by its form bit; group n starts at pixel 8 n (40 groups of 8
// pixels per row).
inline void to7_group_pixels(int form, int colour, uint32_t (&pixels)[4]) {
    const to7_colour_pair c = to7_colours.pair[colour];
    const uint32_t *mask = to7_group_table.form_mask[form];
    for (int i = 0; i < 4; ++i) pixels[i] = c.background ^ (c.difference & mask[i]);
}

inline void to7_draw_group(int n, int form, int colour) {
    uint32_t pixels[4];
    to7_group_pixels(form, colour, pixels);
    std::memcpy(septante_assume_aligned<16>(to7_frame_buffer + n * 8), pixels, sizeof pixels);
}

// Groups first to end - 1 drawn from display memory (the colour half 8192
// bytes after the form half).
inline void to7_draw_groups(const uint8_t *display, int first, int end) {
    for (int n = first; n < end; ++n) to7_draw_group(n, display[n + 8192], display[n]);
}
