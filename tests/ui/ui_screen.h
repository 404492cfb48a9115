// The test screen as the user interface finds it after hh_init_video: the
// machine's colours in the screen's format and the five slot thumbnails.
// No test framework here, so the fuzz targets use it too.
#pragma once

#include <SDL.h>

#include "settings.h"
#include "test_screen.h"
#include "to7.h"
#include "video.h"

// Opens it once; nullptr when it is open, else SDL's error text.
inline const char *open_ui_screen() {
    if (hh_screen) return nullptr;
    if (const char *error = open_test_screen()) return error;
    to7_set_rgb_mapper(hh_rgb);
    const SDL_PixelFormat *f = hh_screen->format;
    for (hh_slot_t &slot : hh_settings.hh_slots)
        slot.thumbnail = SDL_CreateRGBSurface(SDL_SWSURFACE, hh_thumb_width, hh_thumb_height, f->BitsPerPixel,
                                              f->Rmask, f->Gmask, f->Bmask, 0);
    return nullptr;
}
