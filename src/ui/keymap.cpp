#include "keymap.h"
// Not built yet.
const char hh_kbd_names[hh_kbd_lines][20] = {};
int hh_kbd_load(const char *) { return 1; }
int hh_kbd_save(const char *) { return 1; }
int hh_kbd_load_game() { return 1; }
int hh_kbd_save_game() { return 1; }
void hh_map_reset() {}
void hh_map_default_hotkeys() {}
int hh_ascii_to_key(int) { return -1; }
void hh_keymap_menu() {}
void hh_keymap_menu_reset() {}
