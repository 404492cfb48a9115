// The key-mapping menu and ".kbd" files: the three mapping layers as 51
// lines "NAME=value" ("UP".."JOY_LEFT", then "L_" and "R_" names), one file
// per game in "<home>/kbd/<game>.kbd"; "Set Hotkeys" and "Reset Keyboard";
// the menu edits a working copy and also picks the virtual keyboard skin.
// Main thread only.
#pragma once

constexpr int hh_kbd_lines = 51;

extern const char hh_kbd_names[hh_kbd_lines][20];

// Reads a ".kbd" file over a copy of the defaults into the live tables;
// clears both layer flags either way. 0 read, 1 not opened.
int hh_kbd_load(const char *path);
// Writes the live tables; 0 written, 1 failed (an older file stays as it was).
int hh_kbd_save(const char *path);
int hh_kbd_load_game();     // the current game's file, if it exists
int hh_kbd_save_game();
void hh_map_reset();
void hh_map_default_hotkeys();
int hh_ascii_to_key(int character);   // key index, or -1
void hh_keymap_menu();

void hh_keymap_menu_reset();   // selected item, edited layer back to start (tests)
