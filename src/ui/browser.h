// The file browser: one directory's entries (directories first), walking
// into subdirectories and back up, letter search through the virtual
// keyboard, deleting files; and the loaders of the chosen cassette, disk,
// state, ".kbd" and ".set" files. Each kind has its current directory
// ("./k7/", "./disk/", "./snap/", "./kbd/", "./set/" at first), relative
// to the home directory. Only directories and regular files are listed.
// Main thread only.
#pragma once

#include <cstdint>

#include "archive.h"
#include "settings.h"

enum hh_file_kind_t : int {
    hh_kind_none = 0,
    hh_kind_k7 = 1,
    hh_kind_sap = 2,
    hh_kind_stz = 3,
    hh_kind_kbd = 4,
    hh_kind_zip = 5,
    hh_kind_set = 6,
};

constexpr int hh_browser_rows = 20;
constexpr uint8_t hh_entry_directory = 4;   // readdir's type of a directory

struct hh_dir_entry {
    uint8_t type;     // hh_entry_directory or 0 (a regular file)
    char name[257];   // up to 255 characters, "/" appended to a directory
};

extern int hh_browser_index;   // highlighted position, shared by all kinds

// Browses for a kind (1, 2, 3, 4 or 6) and loads the chosen file (drive 0
// or 1 for disks): 1 loaded, -1 chosen but not loaded, 0 left without a choice.
int hh_browse_and_load(int kind, int drive);
// Runs the browser in dir (a kind's directory, updated when a file is
// chosen or deleted) for files of the kind; 1 with result = directory +
// name when a file was chosen, 0 when the user left. In the cassette, disk
// and state browsers a ".zip" archive opens like a directory of its entries
// of the kind (X or ".." leaves it; nothing in it is deleted): choosing an
// entry, or an archive holding exactly one, gives the archive's path with
// the entry's name in hh_browser_chosen_entry.
int hh_browse(int kind, char (&result)[hh_path_max], char (&dir)[hh_path_max]);
// Rebuilds the list from a directory path ending in "/", for files of the
// kind: ".." first (except in "./"), then every other entry, sorted by
// hh_compare_entries. Entries whose path would not fit the system's path length are left out.
void hh_list_dir(const char *path, int kind);
int hh_file_kind(const char *name);
int hh_compare_entries(const hh_dir_entry *a, const hh_dir_entry *b);

// The entry of the archive the last browse chose ("" for a plain file, or
// an archive that cannot be read or holds nothing of the kind).
const char *hh_browser_chosen_entry();

// The listed entries in display order (tests and the skin list).
int hh_browser_count();
const hh_dir_entry *hh_browser_entry(int position);

// Loaders: 0 on success, non-zero on failure.
int hh_load_k7_file(const char *path);
int hh_load_disk_file(const char *path, int drive);
int hh_load_state_file(const char *path);
// An entry (a ".k7", ".sap" or ".stz", as to7_zip_list lists it) of archive
// `archive`, loaded by to7_load_archive_entry as its file would be (drive 0
// or 1 for a disk); the game is named by to7_archive_game_name.
int hh_load_archive_entry(const char *archive, const to7_zip_entry_t &entry, int drive);

void hh_browser_reset();   // back to the start directories and position 0 (tests)
