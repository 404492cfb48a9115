// Shared helpers of the platform tests: the screen under SDL's dummy driver
// and scratch directories.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "test_screen.h"
#include "video.h"

// The 400x240 screen without the splash of hh_init_video.
inline void use_test_screen() {
    if (const char *error = open_test_screen()) FAIL() << error;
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
