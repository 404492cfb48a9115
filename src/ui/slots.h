// The game name and the five save slots of the current game.
//
// The game name (hh_settings.hh_game_name, "default" until a medium is
// loaded) names the slot files "<home>/save/sav_<game>_<k>.stz" and ".png",
// the game's ".kbd" and ".set" files and its auto-run entry. The slot table
// is hh_slots, with hh_slot_index the current slot. Main thread only.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings.h"

struct SDL_Surface;
struct SDL_PixelFormat;

constexpr int hh_slot_count = 5;

// One save slot of the current game.
struct hh_slot_t {
    SDL_Surface *thumbnail;   // 160x100 in the screen's format, kept for the run
    uint8_t used;             // the slot's ".stz" file exists
    uint8_t has_thumbnail;    // thumbnail holds the slot's picture
};
extern hh_slot_t hh_slots[hh_slot_count];
extern int hh_slot_index;   // current slot, 0..4

// The five thumbnail surfaces in the screen's format, once the screen
// exists; slots that have one keep it.
void hh_make_slot_thumbnails(const SDL_PixelFormat *format);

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

// The game name as it goes into a file name that leaves `room` bytes for
// it: the name itself when it fits; else its start, cut at a character
// boundary, then "~" and eight hex digits of a hash of the whole name, so
// that long names beginning alike keep files of their own. The system
// refuses file names past NAME_MAX bytes, and each save first writes the
// name with ".tmp" added.
std::string hh_game_file_stem(size_t room);
// The room left for the game in a file name of `other` bytes besides it
// (and the ".tmp" of the save).
constexpr size_t hh_game_stem_room(size_t other) {
    constexpr size_t name_max = NAME_MAX, temporary = 4;
    return other + temporary < name_max ? name_max - other - temporary : 0;
}

// "<home>/<kind>/<game>.<kind>" for the game's ".kbd" and ".set" files, the
// game cut as hh_game_file_stem does; false when it does not fit.
bool hh_game_file_path(char (&path)[hh_path_max], const char *kind);

// The path of a slot file, extension "stz" or "png" (the game part cut as
// hh_game_file_stem does); false when it does not fit.
bool hh_slot_path(char *path, int size, int slot, const char *extension);
