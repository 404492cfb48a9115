// The 6x10 bitmap font of the screens: 256 glyphs in ISO 8859-1 order.
#pragma once

#include <cstdint>

// Glyph c is hh_font[c * 10 .. c * 10 + 9], one byte per row from the top;
// bit 5 is the leftmost column, bit 0 the rightmost.
extern const uint8_t hh_font[256 * 10];
