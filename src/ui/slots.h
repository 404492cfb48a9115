// The game name and the five save slots of the current game.
//
// The game name (hh_settings.hh_game_name, "default" until a medium is
// loaded) names the slot files "<home>/save/sav_<game>_<k>.stz" and ".png",
// the game's ".kbd" and ".set" files and its auto-run entry. The slot table
// is hh_settings.hh_slots (thumbnail surfaces made by hh_init_video) with
// hh_settings.hh_slot_index the current slot. Main thread only.
#pragma once

// Sets the game name from a path (normally cut at its last "."): the part
// after the last "/", a slot file's name "sav_<game>_<digit>" turned back
// into <game>, "default" when empty; then rescans the five slots.
void hh_set_game_name(const char *path);
void hh_reset_game_name();    // "default"
void hh_rescan_slots();       // used / has_thumbnail of the five slots from their files

// Slot operations: 0 on success, non-zero otherwise (1 for a slot number
// outside 0-4 or a path that does not fit).
int hh_slot_load(int slot);
int hh_slot_save(int slot);
int hh_slot_delete(int slot);
int hh_quick_load();          // the current slot if used, else -1
int hh_quick_save();

// The path of a slot file, extension "stz" or "png"; false when it does not fit.
bool hh_slot_path(char *path, int size, int slot, const char *extension);
