// TO7/70 picture: 16-colour palette and incremental rendering of display
// memory into the frame buffer.
#include "display.h"

#include <bit>
#include <cstring>

#include "to7.h"

namespace {

// Palette entries: red level index in bits 0-3, green 4-7, blue 8-11.
constexpr int palette_entries[16] = {
    0x000, 0x00F, 0x0F0, 0x0FF, 0xF00, 0xF0F, 0xFF0, 0xFFF,
    0x777, 0x33A, 0x3A3, 0x3AA, 0xA33, 0xA3A, 0xEE7, 0x07B,
};

constexpr int intensity_levels[16] = {
    0, 100, 127, 147, 163, 179, 191, 203, 215, 223, 231, 239, 243, 247, 251, 255,
};

constexpr uint16_t rgb565(int red, int green, int blue) {
    return static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

to7_rgb_fn rgb_mapper = rgb565;

constexpr int level_of(int index, int shift) { return intensity_levels[(palette_entries[index] >> shift) & 0xF]; }

constexpr uint16_t default_colour(int index) { return rgb565(level_of(index, 0), level_of(index, 4), level_of(index, 8)); }

constexpr uint32_t both_halves(int pixel) { return static_cast<uint32_t>(pixel & 0xFFFF) * 0x10001u; }

// The pair of colour byte c in palette: colour bits 7 and 6 pick the first
// eight colours for the background and foreground; clear, the second eight.
constexpr to7_colour_pair colour_pair(const uint16_t (&palette)[16], int c) {
    const uint16_t foreground = palette[((c >> 3) & 7) + ((c & 0x40) ? 0 : 8)];
    const uint16_t background = palette[(c & 7) + ((c & 0x80) ? 0 : 8)];
    return {both_halves(background), both_halves(foreground ^ background)};
}

constexpr to7_colour_table colour_table(const uint16_t (&palette)[16]) {
    to7_colour_table t{};
    for (int c = 0; c < 256; ++c) t.pair[c] = colour_pair(palette, c);
    return t;
}

constexpr uint16_t default_palette[16] = {
    default_colour(0),  default_colour(1),  default_colour(2),  default_colour(3),
    default_colour(4),  default_colour(5),  default_colour(6),  default_colour(7),
    default_colour(8),  default_colour(9),  default_colour(10), default_colour(11),
    default_colour(12), default_colour(13), default_colour(14), default_colour(15),
};

}  // namespace

// 5-6-5 until to7_build_palette runs with the platform's mapping.
uint16_t to7_palette[16] = {
    default_palette[0],  default_palette[1],  default_palette[2],  default_palette[3],
    default_palette[4],  default_palette[5],  default_palette[6],  default_palette[7],
    default_palette[8],  default_palette[9],  default_palette[10], default_palette[11],
    default_palette[12], default_palette[13], default_palette[14], default_palette[15],
};
constinit to7_colour_table to7_colours = colour_table(default_palette);
alignas(16) uint16_t to7_frame_buffer[TO7_SCREEN_WIDTH * TO7_SCREEN_HEIGHT];

void to7_set_rgb_mapper(to7_rgb_fn fn) { rgb_mapper = fn ? fn : rgb565; }

void to7_palette_rgb(int index, int *red, int *green, int *blue) {
    if (index < 0 || index > 15) return;
    *red = level_of(index, 0);
    *green = level_of(index, 4);
    *blue = level_of(index, 8);
}

void to7_build_palette() {
    for (int i = 0; i < 16; ++i) {
        int red = 0, green = 0, blue = 0;
        to7_palette_rgb(i, &red, &green, &blue);
        to7_palette[i] = rgb_mapper(red, green, blue);
    }
    to7_colours = colour_table(to7_palette);
}

void to7_render_group(int n, int form, int colour) {
    if (n < 0 || n >= TO7_GROUPS) return;
    to7_draw_group(n, form & 0xFF, colour & 0xFF);
}

bool to7_frame_drawn_from(const uint8_t *display) {
    for (int n = 0; n < TO7_GROUPS; ++n) {
        uint32_t pixels[4];
        to7_group_pixels(display[n + 8192], display[n], pixels);
        if (std::memcmp(to7_frame_buffer + n * 8, pixels, sizeof pixels) != 0) return false;
    }
    return true;
}

void to7_draw_frame_from(const uint8_t *display) { to7_draw_groups(display, 0, TO7_GROUPS); }

namespace {

// Pixel i of a group is bit 7 - i of its form byte; the word of pixels 2 k
// and 2 k + 1 holds the left one at the lower address.
constexpr to7_group_tables make_group_tables() {
    to7_group_tables t{};
    constexpr int left_shift = std::endian::native == std::endian::little ? 0 : 16;
    for (int form = 0; form < 256; ++form)
        for (int k = 0; k < 4; ++k) {
            const uint32_t left = ((form >> (7 - 2 * k)) & 1) ? 0xFFFFu : 0;
            const uint32_t right = ((form >> (6 - 2 * k)) & 1) ? 0xFFFFu : 0;
            t.form_mask[form][k] = left << left_shift | right << (16 - left_shift);
        }
    return t;
}

}  // namespace

constexpr to7_group_tables to7_group_table = make_group_tables();
