// The test screen as the user interface finds it after hh_init_video: the
// machine's colours in the screen's format and the five slot thumbnails.
// No test framework here, so the fuzz targets use it too.
#pragma once

#include <SDL.h>

#include "settings.h"
#include "slots.h"
#include "test_screen.h"
#include "to7.h"
#include "video.h"

// Opens it once; nullptr when it is open, else SDL's error text.
inline const char *open_ui_screen() {
    if (hh_screen) return nullptr;
    if (const char *error = open_test_screen()) return error;
    to7_set_rgb_mapper(hh_rgb);
    hh_make_slot_thumbnails(hh_screen->format);
    return nullptr;
}
