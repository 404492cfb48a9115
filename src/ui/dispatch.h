// In-game input: once per emulated frame the buttons become TO7/70 key
// presses and releases, joystick moves and hotkeys through three mapping
// layers (normal, left, right); SELECT opens the main menu and START the
// virtual keyboard. Also the timed jobs: typing a text (auto-type),
// auto-fire, and the main menu shortly after start-up. Main thread only.
//
// A press reaches the machine in the dispatch call that reads it; its
// release one call later, so even the shortest tap holds a TO7/70 key for
// two emulated frames. Buttons are read through an hh_pad_reader, at most
// one button change per call; edges are taken against the pad's last word,
// so a button that the keyboard or a menu saw go up presses anew, and no
// tap is lost between two calls.
#pragma once

#include <cstdint>

constexpr int hh_button_slots = 17;       // 0-12 the button word's bits, 13-16 the joystick slots
constexpr int hh_key_unassigned = -1;
constexpr int hh_key_layer_left = -2;
constexpr int hh_key_layer_right = -3;
constexpr int hh_key_first_hotkey = 81;
constexpr int hh_key_fast = 91;           // "C_FAST": acts while held
constexpr int hh_key_rewind = 92;         // "C_REWIND": acts while held
constexpr int hh_key_last = 92;           // mapping values run from -3 to 92
constexpr int hh_auto_type_size = 128;
constexpr int hh_ascii_key_slots = 102;

// Live mappings and their defaults, by button index.
extern int32_t hh_map_normal[hh_button_slots];
extern int32_t hh_map_left[hh_button_slots];
extern int32_t hh_map_right[hh_button_slots];
extern const int32_t hh_map_default_normal[hh_button_slots];
extern const int32_t hh_map_default_left[hh_button_slots];
extern const int32_t hh_map_default_right[hh_button_slots];
extern int32_t hh_held_key[hh_button_slots];   // action of each button's last press
extern int hh_layer_left;
extern int hh_layer_right;

// Typed character -> key index, first match wins; empty slots never match.
struct hh_ascii_key_t {
    signed char character;
    int32_t key;
    bool used;
};
extern const hh_ascii_key_t hh_ascii_keys[hh_ascii_key_slots];

extern char hh_auto_type_text[hh_auto_type_size];

int hh_dispatch_frame();
void hh_button_action(int button, int pressed);
void hh_key_action(int key, int pressed);   // values outside 0-92 do nothing
// The hotkeys 81-90 act on a press, at most one a second. "C_FAST" (91)
// and "C_REWIND" (92) act on both edges and are not limited: a release
// always ends them, and a press neither waits for nor delays another hotkey.
void hh_run_hotkey(int key);                // 91 and 92 here start fast-forward and rewind
// Fast-forward while "C_FAST" is held: the main loop runs unpaced, shows one
// frame in hh_fast_frames and the sound is silent. Ending it (release,
// hh_release_all_keys) lets the loop restart its pacing from the current time.
constexpr int hh_fast_frames = 8;
void hh_set_fast_forward(int on);
int hh_fast_forward_active();
// Rewind while "C_REWIND" is held: the main loop steps the machine back
// through its kept states (to7_timeline_back) instead of running it, with the
// sound silent; ending it (release, hh_release_all_keys, START) lets the
// machine run on from the state shown, paced from the current time.
void hh_set_rewind(int on);
int hh_rewind_active();
void hh_auto_type(const char *text);        // stores at most 128 bytes; typed after the menu returns
int hh_auto_type_active();
void hh_set_auto_fire(int enabled);
// Auto-fire's fire level: 1 when the next toggle presses "JOY_FIRE", 0 when
// it releases it (the first toggle releases). The settings' defaults set it
// back to 0 without touching the key.
int hh_auto_fire_level();
void hh_reset_auto_fire_level();
void hh_release_all_keys();                 // every TO7/70 key and joystick input, both layers
void hh_draw_layer_marks();

void hh_dispatch_reset();   // first-run, edge, auto-type, auto-fire and hotkey state back to start (tests)
// Ends the start-up branch as it ends after its menu, without opening the
// menu: default tables live, keys released, layers clear (tests).
void hh_dispatch_end_first_run();
