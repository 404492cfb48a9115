// The front end's record: the user settings kept in ".set" files, the
// flags beside them, the home directory and the game name. Start-up fills
// it with zeros; the settings layer sets the defaults.
#pragma once

#include <climits>
#include <cstdint>

constexpr int hh_path_size = 256;   // the two texts of the record below
// Paths built from them and from file names: the system's path length, so
// that a long home directory or game name still gives a usable path.
constexpr int hh_path_max = PATH_MAX;

// The largest values the settings menu offers (each from 0). A hand-edited
// ".set" file may store others; the settings are used limited to these.
constexpr int hh_speed_limiter_max = 60;
constexpr int hh_skip_max_frame_max = 25;
constexpr int hh_auto_fire_period_max = 19;

struct hh_settings_t {
    char hh_home_dir[hh_path_size];    // current directory at start-up
    char hh_game_name[hh_path_size];   // "default" until a medium is loaded

    // The nine settings of a ".set" file.
    int hh_cpu_clock;           // MHz, 224..432
    int hh_joystick_cursor;     // 1: the d-pad types the cursor keys
    int hh_skip_max_frame;      // frames skipped between two displayed ones
    int hh_display_lr;          // draw the layer marks
    int to7_snd_enable;         // 0: the audio output plays silence
    int to7_render_mode;        // 0 "normal": 320x200 unscaled, a border around it at (40, 20);
                                // 1 "fit": 384x240 at x = 8, the shape kept; 2 "full": the whole 400x240
    int to7_speed_limiter;      // frames per second, 0 = unpaced
    int to7_view_fps;           // show the clock and frame-rate counter
    int to7_auto_fire_period;   // half-period 1000000 / (value + 1) us

    int to7_joystick_player;    // joystick moved by the joystick actions, 0 or 1
    int hh_basic128;            // 1: "./memo7/basic128.m7" inserted, 0: "./memo7/basic.m7"
    int hh_disk_mode;           // 1 after a disk image was loaded
    int to7_auto_fire;          // auto-fire enabled
    int hh_cpu_clock_applied;   // frequency last passed to the clock control
    int hh_screenshot_number;   // where the search for the next free screenshot number starts (png_io.h)
};

extern hh_settings_t hh_settings;
