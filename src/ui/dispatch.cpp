#include "dispatch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio.h"
#include "buttons.h"
#include "keymap.h"
#include "main_menu.h"
#include "notice.h"
#include "png_io.h"
#include "settings.h"
#include "slots.h"
#include "ticks.h"
#include "to7.h"
#include "video.h"
#include "vkbd.h"

// Button index:             UP  RIGHT DOWN LEFT  X   A   B   Y  SELECT START  L   R  FIRE  JOY_UP JOY_RIGHT JOY_DOWN JOY_LEFT
const int32_t hh_map_default_normal[hh_button_slots] = {73, 74, 75, 72, 0,  67, 80, 66, -1, -1, -2, -3, 80, 76, 79, 77, 78};
// Left layer Y is "C_REWIND": the frame rate it used to show has its switch
// in the settings menu too.
const int32_t hh_map_default_left[hh_button_slots] =   {76, 79, 77, 78, 84, 82, 85, 92, -1, -1, -2, -3, 80, 73, 74, 75, 72};
// Right layer A is "C_FAST": A alone already types RETURN.
const int32_t hh_map_default_right[hh_button_slots] =  {76, 79, 77, 78, 69, 91, 87, 35, -1, -1, -2, -3, 80, 73, 88, 75, 89};

int32_t hh_map_normal[hh_button_slots];
int32_t hh_map_left[hh_button_slots];
int32_t hh_map_right[hh_button_slots];
int32_t hh_held_key[hh_button_slots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int hh_layer_left;
int hh_layer_right;
char hh_auto_type_text[hh_auto_type_size];

// Searched first entry first; the four entries of character -1 (0xFF) are the
// cursor keys, of which only the first, "UP", is ever found.
extern constexpr hh_ascii_key_t hh_ascii_keys[hh_ascii_key_slots] = {
    {'1', 0, true},   {'2', 1, true},   {'3', 2, true},   {'4', 3, true},   {'5', 4, true},
    {'6', 5, true},   {'7', 6, true},   {'8', 7, true},   {'9', 8, true},   {'0', 9, true},
    {'-', 10, true},  {'+', 11, true},  {0x0F, 12, true},
    {'/', 13, true},  {'*', 14, true},  {',', 15, true},  {'.', 16, true},  {'@', 17, true},
    {'!', 18, true},  {'"', 19, true},  {'#', 20, true},  {'$', 21, true},  {'%', 22, true},
    {'&', 23, true},  {'\'', 24, true}, {'(', 25, true},  {')', 26, true},
    {'`', 27, true},  {'=', 28, true},  {';', 29, true},  {'?', 30, true},  {':', 31, true},
    {'<', 32, true},  {'>', 33, true},  {'^', 34, true},
    {0x06, 35, true}, {0x0A, 36, true}, {0x0B, 37, true}, {0x07, 38, true}, {0x08, 39, true},
    {'A', 40, true},  {'B', 41, true},  {'C', 42, true},  {'D', 43, true},  {'E', 44, true},
    {'F', 45, true},  {'G', 46, true},  {'H', 47, true},  {'I', 48, true},  {'J', 49, true},
    {'K', 50, true},  {'L', 51, true},  {'M', 52, true},  {'N', 53, true},  {'O', 54, true},
    {'P', 55, true},  {'Q', 56, true},  {'R', 57, true},  {'S', 58, true},  {'T', 59, true},
    {'U', 60, true},  {'V', 61, true},  {'W', 62, true},  {'X', 63, true},  {'Y', 64, true},
    {'Z', 65, true},
    {' ', 66, true},
    {0x09, 67, true}, {0x0C, 68, true}, {0x04, 69, true}, {0x0D, 70, true}, {0x0E, 71, true},
    {-1, 73, true},   {-1, 75, true},   {-1, 72, true},   {-1, 74, true},
};
static_assert(std::count_if(std::begin(hh_ascii_keys), std::end(hh_ascii_keys),
                            [](const hh_ascii_key_t &e) { return e.used; }) == 76);

namespace {

constexpr int edge_buttons = 13;     // the button word's bits 0-12
constexpr int dpad_buttons = 4;      // 0-3, swapped with 13-16 while the d-pad drives the joystick
constexpr int joystick_slots = 13;
constexpr int select_button = 8;
constexpr int start_button = 9;
constexpr int last_machine_key = 80;
constexpr int joy_fire_key = 80;
constexpr int max_fire_period = hh_auto_fire_period_max;
constexpr int screenshot_frames = 10;

constexpr uint32_t first_run_wait_us = 800000;
constexpr uint32_t auto_type_step_us = 100000;
constexpr int return_key = 67;   // "RETURN"
constexpr uint32_t hotkey_gap_us = 1000000;

enum hotkey : int {
    c_fps = 81, c_joy, c_render, c_load, c_save, c_reset, c_autofire, c_incfire, c_decfire, c_screen, c_fast,
    c_rewind
};
static_assert(c_fast == hh_key_fast && c_rewind == hh_key_rewind && c_rewind == hh_key_last);

struct dispatch_module {
    hh_pad_reader reader;
    uint32_t release_pending = 0;   // buttons let go in the last read, released in the next call
    // Mapping slot each button's last press went to, so that its release goes
    // there too even if "C_JOY" swapped the d-pad meanwhile; -1 before any press.
    int press_slot[hh_button_slots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

    bool first_run = true;
    bool start_known = false;
    uint32_t start_time = 0;

    uint32_t last_hotkey = 0;
    bool fast = false;     // "C_FAST" held
    bool rewind = false;   // "C_REWIND" held

    uint32_t last_fire_toggle = 0xFFFFFFFF;
    int fire_level = 0;       // the level of the next toggle
    bool fire_held = false;   // the last toggle pressed JOY_FIRE

    bool typing = false;
    bool type_key_held = false;
    int type_key = -1;
    int type_length = 0;
    int type_position = 0;
    uint32_t type_step_time = 0;
};
dispatch_module dispatch;

// The mapping slot of a button: with hh_joystick_cursor clear the d-pad
// (0-3) takes the joystick slots (13-16) and the other way round.
int mapping_slot(int button) {
    if (hh_settings.hh_joystick_cursor) return button;
    if (button < dpad_buttons) return button + joystick_slots;
    if (button >= joystick_slots) return button - joystick_slots;
    return button;
}

void clear_edges() {
    dispatch.reader.clear();
    dispatch.release_pending = 0;
}

void use_default_tables() {
    std::copy(std::begin(hh_map_default_normal), std::end(hh_map_default_normal), hh_map_normal);
    std::copy(std::begin(hh_map_default_left), std::end(hh_map_default_left), hh_map_left);
    std::copy(std::begin(hh_map_default_right), std::end(hh_map_default_right), hh_map_right);
}

// The period a ".set" file may hold outside 0-19, as used.
int fire_period() { return std::clamp(hh_settings.to7_auto_fire_period, 0, max_fire_period); }

void auto_fire_step(uint32_t now) {
    if (!hh_settings.to7_auto_fire) return;
    const auto elapsed = static_cast<int32_t>(now - dispatch.last_fire_toggle);
    const int32_t half_period = 1000000 / (fire_period() + 1);
    if (elapsed >= 0 && elapsed <= half_period) return;
    dispatch.last_fire_toggle = now;
    const int level = dispatch.fire_level ? 1 : 0;
    to7_key_event(joy_fire_key, level);
    dispatch.fire_held = level != 0;
    dispatch.fire_level = !level;
}

// The quick operations' outcomes, shown over the game (notice.h).
void tell_quick_save(int result) {
    char text[hh_notice_cells + 1];
    std::snprintf(text, sizeof text, "Slot %d saved !", hh_slot_index);
    if (result == 0)
        hh_notice(text, false);
    else
        hh_notice("Can't save file !", true);
}

void tell_quick_load(int result) {
    char text[hh_notice_cells + 1];
    std::snprintf(text, sizeof text, "Slot %d loaded !", hh_slot_index);
    if (result == 0)
        hh_notice(text, false);
    else if (result < 0)
        hh_notice("Slot is empty !", false);
    else
        hh_notice("Can't load file !", true);
}

int first_run_frame() {
    use_default_tables();
    hh_kbd_load_game();
    hh_pad_state pad;
    hh_read_pad(&pad);
    if (!dispatch.start_known) {
        dispatch.start_known = true;
        dispatch.start_time = pad.time_us;
    }
    if (!(pad.buttons & hh_btn_mask) && pad.time_us - dispatch.start_time < first_run_wait_us) return 0;
    clear_edges();
    dispatch.first_run = false;
    hh_read_pad(&pad);
    hh_main_menu();
    hh_release_all_keys();
    return 0;
}

int auto_type_frame() {
    hh_pad_state pad;
    hh_read_pad(&pad);
    if (pad.time_us - dispatch.type_step_time <= auto_type_step_us) return 0;
    dispatch.type_step_time = pad.time_us;
    if (dispatch.type_key_held) {
        dispatch.type_key_held = false;
        hh_key_action(dispatch.type_key, 0);
        return 0;
    }
    if (dispatch.type_position < dispatch.type_length) {
        // The line feed that ends the menu's commands enters the line: it
        // presses RETURN, not the key the character table gives it (CNT,
        // which the virtual keyboard types with its own 0x0A).
        const char c = hh_auto_type_text[dispatch.type_position++];
        const int key = c == '\n' ? return_key : hh_ascii_to_key(c);
        if (key != hh_key_unassigned) {
            dispatch.type_key_held = true;
            dispatch.type_key = key;
            hh_key_action(key, 1);
        }
        return 0;
    }
    dispatch.typing = false;
    dispatch.type_position = 0;
    dispatch.type_length = 0;
    dispatch.type_key = -1;
    return 0;
}

int play_frame() {
    for (int i = 0; i < edge_buttons; ++i)
        if (dispatch.release_pending & 1u << i) hh_button_action(i, 0);
    dispatch.release_pending = 0;
    const hh_pad_state pad = dispatch.reader.read();
    auto_fire_step(pad.time_us);
    const hh_pad_edges edges = dispatch.reader.take();
    for (int i = 0; i < edge_buttons; ++i)
        if (edges.pressed & 1u << i) hh_button_action(i, 1);
    dispatch.release_pending = edges.released;
    return 0;
}

// A tape the program made by recording with none attached: its file name
// shown over the game.
void show_new_tape() {
    const std::string path = to7_k7_take_new_tape();
    if (path.empty()) return;
    const size_t slash = path.rfind('/');
    hh_notice(path.c_str() + (slash == std::string::npos ? 0 : slash + 1), false);
}

}  // namespace

int hh_dispatch_frame() {
    show_new_tape();
    if (dispatch.first_run) return first_run_frame();
    if (dispatch.typing) return auto_type_frame();
    if (hh_vkbd_active()) return hh_vkbd_frame();
    return play_frame();
}

void hh_button_action(int button, int pressed) {
    if (button < 0 || button >= hh_button_slots) return;
    int slot = mapping_slot(button);
    if (pressed)
        dispatch.press_slot[button] = slot;
    else if (dispatch.press_slot[button] >= 0)
        slot = dispatch.press_slot[button];

    if (slot == start_button) {
        // The keyboard takes every later call, so a held "C_FAST" or
        // "C_REWIND" would not see its release before the keyboard closes.
        if (pressed) {
            hh_set_fast_forward(0);
            hh_set_rewind(0);
            hh_vkbd_frame();
        }
        return;
    }
    if (slot == select_button) {
        if (pressed) {
            hh_main_menu();
            hh_release_all_keys();
        }
        return;
    }
    const int32_t normal = hh_map_normal[slot];
    if (normal < 0) {
        // Only the normal layer decides which buttons switch layers.
        if (normal == hh_key_layer_left) {
            hh_layer_left = pressed;
            hh_layer_right = 0;
        } else if (normal == hh_key_layer_right) {
            hh_layer_right = pressed;
            hh_layer_left = 0;
        }
        return;
    }
    if (pressed) {
        const int32_t key = hh_layer_left ? hh_map_left[slot] : hh_layer_right ? hh_map_right[slot] : normal;
        hh_held_key[slot] = key;
        hh_key_action(key, 1);
    } else {
        hh_key_action(hh_held_key[slot], 0);
    }
}

void hh_key_action(int key, int pressed) {
    if (key >= 0 && key <= last_machine_key) {
        to7_key_event(key, pressed);
        return;
    }
    if (key == c_fast) return hh_set_fast_forward(pressed);
    if (key == c_rewind) return hh_set_rewind(pressed);
    if (key < hh_key_first_hotkey || key > hh_key_last || !pressed) return;
    const uint32_t now = hh_ticks_us();
    if (now - dispatch.last_hotkey <= hotkey_gap_us) return;
    dispatch.last_hotkey = now;
    hh_run_hotkey(key);
}

void hh_run_hotkey(int key) {
    hh_settings_t &s = hh_settings;
    switch (key) {
    case c_fps: s.to7_view_fps = !s.to7_view_fps; break;
    case c_joy: s.hh_joystick_cursor = !s.hh_joystick_cursor; break;
    case c_render:
        hh_clear_screens();
        // A ".set" file may hold any number: whatever is not a next mode wraps to 0.
        s.to7_render_mode = hh_next_render_mode(s.to7_render_mode);
        break;
    case c_load: tell_quick_load(hh_quick_load()); break;
    case c_save: tell_quick_save(hh_quick_save()); break;
    case c_reset:
        hh_clear_screens();
        to7_soft_reset();
        hh_reset_game_name();
        break;
    case c_autofire: hh_set_auto_fire(!s.to7_auto_fire); break;
    // A period from a ".set" file outside 0-19 steps from the value in use.
    case c_incfire: s.to7_auto_fire_period = std::min(fire_period() + 1, max_fire_period); break;
    case c_decfire: s.to7_auto_fire_period = std::max(fire_period() - 1, 0); break;
    case c_screen: hh_screenshot_countdown = screenshot_frames; break;
    case c_fast: hh_set_fast_forward(1); break;
    case c_rewind: hh_set_rewind(1); break;
    default: break;
    }
}

void hh_auto_type(const char *text) {
    if (!text) text = "";
    const size_t length = strnlen(text, hh_auto_type_size);
    std::memcpy(hh_auto_type_text, text, length);
    if (length < sizeof hh_auto_type_text) hh_auto_type_text[length] = '\0';
    dispatch.type_length = static_cast<int>(length);
    dispatch.type_position = 0;
    dispatch.type_key = -1;
    dispatch.type_key_held = false;
    dispatch.typing = true;
}

int hh_auto_type_active() { return dispatch.typing; }

void hh_set_auto_fire(int enabled) {
    hh_settings.to7_auto_fire = enabled;
    // Also when the last toggle left JOY_FIRE pressed: it must not stay held.
    if (dispatch.fire_level || dispatch.fire_held) to7_key_event(joy_fire_key, 0);
    dispatch.fire_level = 0;
    dispatch.fire_held = false;
}

int hh_auto_fire_level() { return dispatch.fire_level; }

void hh_reset_auto_fire_level() { dispatch.fire_level = 0; }

namespace {

// Both run the machine otherwise than in real time: silent.
void update_silence() { hh_audio_set_fast(dispatch.fast || dispatch.rewind); }

}  // namespace

void hh_set_fast_forward(int on) {
    dispatch.fast = on != 0;
    update_silence();
}

int hh_fast_forward_active() { return dispatch.fast; }

void hh_set_rewind(int on) {
    dispatch.rewind = on != 0;
    update_silence();
}

int hh_rewind_active() { return dispatch.rewind; }

void hh_release_all_keys() {
    to7_release_keys();
    // The button that held "C_FAST" or "C_REWIND" may be released while a
    // menu runs.
    hh_set_fast_forward(0);
    hh_set_rewind(0);
    dispatch.fire_held = false;
    hh_layer_left = 0;
    hh_layer_right = 0;
}

void hh_draw_layer_marks() {
    if (!hh_screen) return;
    const hh_mark_place at = hh_layer_mark_place(hh_settings.to7_render_mode);
    const uint16_t blue = hh_rgb(0, 0, 255), black = hh_rgb(0, 0, 0);
    // A mark over the picture is left out while its layer is off: the next
    // frame's picture paints over it.
    const auto mark = [&at, blue, black](int x, int on) {
        if (on || !at.over_picture) hh_fill_rect(x, hh_mark_y, at.width, hh_mark_height, on ? blue : black);
    };
    mark(at.left_x, hh_layer_left);
    mark(at.right_x, hh_layer_right);
}

void hh_dispatch_reset() {
    dispatch = dispatch_module{};
    hh_audio_set_fast(0);
    std::fill(std::begin(hh_held_key), std::end(hh_held_key), hh_key_unassigned);
    hh_layer_left = 0;
    hh_layer_right = 0;
    std::memset(hh_auto_type_text, 0, sizeof hh_auto_type_text);
}

void hh_dispatch_end_first_run() {
    use_default_tables();
    clear_edges();
    dispatch.first_run = false;
    hh_release_all_keys();
}
