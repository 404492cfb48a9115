#include "slots.h"

#include <SDL.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "png_io.h"
#include "settings.h"
#include "text_files.h"
#include "to7.h"
#include "video.h"

hh_slot_t hh_slots[hh_slot_count];
int hh_slot_index;

namespace {

bool valid_slot(int slot) { return slot >= 0 && slot < hh_slot_count; }

// The game name a file name stands for: a slot file "sav_<game>_<digit>"
// (digit 0-5, any letter case of "sav_") names <game>, anything else itself.
void game_name_of(const char *base, char (&name)[hh_path_size]) {
    if (strncasecmp(base, "sav_", 4) == 0) {
        const char *rest = base + 4;
        // Searching from the end lets the game name hold underscores itself: "sav_a_b_2" gives
        // "a_b".
        const char *last = std::strrchr(rest, '_');
        if (last && last[1] >= '0' && last[1] <= '5') {
            const size_t length = static_cast<size_t>(last - rest);
            if (length < sizeof name) {
                std::memcpy(name, rest, length);
                name[length] = '\0';
                return;
            }
        }
    }
    std::snprintf(name, sizeof name, "%s", base);
}

}  // namespace

std::string hh_game_file_stem(size_t room) {
    const char *name = hh_settings.hh_game_name;
    const size_t length = strnlen(name, sizeof hh_settings.hh_game_name);
    if (length <= room) return std::string(name, length);
    constexpr size_t mark = 9;   // "~" and eight hex digits
    // An empty result makes hh_slot_path fail.
    if (room <= mark) return {};
    // FNV-1a over the whole name.
    uint32_t hash = 2166136261u;
    // The cast keeps bytes above 0x7F from being sign-extended where char is signed, which would
    // change the hash and with it the file name.
    for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<uint8_t>(name[i])) * 16777619u;
    // room is at least 10 here, so cut starts at 1 or more. A room of 241 keeps up to 232 bytes of
    // the name and fills the other 9 with the mark.
    size_t cut = room - mark;
    while (cut > 0 && (static_cast<uint8_t>(name[cut]) & 0xC0) == 0x80) --cut;   // not inside a UTF-8 sequence
    char tail[mark + 1];
    std::snprintf(tail, sizeof tail, "~%08x", static_cast<unsigned>(hash));
    return std::string(name, cut) + tail;
}

bool hh_game_file_path(char (&path)[hh_path_max], const char *kind) {
    // The extra byte is the dot: ".set" takes 4 bytes, so with a NAME_MAX of 255 the game gets 255
    // - 4 - 4 = 247.
    const std::string stem = hh_game_file_stem(hh_game_stem_room(std::strlen(kind) + 1));
    return hh_format_path(path, "%s/%s/%s.%s", hh_settings.hh_home_dir, kind, stem.c_str(), kind);
}

bool hh_slot_path(char *path, int size, int slot, const char *extension) {
    if (!path || size <= 0) return false;
    path[0] = '\0';
    if (!valid_slot(slot) || !extension) return false;
    // "sav_<game>_<k>.<extension>"
    const std::string game = hh_game_file_stem(hh_game_stem_room(std::strlen("sav__0.") + std::strlen(extension)));
    char formatted[hh_path_max];
    if (game.empty() ||
        !hh_format_path(formatted, "%s/save/sav_%s_%d.%s", hh_settings.hh_home_dir, game.c_str(), slot, extension))
        return false;
    const size_t length = std::strlen(formatted);
    // A path that does not fit is refused, never cut, and the caller's buffer stays the empty
    // string set above.
    if (length >= static_cast<size_t>(size)) return false;
    std::memcpy(path, formatted, length + 1);
    return true;
}

void hh_set_game_name(const char *path) {
    if (!path) path = "";
    const char *slash = std::strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    // Built apart: path may be the game name itself. The size of the
    // game name's own field.
    char name[hh_path_size];
    game_name_of(base, name);
    std::snprintf(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name, "%s", name[0] ? name : "default");
    // A tape the game records with none attached is named after it ("tape" by default).
    const bool unnamed = std::strcmp(hh_settings.hh_game_name, "default") == 0;
    to7_k7_set_new_tape_name(unnamed ? "" : hh_game_file_stem(hh_game_stem_room(std::strlen("_999.k7"))).c_str());
    hh_rescan_slots();
}

void hh_reset_game_name() { hh_set_game_name(""); }

void hh_rescan_slots() {
    for (int k = 0; k < hh_slot_count; ++k) {
        hh_slot_t &slot = hh_slots[k];
        // Cleared first, so a slot skipped below does not keep the flags of the previous game.
        slot.used = 0;
        slot.has_thumbnail = 0;
        char path[hh_path_max];
        if (!hh_slot_path(path, sizeof path, k, "stz") || !hh_is_regular_file(path)) continue;
        slot.used = 1;
        // Only a regular file: opening a named pipe for reading would block.
        if (slot.thumbnail && hh_slot_path(path, sizeof path, k, "png") && hh_is_regular_file(path) &&
            hh_read_thumbnail(slot.thumbnail, path))
            slot.has_thumbnail = 1;
    }
}

int hh_slot_load(int slot) {
    char path[hh_path_max];
    if (!hh_slot_path(path, sizeof path, slot, "stz")) return 1;
    return to7_load_state(path) ? 0 : 1;
}

int hh_slot_save(int slot) {
    char path[hh_path_max];
    if (!hh_slot_path(path, sizeof path, slot, "stz")) return 1;
    if (!to7_save_state(path)) return 1;
    // The state counts as saved, but the table marks only regular files as used, as
    // hh_rescan_slots does.
    if (!hh_is_regular_file(path)) return 0;
    hh_slot_t &record = hh_slots[slot];
    record.used = 1;
    record.has_thumbnail = 0;
    // The same length as the ".stz" path, so it fits as well.
    if (!hh_slot_path(path, sizeof path, slot, "png")) return 0;
    if (hh_save_thumbnail(record.thumbnail, path))
        record.has_thumbnail = 1;
    else
        std::remove(path);   // the picture of the replaced state would come back at the next scan
    return 0;
}

int hh_slot_delete(int slot) {
    char path[hh_path_max];
    if (!hh_slot_path(path, sizeof path, slot, "stz")) return 1;
    // The state goes first: if it cannot be removed, the record and the picture stay as they were.
    if (const int removed = std::remove(path); removed != 0) return removed;
    hh_slot_t &record = hh_slots[slot];
    record.used = 0;
    record.has_thumbnail = 0;
    struct stat st;
    if (hh_slot_path(path, sizeof path, slot, "png") && stat(path, &st) == 0) std::remove(path);
    return 0;
}

int hh_quick_load() {
    const int slot = hh_slot_index;
    // The range test must precede the table access. The used flag dates from the last scan, save
    // or delete, not from a new look at the disk.
    if (!valid_slot(slot) || !hh_slots[slot].used) return -1;
    return hh_slot_load(slot);
}

int hh_quick_save() { return hh_slot_save(hh_slot_index); }

// SDL_CreateRGBSurface returns null on failure; such a slot is tried again on the next call.
void hh_make_slot_thumbnails(const SDL_PixelFormat *f) {
    for (hh_slot_t &slot : hh_slots)
        if (!slot.thumbnail)
            slot.thumbnail = SDL_CreateRGBSurface(SDL_SWSURFACE, hh_thumb_width, hh_thumb_height, f->BitsPerPixel,
                                                  f->Rmask, f->Gmask, f->Bmask, 0);
}
