// Shared helpers of the platform tests: the screen under SDL's dummy driver
// and scratch directories.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "video.h"

// The 400x240 screen without the splash of hh_init_video.
inline void use_test_screen() {
    if (hh_screen) return;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0) << SDL_GetError();
    hh_screen = SDL_SetVideoMode(hh_screen_width, hh_screen_height, 16, SDL_SWSURFACE);
    ASSERT_NE(hh_screen, nullptr) << SDL_GetError();
    hh_font_width = 6;
    hh_font_height = 10;
}

inline std::string make_scratch_dir() {
    std::string pattern = testing::TempDir() + "septante_platform_XXXXXX";
    const char *dir = mkdtemp(pattern.data());
    EXPECT_NE(dir, nullptr);
    return pattern;
}

inline uint16_t pixel(int x, int y) { return *hh_pixel_at(x, y); }

// A surface freed when it goes out of scope, even when an assertion returns early.
struct surface_deleter {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;
