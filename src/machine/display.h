// Display memory rendering and the 16-colour palette.
#pragma once

#include <cstdint>

// Maps 8-bit red, green, blue to a pixel of the screen's format. The machine
// defaults to 5-6-5; the platform installs its own (SDL_MapRGB).
using to7_rgb_fn = uint16_t (*)(int red, int green, int blue);
void to7_set_rgb_mapper(to7_rgb_fn fn);

extern uint16_t to7_palette[16];

void to7_palette_rgb(int index, int *red, int *green, int *blue);
void to7_render_group(int n, int form, int colour);
