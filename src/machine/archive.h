// Entries of ".zip" archives read into memory for the loaders of tapes,
// disk images and snapshots (minizip over the archive file), and the load
// of a chosen entry.
//
// Only plain entries with safe names are listed or read: a name is refused
// when it is empty or longer than TO7_ZIP_NAME_MAX bytes, holds a NUL, a
// control character or a backslash, starts with "/", ends with "/" (a
// folder), or has an empty, "." or ".." component. A read checks the entry
// before inflating anything: it must be stored or deflated, not encrypted,
// and declare at most the caller's limit; inflating stops at the declared
// size, and the bytes must then match the declared size and CRC. Every
// refusal is error 4 (an archive that cannot be opened as a regular file,
// error 3) and leaves the caller's buffer empty. An archive of more than
// TO7_ZIP_SCAN_MAX records is refused whole (error 4) rather than listed in
// part: the entries past the limit would be missing without a word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "snapshot.h"

constexpr int TO7_ZIP_NAME_MAX = 255;
constexpr int TO7_ZIP_SCAN_MAX = 65536;   // records of the central directory looked at

struct to7_zip_entry_t {
    std::string name;    // the path inside the archive, folders kept
    uint64_t size;       // the uncompressed size the archive declares
    // Where its record lies in the central directory: entries of the same
    // name are told apart by it.
    uint64_t record_offset;
    uint64_t record_number;
};

// The archive's listable entries in archive order; false (error set) when
// it cannot be opened, its central directory cannot be read or holds more
// than TO7_ZIP_SCAN_MAX records.
bool to7_zip_list(const char *path, std::vector<to7_zip_entry_t> &entries);
// The first entry called `name` of the archive into data, at most `limit`
// bytes; false (error set, data empty) on any refusal.
bool to7_zip_read(const char *path, const char *name, size_t limit, std::vector<uint8_t> &data);
// The entry as listed by to7_zip_list (its record, which must still bear
// its name), the same way.
bool to7_zip_read(const char *path, const to7_zip_entry_t &entry, size_t limit, std::vector<uint8_t> &data);
// Whether an entry name of `length` bytes is one the reader accepts.
bool to7_zip_name_safe(const char *name, size_t length);

// What an archive entry loads as, from its name's extension (letter case
// ignored): ".k7" a tape, ".sap" a disk image, ".stz" a state.
enum class to7_entry_kind : int { none, tape, disk, state };
to7_entry_kind to7_archive_entry_kind(const char *name);
// The largest entry of each kind read: TO7_K7_DATA_MAX, TO7_SAP_DATA_MAX,
// TO7_STATE_FILE_MAX; 0 for none.
size_t to7_archive_entry_limit(to7_entry_kind kind);
// The game an entry stands for: its name without folders and extension, or
// when that leaves nothing (an entry called ".k7"), the archive's own name
// without folders and extension; "" when neither gives a name, and the
// entry is not loaded.
std::string to7_archive_game_name(const char *archive, const char *entry);
// Reads the entry (as listed by to7_zip_list) within its kind's limit and
// loads it as its file would be: a tape, a disk image on `drive` (attached
// write-protected, the entry's name standing for its path) or a state
// (`how`). False (error set, the machine as it was) on any refusal, an
// entry of no loadable kind or one that names no game included.
bool to7_load_archive_entry(const char *archive, const to7_zip_entry_t &entry, int drive,
                            to7_state_load how = to7_state_load::over_running);
