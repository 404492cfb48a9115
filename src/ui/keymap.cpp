// The key-mapping menu and ".kbd" files.
//
// The three live tables (normal, left, right) belong to the dispatcher; this
// module reads and writes them as one run of 51 slots, slot 17 x layer +
// button index, the order of hh_kbd_names and of a written file.
#include "keymap.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "browser.h"
#include "buttons.h"
#include "menu_input.h"
#include "dispatch.h"
#include "settings.h"
#include "slots.h"
#include "text_files.h"
#include "to7.h"
#include "video.h"
#include "vkbd.h"

// The position of a name is its meaning: "L_A" is entry 22, so 17 x 1 + 5, the left layer's A.
// Moving an entry would make existing files load into other buttons.
const char hh_kbd_names[hh_kbd_lines][20] = {
    "UP", "RIGHT", "DOWN", "LEFT", "X", "A", "B", "Y", "SELECT", "START", "LTRIGGER", "RTRIGGER",
    "JOY_FIRE", "JOY_UP", "JOY_RIGHT", "JOY_DOWN", "JOY_LEFT",
    "L_UP", "L_RIGHT", "L_DOWN", "L_LEFT", "L_X", "L_A", "L_B", "L_Y", "L_SELECT", "L_START", "L_LTRIGGER",
    "L_RTRIGGER", "L_JOY_FIRE", "L_JOY_UP", "L_JOY_RIGHT", "L_JOY_DOWN", "L_JOY_LEFT",
    "R_UP", "R_RIGHT", "R_DOWN", "R_LEFT", "R_X", "R_A", "R_B", "R_Y", "R_SELECT", "R_START", "R_LTRIGGER",
    "R_RTRIGGER", "R_JOY_FIRE", "R_JOY_UP", "R_JOY_RIGHT", "R_JOY_DOWN", "R_JOY_LEFT",
};

namespace {

constexpr int layers = 3;   // normal, left, right
static_assert(hh_kbd_lines == layers * hh_button_slots);
// format_value() indexes to7_key_names with values up to hh_key_last, so the name table has to
// reach that far.
static_assert(hh_key_last < TO7_KEY_NAME_COUNT);

using tables_t = int32_t[layers][hh_button_slots];

// The order here fixes the layer numbers: 0 normal, 1 left, 2 right. There is no range check, so
// the caller must pass 0-2; default_table() must keep the same order.
int32_t *live_table(int layer) {
    int32_t *const tables[layers] = {hh_map_normal, hh_map_left, hh_map_right};
    return tables[layer];
}
const int32_t *default_table(int layer) {
    const int32_t *const tables[layers] = {hh_map_default_normal, hh_map_default_left, hh_map_default_right};
    return tables[layer];
}

void copy_from_live(tables_t &tables) {
    for (int layer = 0; layer < layers; ++layer)
        std::copy_n(live_table(layer), hh_button_slots, tables[layer]);
}
void copy_to_live(const tables_t &tables) {
    for (int layer = 0; layer < layers; ++layer)
        std::copy_n(tables[layer], hh_button_slots, live_table(layer));
}

// ---- The menu -------------------------------------------------------------

enum menu_item : int {
    // These numbers index item_labels and item_button and set the drawing order, so a new item has
    // to go into all three places. The button items must stay one unbroken run, as
    // is_button_item() tests only its two ends.
    item_skin = 0,
    item_layer = 1,
    item_first_button = 2,
    item_last_button = 16,
    item_load = 17,
    item_save = 18,
    item_hotkeys = 19,
    item_reset = 20,
    item_back = 21,
    item_count = 22,
};

constexpr const char *item_labels[item_count] = {
    "Skin     :", "Mapping  :", "Up       :", "Down     :", "Left     :", "Right    :",
    "B        :", "Y        :", "X        :", "A        :", "LTrigger :", "RTrigger :",
    "JoyFire  :", "JoyUp    :", "JoyDown  :", "JoyLeft  :", "JoyRight :", "Load Keyboard",
    "Save Keyboard", "Set Hotkeys", "Reset Keyboard", "Back to Menu",
};

// The button index each button item edits (items 2-16).
constexpr int item_button[item_count] = {
    -1, -1, 0, 2, 3, 1, 6, 7, 4, 5, 10, 11, 12, 13, 15, 16, 14, -1, -1, -1, -1, -1,
};

constexpr int value_x = 120;
constexpr int message_x = 220, message_y = 80;

// Lives on between openings, so the menu reopens on the item and layer last used; hh_keymap_menu()
// refreshes the working copy and clears vkbd_input.
struct keymap_state {
    int item = item_load;
    int layer = hh_key_unassigned;   // the edited layer: -1 standard, -2 left, -3 right
    // Edits stay here until Back, SELECT or Save copies them to the live tables. Load, Set Hotkeys
    // and Reset work the other way: they change the live tables and then overwrite this copy,
    // dropping pending edits.
    tables_t work{};                 // the working copy while the menu runs
    bool vkbd_input = false;
};
keymap_state menu;

bool is_button_item(int item) { return item >= item_first_button && item <= item_last_button; }

// Row of the working copy for a layer value -1/-2/-3.
int layer_row(int layer) { return std::clamp(-layer - 1, 0, layers - 1); }

// Valid for button items only: the others have button index -1, which would point outside the row.
// Example: layer -2 gives row 1 and item 9 gives button 5, so the left layer's A is work[1][5].
int32_t &edited_value(int item) { return menu.work[layer_row(menu.layer)][item_button[item]]; }

// standard -> left -> right -> standard, or the other way round.
int next_layer(int layer, bool towards_left) {
    switch (layer) {
        case hh_key_unassigned: return towards_left ? hh_key_layer_left : hh_key_layer_right;
        case hh_key_layer_left: return towards_left ? hh_key_layer_right : hh_key_unassigned;
        default: return towards_left ? hh_key_unassigned : hh_key_layer_left;
    }
}

// A button that switches layers in the normal layer shows the same switch in
// the other two.
void propagate() {
    // Row 0 decides: a switch there overwrites whatever the same button holds in the left and
    // right rows. It has to run before the copy goes live and after a layer change, so that the
    // rows shown agree.
    for (int button = 0; button < hh_button_slots; ++button) {
        const int32_t value = menu.work[0][button];
        if (value == hh_key_layer_left || value == hh_key_layer_right)
            menu.work[1][button] = menu.work[2][button] = value;
    }
}

void format_value(char (&text)[32], int32_t value) {
    // The range test guards the name lookup, because a ".kbd" file may hold any number; one
    // without a name is shown as a bare "KEY" number.
    if (value >= 0 && value <= hh_key_last)
        std::snprintf(text, sizeof text, "%-12s", to7_key_names[value].name);
    else if (value == hh_key_unassigned)
        std::snprintf(text, sizeof text, "%-12s", "UNASSIGNED");
    else if (value == hh_key_layer_left)
        std::snprintf(text, sizeof text, "%-12s", "L MAPPING");
    else if (value == hh_key_layer_right)
        std::snprintf(text, sizeof text, "%-12s", "R MAPPING");
    else
        std::snprintf(text, sizeof text, "KEY %-8d", static_cast<int>(value));
}

void draw_menu() {
    // Repaints everything from the background up and does not flip; the menu loop does that at its
    // next turn.
    hh_draw_help_background();
    const uint16_t selected = hh_rgb(255, 255, 255), green = hh_rgb(0, 255, 0), other = hh_rgb(0, 176, 176);
    int title_from_x = value_x;   // the title shares the first line with the skin's name
    for (int item = 0; item < item_count; ++item) {
        // Rows are 10 pixels apart, with a 10 pixel gap before the action items: item 16 is at y
        // 165, item 17 at 185.
        const int y = 5 + 10 * item + (item >= item_load ? 10 : 0);
        const uint16_t colour = item == menu.item ? selected : item == item_layer ? green : other;
        hh_print(50, y, item_labels[item], colour);
        char text[32];
        if (item == item_skin) {
            const char *name = hh_vkbd_skin_name(hh_vkbd_skin_index());
            // Only the part of the name before the first "/" is shown, cut to 29 characters so
            // that it fits text with its terminator.
            const int length = std::min(static_cast<int>(std::strcspn(name, "/")), 29);
            std::snprintf(text, sizeof text, "%.*s", length, name);
            // Counts 6 pixels a character plus a gap of 2: a 10 character name moves the title to
            // 120 + 60 + 2 = 182.
            title_from_x = value_x + 6 * length + 2;
        } else if (item == item_layer) {
            const char *name = menu.layer == hh_key_layer_left    ? "left"
                               : menu.layer == hh_key_layer_right ? "right"
                                                                  : "standard";
            std::snprintf(text, sizeof text, "%-20s", name);
        } else if (is_button_item(item)) {
            format_value(text, edited_value(item));
        } else {
            continue;
        }
        hh_print(value_x, y, text, colour);
    }
    hh_draw_game_title(title_from_x);
    if (menu.vkbd_input) {
        hh_vkbd_place(-10, -50);
        hh_vkbd_draw();
    }
}

void show_message(const char *text, bool error) {
    // Redraws first, so the message lies over the menu as the working copy stands at that moment;
    // a caller that wants new values behind it must copy them in beforehand.
    draw_menu();
    hh_message(message_x, message_y, text, error ? hh_rgb(255, 0, 0) : hh_rgb(255, 255, 0));
}

void step_skin(int d) {
    const int last = hh_vkbd_skin_last();
    if (last < 0) return;   // no skin listed yet
    // The current index may lie outside the list, so it is clamped before stepping. The step
    // wraps: with last = 4, forward from 4 gives 0 and back from 0 gives 4. A d of 0 steps back.
    const int index = std::clamp(hh_vkbd_skin_index(), 0, last);
    hh_vkbd_set_skin_index(d > 0 ? (index >= last ? 0 : index + 1) : (index <= 0 ? last : index - 1));
    if (!hh_vkbd_reload_skin()) show_message("Can't load file !", true);
}

enum class outcome { stay, leave };

// The working copy becomes the live mapping.
outcome back_to_menu() {
    // Must come before the copy, or the left and right live tables would miss a layer switch just
    // set in the normal layer.
    propagate();
    copy_to_live(menu.work);
    hh_wait_release();
    return outcome::leave;
}

// Applies d (-1, +1 or 0) to the selected item; the action items run
// whatever d is.
outcome step_item(int d, hh_menu_input &input) {
    const int item = menu.item;
    if (item == item_skin) {
        step_skin(d);
    } else if (item == item_layer) {
        menu.layer = next_layer(menu.layer, d > 0);
        propagate();
    } else if (is_button_item(item)) {
        // Computed wide: a value from a file may sit anywhere in int32_t.
        const int64_t value = static_cast<int64_t>(edited_value(item)) + d;
        // Wraps within -3 to 92: 92 + 1 gives -3, and -3 - 1 gives 92. A value from outside is
        // pulled in even when d is 0: 500 becomes -3.
        edited_value(item) = value < hh_key_layer_right ? hh_key_last
                             : value > hh_key_last      ? hh_key_layer_right
                                                        : static_cast<int32_t>(value);
    } else if (item == item_load) {
        const int result = hh_browse_and_load(hh_kind_kbd, 0);
        // Done whatever the result, so edits not yet applied are lost even if nothing was loaded.
        copy_from_live(menu.work);
        menu.layer = hh_key_unassigned;
        if (result == 1) show_message("File loaded !", false);
        else if (result == -1) show_message("Can't load file !", true);
        input.forget();
    } else if (item == item_save) {
        // hh_kbd_save() writes the live tables, so the working copy has to go live first. The
        // edits therefore stay in force even if writing fails or the menu is then left with Y.
        propagate();
        copy_to_live(menu.work);
        if (hh_kbd_save_game() == 0) show_message("File saved !", false);
        else show_message("Can't save file !", true);
    } else if (item == item_hotkeys) {
        hh_map_default_hotkeys();
        show_message("Set Hotkeys !", true);
        copy_from_live(menu.work);
    } else if (item == item_reset) {
        hh_map_reset();
        show_message("Reset Keyboard !", true);
        copy_from_live(menu.work);
    } else if (item == item_back) {
        return back_to_menu();
    }
    return outcome::stay;
}

// One word while the virtual keyboard takes the input.
void vkbd_word(uint32_t word) {
    // 0 means nothing typed, and 1 or 2 closes the keyboard. Anything else is a character: 'A'
    // sets the selected button to key 40. A character without a key leaves the mapping as it was,
    // and the keyboard stays open.
    const signed char result = hh_vkbd_input(word);
    if (result == 1 || result == 2) {
        hh_wait_release();
        menu.vkbd_input = false;
    } else if (result != 0) {
        const int key = hh_ascii_to_key(result);
        if (key != -1 && is_button_item(menu.item)) edited_value(menu.item) = key;
    }
}

outcome menu_word(uint32_t word, hh_menu_input &input) {
    // The order of tests is the priority when several buttons are down. LEFT, RIGHT, A and B are
    // compared with the whole word, so they act only when pressed alone.
    if (word & hh_btn_ltrigger) {
        menu.layer = next_layer(menu.layer, false);
        propagate();
        hh_wait_release();
    } else if (word & hh_btn_rtrigger) {
        menu.layer = next_layer(menu.layer, true);
        propagate();
        hh_wait_release();
    } else if (word == hh_btn_left) {
        return step_item(-1, input);
    } else if (word == hh_btn_right) {
        return step_item(+1, input);
    } else if (word == hh_btn_a || word == hh_btn_b) {
        return step_item(0, input);
    } else if (word & hh_btn_up) {
        menu.item = menu.item == 0 ? item_count - 1 : menu.item - 1;
    } else if (word & hh_btn_down) {
        menu.item = menu.item == item_count - 1 ? 0 : menu.item + 1;
    } else if (word & hh_btn_y) {
        // Leaves without copying the working copy, so edits made since it last matched the live
        // tables are dropped.
        hh_wait_release();
        return outcome::leave;
    } else if (word & hh_btn_select) {
        return back_to_menu();
    } else if (word & hh_btn_start) {
        // A typed key needs a button to go to, so from any other item the selection jumps to "Up".
        if (!is_button_item(menu.item)) menu.item = item_first_button;
        menu.vkbd_input = true;
        hh_vkbd_opened();
    }
    return outcome::stay;
}

}  // namespace

// ---- ".kbd" files ---------------------------------------------------------

int hh_kbd_load(const char *path) {
    tables_t tables;
    // Starting from the defaults gives a button the file doesn't name its default value, not the
    // one from the mapping before.
    for (int layer = 0; layer < layers; ++layer) std::copy_n(default_table(layer), hh_button_slots, tables[layer]);
    const bool read = hh_read_text_file(path, [&tables](const char *key, const char *value) {
        for (int slot = 0; slot < hh_kbd_lines; ++slot)
            if (strcasecmp(key, hh_kbd_names[slot]) == 0) {
                // Slot 22 ("L_A") splits into layer 22 / 17 = 1 and button 22 % 17 = 5. A repeated
                // name takes its last value, and unknown names are skipped. The number is stored
                // without a range check.
                tables[slot / hh_button_slots][slot % hh_button_slots] = hh_parse_int(value);
                return;
            }
    });
    // The live tables change only after a successful read; a failed one leaves the mapping in use.
    if (read) copy_to_live(tables);
    // Cleared either way: the button that turned a layer on may no longer be a layer switch.
    hh_layer_left = hh_layer_right = 0;
    return read ? 0 : 1;
}

int hh_kbd_save(const char *path) {
    hh_text_lines text;
    for (int slot = 0; slot < hh_kbd_lines; ++slot)
        text.add(hh_kbd_names[slot], static_cast<int>(live_table(slot / hh_button_slots)[slot % hh_button_slots]));
    return text.write(path) ? 0 : 1;
}

namespace {
bool game_kbd_path(char (&path)[hh_path_max]) {
    return hh_game_file_path(path, "kbd");
}
}  // namespace

int hh_kbd_load_game() {
    char path[hh_path_max];
    if (game_kbd_path(path) && hh_is_regular_file(path)) return hh_kbd_load(path);
    // Without a file the live tables stay as they are, which is why first_run_frame() puts the
    // defaults in before calling this. The result 1 is the same as for a failed read.
    hh_layer_left = hh_layer_right = 0;
    return 1;
}

int hh_kbd_save_game() {
    char path[hh_path_max];
    if (!game_kbd_path(path)) return 1;
    return hh_kbd_save(path);
}

void hh_map_reset() {
    for (int layer = 0; layer < layers; ++layer) std::copy_n(default_table(layer), hh_button_slots, live_table(layer));
}

void hh_map_default_hotkeys() {
    for (int layer = 0; layer < layers; ++layer)
        for (int button = 0; button < hh_button_slots; ++button) {
            const int32_t value = default_table(layer)[button];
            // Only slots whose default is a hotkey are written: the left layer's A goes back to
            // 82, while its UP, default 76, keeps the user's choice.
            if (value >= hh_key_first_hotkey && value <= hh_key_last) live_table(layer)[button] = value;
        }
}

int hh_ascii_to_key(int character) {
    // The table holds signed characters, so 255 and -1 must become the same value to find the
    // first cursor entry, key 73. Lower-case letters have no entry and give -1.
    const auto c = static_cast<signed char>(character);
    for (const hh_ascii_key_t &entry : hh_ascii_keys)
        if (entry.used && entry.character == c) return entry.key;
    return -1;
}

// ---- The menu -------------------------------------------------------------

void hh_keymap_menu() {
    // Keeps the press that opened the menu from being taken as its first input.
    hh_wait_release();
    copy_from_live(menu.work);
    draw_menu();
    menu.vkbd_input = false;

    hh_menu_input input;
    for (;;) {
        // Shows what the previous turn drew, so a picture has to be drawn before the loop starts
        // as well as at the end of each turn.
        hh_flip();
        const uint32_t word = input.poll();

        if (menu.vkbd_input) {
            vkbd_word(word);
        } else if (menu_word(word, input) == outcome::leave) {
            return;
        }
        draw_menu();
    }
}

void hh_keymap_menu_reset() { menu = keymap_state{}; }
