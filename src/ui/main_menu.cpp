// The main menu and the auto-run table.
//
// The menu's input loop reads the button word through the menus' 150 ms
// repeat filter (menu_input.h). Actions that "forget" make the next word
// count at once, so a held button acts again on the very next pass (the
// volume keeps moving).
#include "main_menu.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "audio.h"
#include "browser.h"
#include "buttons.h"
#include "menu_input.h"
#include "dispatch.h"
#include "help.h"
#include "keymap.h"
#include "mixer.h"
#include "png_io.h"
#include "process.h"
#include "settings.h"
#include "settings_menu.h"
#include "slots.h"
#include "text_files.h"
#include "ticks.h"
#include "to7.h"
#include "video.h"

int hh_menu_item = 10;   // "Load K7", first_item below
int hh_command_index = 0;

namespace {

// The items, in menu order.
enum item : int {
    item_screenshot, item_volume, item_rewind_k7, item_command, item_load_slot, item_save_slot, item_delete_slot,
    item_help, item_load_disk0, item_load_disk1, item_load_k7, item_load_state, item_keyboard, item_settings,
    item_soft_reset, item_back, item_exit, item_count
};
static_assert(item_count == hh_menu_items);

constexpr int first_item = item_load_k7;
// Messages and questions go on the blank line under "Load State", where
// they cover no value and read as no item's.
constexpr int message_x = 130;
constexpr int message_y = 155;
constexpr int label_x = 50;
constexpr int value_x = 160;
constexpr int slot_column_x = 140;
constexpr int thumbnail_x = 200;
constexpr int thumbnail_y = 40;
constexpr int screenshot_delay_frames = 10;

struct item_t {
    const char *label;
    int y;
};

// Labels carry their own trailing spaces so the colons line up.
constexpr item_t items[hh_menu_items] = {
    {"Save Screenshot :", 5}, {"Volume          :", 15}, {"Rewind K7       :", 25},
    {"Command         : ", 35}, {"Load Slot", 55},        {"Save Slot", 65},
    {"Delete Slot", 75},        {"Help", 95},             {"Load Disk 0", 115},
    {"Load Disk 1", 125},       {"Load K7", 135},         {"Load State", 145},
    {"Keyboard", 165},          {"Settings", 175},        {"Soft Reset", 195},
    {"Back to TO7-70", 205},    {"Exit", 225},
};

constexpr const char *command_names[hh_menu_commands] = {"RUN", "LOAD", "LOADM", "DIR"};
enum command : int { command_run = 0, command_load = 1, command_loadm = 2, command_dir = 3 };

// Standard commands by [command][form]: form 0 disk or BASIC 1.0, 1 cassette under BASIC 128.
constexpr const char *standard_commands[3][2] = {
    {"RUN\"\"\n", "RUN\"CASS:\"\n"},
    {"LOAD\"\",,R\n", "LOAD\"CASS:\",,R\n"},
    {"LOADM\"\",,R\n", "LOADM\"CASS:\",,R\n"},
};

// What an action leaves the input loop to do.
enum class next : int { stay, forget, leave };

struct state_t {
    // (game name, command) in file order; searched from the back, so the
    // entry added last is found first.
    std::vector<std::pair<std::string, std::string>> run_table;
};
state_t state;

uint16_t colour_info() { return hh_rgb(255, 255, 0); }
uint16_t colour_error() { return hh_rgb(255, 0, 0); }
uint16_t colour_normal() { return hh_rgb(0, 176, 176); }

// hh_slot_index comes from outside (hotkeys, tests); a value
// outside 0-4 is brought back to slot 0 before it indexes the slot table.
int current_slot() {
    int &slot = hh_slot_index;
    if (slot < 0 || slot >= hh_slot_count) slot = 0;
    return slot;
}
int current_command() {
    if (hh_command_index < 0 || hh_command_index >= hh_menu_commands) hh_command_index = command_run;
    return hh_command_index;
}
// Steps a value in 0..count-1 by delta (-1 or +1), wrapping at both ends.
int step_wrapped(int value, int delta, int count) { return (value + delta + count) % count; }

void menu_message(const char *text, uint16_t colour) {
    // Draws the whole menu again first, so the message lies over the state after the action, for
    // example a slot that has just become used.
    hh_draw_main_menu();
    hh_message(message_x, message_y, text, colour);
}

// The two resets: the notice stays on screen for the second after the reset.
next reset_machine(const char *notice, void (*reset)()) {
    hh_draw_main_menu();
    hh_print(message_x, message_y, notice, colour_error());
    hh_flip();
    reset();   // puts the tape back at its start too
    hh_delay_ms(1000);
    return next::leave;
}

next load_slot() {
    const int slot = current_slot();
    // An empty slot closes the menu just as a successful load does; only a failed load keeps it
    // open.
    if (!hh_slots[slot].used) {
        menu_message("Slot is empty !", colour_info());
        return next::leave;
    }
    if (hh_slot_load(slot) == 0) {
        menu_message("File loaded !", colour_info());
        return next::leave;
    }
    menu_message("Can't load file !", colour_error());
    return next::forget;
}

next save_slot() {
    if (hh_slot_save(current_slot()) == 0)
        menu_message("File saved !", colour_info());
    else
        menu_message("Can't save file !", colour_error());
    return next::stay;
}

// Asks "press B to confirm !" over the menu; true when the next button is B.
bool confirmed() {
    hh_draw_main_menu();
    hh_print(message_x, message_y, "press B to confirm !", colour_error());
    hh_flip();
    return (hh_wait_answer() & hh_btn_b) != 0;
}

next delete_slot() {
    const int slot = current_slot();
    if (!hh_slots[slot].used)
        menu_message("Slot is empty !", colour_info());
    else if (!confirmed())
        return next::stay;
    else if (hh_slot_delete(slot) == 0)
        menu_message("File deleted !", colour_info());
    else
        menu_message("Can't delete file !", colour_error());
    return next::stay;
}

next run_command() {
    const std::string text = hh_command_text(current_command());
    // "DIR" outside disk mode 1 has no text: nothing is queued, yet the menu still closes. Queued
    // text is typed only after the menu has returned.
    if (!text.empty()) hh_auto_type(text.c_str());
    return next::leave;
}

// Only a loaded file closes the menu. A failure and a browser left without a choice both return to
// it.
next load_file(int kind, int drive) { return hh_menu_load(kind, drive) == 1 ? next::leave : next::forget; }

// The action of an item: delta -1 for d-pad left, +1 for right, 0 for B or A.
next item_action(int item, int delta) {
    switch (item) {
    case item_screenshot:
        hh_screenshot_countdown = screenshot_delay_frames;
        return next::leave;
    case item_volume:
        if (delta < 0) hh_volume_down();
        if (delta > 0) hh_volume_up();
        return next::stay;
    case item_rewind_k7:
        to7_rewind_k7();
        menu_message("K7 rewinded !", colour_info());
        return next::forget;
    case item_command:
        if (delta == 0) return run_command();
        hh_command_index = step_wrapped(current_command(), delta, hh_menu_commands);
        return next::stay;
    case item_load_slot:
    case item_save_slot:
    case item_delete_slot:
        if (delta != 0) {
            hh_slot_index = step_wrapped(current_slot(), delta, hh_slot_count);
            return next::stay;
        }
        return item == item_load_slot ? load_slot() : item == item_save_slot ? save_slot() : delete_slot();
    case item_help:
        hh_help();
        return next::forget;
    case item_load_disk0: return load_file(hh_kind_sap, 0);
    case item_load_disk1: return load_file(hh_kind_sap, 1);
    case item_load_k7: return load_file(hh_kind_k7, 0);
    case item_load_state: return load_file(hh_kind_stz, 0);
    case item_keyboard:
        hh_keymap_menu();
        return next::forget;
    case item_settings:
        hh_settings_menu();
        return next::forget;
    case item_soft_reset: return reset_machine("Soft Reset TO7-70 !", to7_soft_reset);
    case item_back: return next::leave;
    case item_exit:
        hh_confirm_exit();
        return next::stay;
    default: return next::stay;
    }
}

void black_screens() {
    // Filling and flipping twice blackens both display buffers, so no menu picture comes back with
    // a later flip.
    for (int buffer = 0; buffer < 2; ++buffer) {
        hh_fill_screen(hh_rgb(0, 0, 0));
        hh_flip();
    }
}

void draw_value(int y, const char *format, int value, int width, uint16_t colour) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    hh_pad_text(text, width);
    hh_print(value_x, y, text, colour);
}

}  // namespace

void hh_draw_main_menu() {
    hh_draw_menu_background();
    const uint16_t white = hh_rgb(255, 255, 255);
    for (int j = 0; j < hh_menu_items; ++j) {
        const uint16_t colour = j == hh_menu_item ? white
                                : j == item_exit  ? colour_error()
                                : j == item_help  ? hh_rgb(0, 255, 0)
                                                  : colour_normal();
        const int y = items[j].y;
        if (j == item_command) {
            char line[64];
            std::snprintf(line, sizeof line, "%s%s", items[j].label, command_names[current_command()]);
            hh_pad_text(line, 25);
            hh_print(label_x, y, line, colour);
            continue;
        }
        hh_print(label_x, y, items[j].label, colour);
        if (j == item_screenshot) draw_value(y, "%d", hh_next_screenshot_number(), 5, colour);   // up to 99999
        if (j == item_volume) draw_value(y, "%d", hh_volume_get(), 4, colour);
        if (j == item_rewind_k7) draw_value(y, "%d", to7_k7_counter(), 6, colour);
    }

    const int current = current_slot();
    for (int k = 0; k < hh_slot_count; ++k) {
        char text[40];
        // Numbered, so that the lower slots do not read as notes on the
        // "Help" line and the blank line beside them.
        std::snprintf(text, sizeof text, "%d %s", k, hh_slots[k].used ? "- used" : "- empty");
        hh_pad_text(text, 32);
        hh_print(slot_column_x, 55 + 10 * k, text, k == current ? hh_rgb(255, 0, 128) : colour_normal());
    }
    const hh_slot_t &slot = hh_slots[current];
    hh_blit(thumbnail_x, thumbnail_y,
            slot.has_thumbnail && slot.thumbnail ? slot.thumbnail : hh_default_thumbnail());
    hh_draw_game_title();
}

int hh_main_menu() {
    hh_audio_pause();
    if (hh_menu_item < 0 || hh_menu_item >= hh_menu_items) hh_menu_item = first_item;
    // Shown at once, also while the buttons that opened it (SELECT, or L + Y
    // and SELECT) are still held: the menu waits for them to be let go.
    hh_draw_main_menu();
    hh_flip();
    hh_wait_release();
    hh_menu_input input;
    for (;;) {
        hh_draw_main_menu();
        hh_flip();
        const uint32_t w = input.wait();
        next outcome = next::stay;
        if (w & hh_btn_rtrigger) {
            outcome = reset_machine("Cold Reset TO7-70 !", to7_cold_reset);
        } else {
            if (w == hh_btn_left)
                outcome = item_action(hh_menu_item, -1);
            else if (w == hh_btn_right)
                outcome = item_action(hh_menu_item, +1);
            else if (w == hh_btn_b || w == hh_btn_a)
                outcome = item_action(hh_menu_item, 0);
            else if (w & hh_btn_up)
                hh_menu_item = step_wrapped(hh_menu_item, -1, hh_menu_items);
            else if (w & hh_btn_down)
                hh_menu_item = step_wrapped(hh_menu_item, +1, hh_menu_items);
            else if (w & (hh_btn_y | hh_btn_select))
                outcome = next::leave;
        }
        if (outcome == next::leave) break;
        if (outcome == next::forget) input.forget();
    }
    hh_wait_release();
    black_screens();
    hh_audio_resume();
    return 1;
}

int hh_confirm_exit() {
    if (confirmed()) {
        black_screens();
        hh_quit(0);
    }
    return 0;
}

int hh_menu_load(int kind, int drive) {
    const int result = hh_browse_and_load(kind, drive);
    if (result == 1) {
        menu_message("File loaded !", colour_info());
        return 1;
    }
    // A result other than 1 or -1 shows no message. The caller gets 0 for it and for a failed load
    // alike.
    if (result == -1) menu_message("Can't load file !", colour_error());
    return 0;
}

std::string hh_command_text(int command) {
    if (command < 0 || command >= hh_menu_commands) return {};
    // Handled before the game lookup, so a game's own command does not replace "DIR". It also
    // keeps the index 3 away from standard_commands, which has three rows.
    if (command == command_dir) return hh_settings.hh_disk_mode == 1 ? "DIR\n" : "";
    // A game's entry in the table stands in for "RUN", "LOAD" and "LOADM" alike.
    if (const char *text = hh_find_run_command(hh_settings.hh_game_name)) return text;
    // The cassette form needs both conditions. With BASIC 128 and disk mode 0, command 1 gives
    // LOAD"CASS:",,R; with disk mode 1 it gives LOAD"",,R.
    const int cassette_basic128 = hh_settings.hh_disk_mode != 1 && hh_settings.hh_basic128 == 1;
    return standard_commands[command][cassette_basic128];
}

int hh_load_run_table() {
    // Cleared before the read, so a reload does not add to old entries and a missing file leaves
    // the table empty.
    state.run_table.clear();
    const bool read = hh_read_text_file("./run.txt", [](const char *name, const char *command) {
        state.run_table.emplace_back(name, command);
    });
    return read ? 0 : 1;
}

const char *hh_find_run_command(const char *game) {
    // The returned pointer leads into the table's own string, so it must not be kept across a
    // reload or a reset; hh_command_text copies it at once.
    if (!game) return nullptr;
    for (auto entry = state.run_table.rbegin(); entry != state.run_table.rend(); ++entry)
        if (strcasecmp(entry->first.c_str(), game) == 0) return entry->second.c_str();
    return nullptr;
}

void hh_main_menu_reset() {
    hh_menu_item = first_item;
    hh_command_index = command_run;
    state = state_t{};
}
