// The user settings, ".set" files, the BASIC cartridge switch and the
// settings menu.
//
// Values read from a file are stored as they are; the menu brings a value
// outside its range back into range on the first step, and draws any value
// without cutting or overflowing its text.
#include "settings_menu.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "audio.h"
#include "browser.h"
#include "buttons.h"
#include "menu_input.h"
#include "clock.h"
#include "dispatch.h"
#include "settings.h"
#include "slots.h"
#include "text_files.h"
#include "to7.h"
#include "video.h"

namespace {

using field_t = int hh_settings_t::*;

// The ".set" keys, in the order a file is written.
struct set_key_t {
    const char *name;
    field_t field;
};
// Names match without regard to case when a file is read. The joystick player and the BASIC
// version have no key here, so loading or saving a ".set" file leaves both out.
constexpr set_key_t set_keys[hh_set_lines] = {
    {"hh_cpu_clock", &hh_settings_t::hh_cpu_clock},
    {"hh_joystick_cursor", &hh_settings_t::hh_joystick_cursor},
    {"hh_skip_max_frame", &hh_settings_t::hh_skip_max_frame},
    {"hh_display_lr", &hh_settings_t::hh_display_lr},
    {"to7_snd_enable", &hh_settings_t::to7_snd_enable},
    {"to7_render_mode", &hh_settings_t::to7_render_mode},
    {"to7_speed_limiter", &hh_settings_t::to7_speed_limiter},
    {"to7_view_fps", &hh_settings_t::to7_view_fps},
    {"to7_auto_fire_period", &hh_settings_t::to7_auto_fire_period},
};

constexpr const char *basic_cartridges[2] = {"./memo7/basic.m7", "./memo7/basic128.m7"};

// ---- The menu -------------------------------------------------------------

enum class value_kind { yes_no, player, speed, skip, render, fire, clock, basic };

struct setting_item_t {
    const char *label;
    field_t field;
    // Picks both how a step changes the value (step_value) and how it is drawn (format_value), so
    // a new kind needs a case in each.
    value_kind kind;
};

constexpr int setting_items = 11;   // items 0-10 show a setting
// The index is at once the menu item number, the screen row and the place in menu.values, so
// moving a row moves all three together.
constexpr setting_item_t setting_table[setting_items] = {
    {"Sound enable       :", &hh_settings_t::to7_snd_enable, value_kind::yes_no},
    {"Active Joystick    :", &hh_settings_t::to7_joystick_player, value_kind::player},
    {"Speed limiter      :", &hh_settings_t::to7_speed_limiter, value_kind::speed},
    {"Skip frame         :", &hh_settings_t::hh_skip_max_frame, value_kind::skip},
    {"Display fps        :", &hh_settings_t::to7_view_fps, value_kind::yes_no},
    {"Render mode        :", &hh_settings_t::to7_render_mode, value_kind::render},
    {"Joystick as cursor :", &hh_settings_t::hh_joystick_cursor, value_kind::yes_no},
    {"Auto fire period   :", &hh_settings_t::to7_auto_fire_period, value_kind::fire},
    {"Display LR led     :", &hh_settings_t::hh_display_lr, value_kind::yes_no},
    {"Clock frequency    :", &hh_settings_t::hh_cpu_clock, value_kind::clock},
    {"Basic version      :", &hh_settings_t::hh_basic128, value_kind::basic},
};

// apply_menu_copy handles this row apart from the others; the assertion below stops the build if
// the row moves without this number.
constexpr int item_basic = 10;
static_assert(setting_table[item_basic].kind == value_kind::basic);

// The numbering carries on from the settings, since a label is found at item - setting_items:
// item_load gives 11 - 11 = 0, "Load settings".
enum menu_item : int { item_load = 11, item_save = 12, item_reset = 13, item_back = 14, item_count = 15 };
constexpr const char *action_labels[item_count - setting_items] = {"Load settings", "Save settings",
                                                                    "Reset settings", "Back to Menu"};

constexpr int speed_max = hh_speed_limiter_max, skip_max = hh_skip_max_frame_max, fire_max = hh_auto_fire_period_max,
              clock_step = 10;
constexpr int value_x = 190;
// Messages under the last line, one line apart, where they cover no value.
constexpr int message_x = 210, message_y = 5 + 10 * (item_count + 1);
// The title shares the first line with "Sound enable"'s value (4 cells).
constexpr int title_from_x = value_x + 4 * 6 + 2;
// The title starts at 190 + 4 * 6 + 2 = 216, so a wider kind in the first row, such as the render
// mode with 13 cells, would run into it.
static_assert(setting_table[0].kind == value_kind::yes_no);

// Steps change this copy and reach hh_settings through apply_menu_copy. The selected item is kept
// from one opening of the menu to the next, while the values are read afresh.
struct settings_menu_state {
    int item = item_load;
    int values[setting_items]{};   // the menu copy, by item
};
settings_menu_state menu;

// Drops any edit not yet applied, so it runs where the live settings should win: on opening, after
// a file is loaded and after a reset.
void copy_from_live() {
    for (int i = 0; i < setting_items; ++i) menu.values[i] = hh_settings.*setting_table[i].field;
}

hh_settings_applied_fn applied_hook = nullptr;

// The menu copy becomes the live settings; a changed BASIC version switches
// the cartridge.
void apply_menu_copy() {
    // The test matters because hh_set_basic_version resets the machine even when the version is
    // unchanged; without it, each save or return to the main menu would restart the running
    // program.
    if (menu.values[item_basic] != hh_settings.hh_basic128) hh_set_basic_version(menu.values[item_basic]);
    // The BASIC row is skipped because hh_set_basic_version has already set hh_basic128, and
    // leaves it alone if the cartridge did not load. Copying the row would then name a cartridge
    // that is not inserted.
    for (int i = 0; i < setting_items; ++i)
        if (i != item_basic) hh_settings.*setting_table[i].field = menu.values[i];
    // Runs after the fields are copied but before clock, joystick and sound take them up, so a
    // value the hook changes in hh_settings still counts below.
    if (applied_hook) applied_hook();
    hh_settings_apply_clock(hh_settings.hh_cpu_clock);
    hh_settings_apply_joystick();
    hh_settings_apply_sound();
}

// Limits a stepped value computed wide, so that a value read from a file
// anywhere in int's range steps into the range without overflowing.
int clamp_step(int value, int64_t delta, int low, int high) {
    // The sum is made in 64 bits: 2147483647 + 10 gives 2147483657, which is then cut to high,
    // where an int sum would overflow.
    return static_cast<int>(std::clamp<int64_t>(value + delta, low, high));
}

// d is -1 for left, +1 for right and 0 for A or B. With 0 the two-way kinds toggle, the render
// mode goes forward, and speed, skip, fire and clock go down one step.
int step_value(value_kind kind, int value, int d) {
    switch (kind) {
        case value_kind::yes_no:
        case value_kind::player:
        // Any nonzero value counts as on, so a 7 from a file steps to 0 and then to 1.
        case value_kind::basic: return value ? 0 : 1;
        case value_kind::render:
            // A value outside the modes (a hand-edited file) shows "normal" and steps from it.
            if (value < 0 || value >= hh_render_modes) value = 0;
            // Adding hh_render_modes - 1 instead of subtracting 1 keeps the remainder from going
            // negative: mode 0 steps back to the last mode.
            return d < 0 ? (value + hh_render_modes - 1) % hh_render_modes : hh_next_render_mode(value);
        case value_kind::speed: {
            // Wraps at both ends; a value beyond either end wraps the same way.
            const int64_t next = static_cast<int64_t>(value) + (d > 0 ? 1 : -1);
            // From 0, left gives -1 and so speed_max; from speed_max, right gives 0, which is
            // drawn as "no". The direction alone picks the end, so -5 stepped right also lands on
            // 0.
            if (next < 0 || next > speed_max) return d > 0 ? 0 : speed_max;
            return static_cast<int>(next);
        }
        case value_kind::skip: return clamp_step(value, d > 0 ? 1 : -1, 0, skip_max);
        case value_kind::fire: return clamp_step(value, d > 0 ? 1 : -1, 0, fire_max);
        case value_kind::clock:
            return clamp_step(value, d > 0 ? clock_step : -clock_step, hh_clock_min_mhz, hh_clock_max_mhz);
    }
    return value;
}

// The array is passed by reference so that sizeof text is 40 and not the size of a pointer. The
// widths are minimums: a longer number is drawn whole.
void format_value(char (&text)[40], value_kind kind, int value) {
    switch (kind) {
        case value_kind::yes_no: std::snprintf(text, sizeof text, "%-4s", value ? "yes" : "no"); break;
        case value_kind::player: std::snprintf(text, sizeof text, "%-10s", value ? "player 2" : "player 1"); break;
        case value_kind::basic: std::snprintf(text, sizeof text, "%-10s", value ? "1.0 128" : "1.0"); break;
        case value_kind::render: std::snprintf(text, sizeof text, "%-13s", hh_render_mode_name(value)); break;
        case value_kind::skip:
        case value_kind::clock: std::snprintf(text, sizeof text, "%-4d", value); break;
        case value_kind::speed: {
            // The number and its unit are joined first so that the padding follows "fps". The
            // longest text, "-2147483648 fps", takes 16 bytes with its end mark.
            char speed[24];
            if (value == 0) std::snprintf(speed, sizeof speed, "no");
            else std::snprintf(speed, sizeof speed, "%d fps", value);
            std::snprintf(text, sizeof text, "%-7s", speed);
            break;
        }
        // The stored default 6 reads as "7", and 0 reads as "1".
        case value_kind::fire:   // shown one higher, computed wide for INT_MAX
            std::snprintf(text, sizeof text, "%-7lld", static_cast<long long>(value) + 1);
            break;
    }
}

// Draws the menu copy, not the live settings, and does not flip. Rows are 10 pixels apart, from y
// = 5 to y = 145 for "Back to Menu".
void draw_menu() {
    hh_draw_menu_background();
    const uint16_t selected = hh_rgb(255, 255, 255), other = hh_rgb(0, 176, 176);
    for (int item = 0; item < item_count; ++item) {
        const int y = 5 + 10 * item;
        const uint16_t colour = item == menu.item ? selected : other;
        if (item < setting_items) {
            hh_print(50, y, setting_table[item].label, colour);
            char text[40];
            format_value(text, setting_table[item].kind, menu.values[item]);
            hh_print(value_x, y, text, colour);
        } else {
            hh_print(50, y, action_labels[item - setting_items], colour);
        }
    }
    hh_draw_game_title(title_from_x);
}

// The menu is redrawn first, so callers bring the copy up to date before they call; otherwise the
// message would stand over old values.
void show_message(const char *text, bool error) {
    draw_menu();
    hh_message(message_x, message_y, text, error ? hh_rgb(255, 0, 0) : hh_rgb(255, 255, 0));
}

// Unlike a step, this changes the live settings at once, so leaving with Y does not undo it.
// hh_settings_default does not touch hh_basic128, so a BASIC choice not yet applied falls back to
// the live one.
void reset_settings() {
    hh_settings_default();
    copy_from_live();
    show_message("Reset Settings !", true);
}

enum class outcome { stay, leave };

// Waiting for the release keeps the button that closed this menu from also acting in the main
// menu.
outcome back_to_menu() {
    apply_menu_copy();
    hh_wait_release();
    hh_clear_screens();
    return outcome::leave;
}

// On a setting, d gives the direction; on the items below the settings it is ignored, so left and
// right start the action just as A and B do.
outcome step_item(int d) {
    if (menu.item < setting_items) {
        menu.values[menu.item] = step_value(setting_table[menu.item].kind, menu.values[menu.item], d);
        return outcome::stay;
    }
    switch (menu.item) {
        case item_load: {
            // A result other than 1 or -1 shows no message. The copy is refreshed on 1 alone, so
            // edits survive a load that did not happen.
            const int result = hh_browse_and_load(hh_kind_set, 0);
            if (result == 1) {
                copy_from_live();
                show_message("File loaded !", false);
            } else if (result == -1) {
                show_message("Can't load file !", true);
            }
            return outcome::stay;
        }
        case item_save:
            // hh_set_save_game writes the live settings, so the copy has to be applied first. The
            // edits therefore stay in force even when the file cannot be written.
            apply_menu_copy();
            if (hh_set_save_game() == 0) show_message("File saved !", false);
            else show_message("Can't save file !", true);
            return outcome::stay;
        case item_reset: reset_settings(); return outcome::stay;
        default: return back_to_menu();
    }
}

// The right trigger is tested first and wins over whatever is held with it. Left, right, A and B
// must be the sole button in the word, while up, down, Y and SELECT also count in combination.
outcome menu_word(uint32_t word) {
    if (word & hh_btn_rtrigger) {
        // After the reset the copy equals the live settings, so the apply in back_to_menu switches
        // no cartridge.
        reset_settings();
        return back_to_menu();
    }
    if (word == hh_btn_left) return step_item(-1);
    if (word == hh_btn_right) return step_item(+1);
    if (word == hh_btn_a || word == hh_btn_b) return step_item(0);
    if (word & hh_btn_up) {
        menu.item = menu.item == 0 ? item_count - 1 : menu.item - 1;
    } else if (word & hh_btn_down) {
        menu.item = menu.item == item_count - 1 ? 0 : menu.item + 1;
    } else if (word & hh_btn_y) {
        // Leaves without applying: pending steps are dropped, but a load, save or reset made
        // earlier in the menu stays in effect.
        hh_wait_release();
        hh_clear_screens();
        return outcome::leave;
    } else if (word & hh_btn_select) {
        return back_to_menu();
    }
    return outcome::stay;
}

bool game_set_path(char (&path)[hh_path_max]) {
    return hh_game_file_path(path, "set");
}

}  // namespace

void hh_settings_default() {
    hh_settings_t &s = hh_settings;
    s.to7_snd_enable = 1;
    s.to7_speed_limiter = 50;
    s.to7_auto_fire_period = 6;
    s.to7_render_mode = 0;
    s.hh_joystick_cursor = 0;
    s.hh_cpu_clock = hh_clock_default_mhz;
    s.hh_display_lr = 0;
    s.to7_view_fps = 0;
    s.to7_joystick_player = 0;
    s.to7_auto_fire = 0;
    hh_reset_auto_fire_level();
    s.hh_screenshot_number = 0;
    hh_settings_apply_clock(hh_clock_default_mhz);
    hh_settings_apply_joystick();
    hh_settings_apply_sound();
}

// hh_cpu_clock_applied holds the last clock set here, so callers may call this freely; an
// unchanged value returns before hh_clock_set.
void hh_settings_apply_clock(int mhz) {
    if (mhz == hh_settings.hh_cpu_clock_applied) return;
    hh_clock_set(mhz);
    hh_settings.hh_cpu_clock_applied = mhz;
}

// The target is the emulator's own global, not the setting of the same name; any nonzero setting
// becomes player 2 there, as the menu shows it.
void hh_settings_apply_joystick() { to7_joystick_player = hh_settings.to7_joystick_player != 0 ? 1 : 0; }

void hh_settings_apply_sound() { hh_audio_set_enable(hh_settings.to7_snd_enable); }

// Works over the current settings: a key absent from the file keeps its value, an unknown key is
// ignored, and a repeated key overwrites the earlier one. The joystick needs no applying, since no
// key sets it.
int hh_set_load(const char *path) {
    const bool read = hh_read_text_file(path, [](const char *key, const char *value) {
        for (const set_key_t &k : set_keys)
            if (strcasecmp(key, k.name) == 0) {
                hh_settings.*k.field = hh_parse_int(value);
                // Ends the search for this line; reading goes on with the next.
                return;
            }
    });
    if (!read) return 1;
    hh_settings_apply_clock(hh_settings.hh_cpu_clock);
    hh_settings_apply_sound();
    return 0;
}

int hh_set_save(const char *path) {
    hh_text_lines text;
    for (const set_key_t &k : set_keys) text.add(k.name, hh_settings.*k.field);
    return text.write(path) ? 0 : 1;
}

// A missing path and an unreadable file both give 1, with no setting changed.
int hh_set_load_game() {
    char path[hh_path_max];
    if (!game_set_path(path)) return 1;
    return hh_set_load(path);
}

int hh_set_save_game() {
    char path[hh_path_max];
    if (!game_set_path(path)) return 1;
    return hh_set_save(path);
}

void hh_set_basic_version(int basic128) {
    // Brought to 0 or 1 because it is compared with hh_basic128 and then indexes basic_cartridges:
    // 5 becomes 1 and picks "./memo7/basic128.m7".
    basic128 = basic128 != 0 ? 1 : 0;
    if (basic128 == hh_settings.hh_basic128) {
        to7_soft_reset();
    } else {
        // A cartridge that does not load leaves the old one inserted, and
        // hh_basic128 keeps naming it.
        if (to7_load_memo7(basic_cartridges[basic128])) hh_settings.hh_basic128 = basic128;
        // A change of version ends in a cold reset whether or not the new cartridge loaded; asking
        // for the current version gives a soft reset.
        to7_cold_reset();
    }
}

int hh_settings_menu() {
    // The button that opened the menu must be let go first, or the new input filter would take it
    // as a press on the selected item.
    hh_wait_release();
    copy_from_live();
    hh_menu_input input;
    for (;;) {
        // Drawn before each wait, so the picture shows what the last button changed, including any
        // message item still waiting behind it.
        draw_menu();
        hh_flip();
        if (menu_word(input.wait()) == outcome::leave) return 1;
    }
}

// Zeroes the copy, which the next opening fills again; the live settings and the hook are left as
// they are.
void hh_settings_menu_reset() { menu = settings_menu_state{}; }

// Holds one hook: a new one replaces the old, and null turns the call off.
void hh_set_settings_applied_hook(hh_settings_applied_fn fn) { applied_hook = fn; }
