// The hardware volume, sent to the OSS mixer "/dev/mixer" when the user
// changes it. Main thread only.
#pragma once

#include <cstdint>

constexpr int hh_volume_initial = 50;

void hh_volume_up();     // +2, at most 100, then sent to the mixer
void hh_volume_down();   // -2, at least 0, then sent to the mixer
int  hh_volume_get();

// The mixer word of a level: left channel in bits 0-7, right in bits 8-15.
constexpr uint32_t hh_mixer_value(int level) {
    return static_cast<uint32_t>(level) | static_cast<uint32_t>(level) << 8;
}

// Back to the initial level without touching the device (tests).
void hh_volume_reset();
// The device the level is sent to, "/dev/mixer" by default; tests point it
// elsewhere so that they never change the host's volume. The path must
// outlive its use.
void hh_volume_set_device(const char *path);
