// The 400x240 screen under SDL's dummy video driver, without the splash of
// hh_init_video, for the tests and the fuzz targets (no test framework
// here, so both can use it).
#pragma once

#include <SDL.h>

#include <cstdlib>

#include "video.h"

// Opens the screen once; nullptr when it is open, else SDL's error text.
inline const char *open_test_screen() {
    if (hh_screen) return nullptr;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // No SDL_INIT_TIMER, as in hh_init_video: SDL 1.2 runs its timers on a
    // thread, which a death test's forked child, where it does not exist,
    // would wait for at exit.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return SDL_GetError();
    hh_screen = SDL_SetVideoMode(hh_screen_width, hh_screen_height, 16, SDL_SWSURFACE);
    if (!hh_screen) return SDL_GetError();
    hh_font_width = 6;
    hh_font_height = 10;
    return nullptr;
}
