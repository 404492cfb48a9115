// Entries of ".zip" archives read into memory for the loaders of tapes,
// disk images and snapshots (minizip over the archive file).
//
// Only plain entries with safe names are listed or read: a name is refused
// when it is empty or longer than TO7_ZIP_NAME_MAX bytes, holds a NUL, a
// control character or a backslash, starts with "/", ends with "/" (a
// folder), or has an empty, "." or ".." component. A read checks the entry
// before inflating anything: it must be stored or deflated, not encrypted,
// and declare at most the caller's limit; inflating stops at the declared
// size, and the bytes must then match the declared size and CRC. Every
// refusal is error 4 (an archive that cannot be opened as a regular file,
// error 3) and leaves the caller's buffer empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int TO7_ZIP_NAME_MAX = 255;
constexpr int TO7_ZIP_SCAN_MAX = 65536;   // records of the central directory looked at

struct to7_zip_entry_t {
    std::string name;    // the path inside the archive, folders kept
    uint64_t size;       // the uncompressed size the archive declares
};

// The archive's listable entries in archive order; false (error set) when
// it cannot be opened or its central directory cannot be read.
bool to7_zip_list(const char *path, std::vector<to7_zip_entry_t> &entries);
// Entry `name` of the archive into data, at most `limit` bytes; false (error
// set, data empty) on any refusal.
bool to7_zip_read(const char *path, const char *name, size_t limit, std::vector<uint8_t> &data);
// Whether an entry name of `length` bytes is one the reader accepts.
bool to7_zip_name_safe(const char *name, size_t length);
