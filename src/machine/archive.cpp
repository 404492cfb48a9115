// Zip archives: entry listing and bounded reads through minizip.
#include "archive.h"

#include <unzip.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "host_file.h"
#include "memory.h"
#include "to7.h"

namespace {

// Compression methods the reader inflates.
constexpr int METHOD_STORED = 0;
constexpr int METHOD_DEFLATED = 8;
// Bit 0 of a zip entry's general purpose flags.
constexpr unsigned long FLAG_ENCRYPTED = 1;
// The read call takes an unsigned length and returns an int count, so large entries are read in
// pieces that fit both.
constexpr unsigned READ_CHUNK = 65536;

// unique_ptr does not call its deleter on null, so an archive that failed to open is not closed.
struct unz_closer {
    void operator()(void *archive) const { unzClose(archive); }
};
using unz_archive = std::unique_ptr<void, unz_closer>;

// minizip's own stdio functions, the archive opened as a regular file only
// (a pipe or a device of the name is refused without waiting).
voidpf ZCALLBACK open_regular(voidpf, const void *filename, int mode) {
    // The mask keeps the read and write bits together, so a mode asking for writing as well
    // differs from plain reading and is refused.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    // Ownership of the stream passes to minizip here, which closes it through the stdio close
    // function left in the table.
    return to7_open_regular(static_cast<const char *>(filename)).release();
}

// A missing file and a damaged archive give different errors.
bool regular_file(const char *path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes.
    return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

unz_archive open_archive(const char *path) {
    zlib_filefunc64_def functions;
    // The whole table is filled first and the open function replaced afterwards; in the other
    // order the replacement would be overwritten.
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = open_regular;
    return unz_archive(unzOpen2_64(path, &functions));
}

// The current record's information and name; false for a name the reader refuses.
bool current_entry(void *archive, unz_file_info64 &info, char (&name)[TO7_ZIP_NAME_MAX + 1]) {
    // minizip ends the name with a NUL only when it is shorter than the buffer. A name of 256
    // bytes fills the buffer without one, and the length test below refuses it before it is used
    // as a string.
    if (unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    return info.size_filename <= TO7_ZIP_NAME_MAX && to7_zip_name_safe(name, info.size_filename);
}

// Gives back the storage too, since clear alone keeps the capacity of a large entry, then sets the
// format error whose false result callers return directly.
bool refuse(std::vector<uint8_t> &data) {
    data.clear();
    data.shrink_to_fit();
    return to7_set_error(TO7_ERR_FORMAT, nullptr);
}

// The current entry into data, checked before anything is inflated.
bool read_current(void *archive, size_t limit, std::vector<uint8_t> &data) {
    unz_file_info64 info;
    char stored_name[TO7_ZIP_NAME_MAX + 1];
    if (!current_entry(archive, info, stored_name)) return refuse(data);
    // Everything that can be told from the header, before inflating.
    if ((info.flag & FLAG_ENCRYPTED) ||
        (info.compression_method != METHOD_STORED && info.compression_method != METHOD_DEFLATED) ||
        info.uncompressed_size > limit)
        return refuse(data);
    if (unzOpenCurrentFile(archive) != UNZ_OK) return refuse(data);
    // The cast loses nothing: the size was just found to be at most limit, itself a size_t.
    const size_t size = static_cast<size_t>(info.uncompressed_size);
    data.resize(size);
    // minizip inflates no further than the declared size, whatever the
    // compressed data holds; the CRC then tells a lying header.
    size_t got = 0;
    // Starts positive so that the loop can begin; an entry of size 0 skips it and still passes the
    // n >= 0 test below.
    int n = 1;
    while (got < size && n > 0) {
        // An entry of 150000 bytes asks for 65536, 65536 and then 18928 when each read is filled;
        // a short read just moves got by less.
        n = unzReadCurrentFile(archive, data.data() + got, static_cast<unsigned>(std::min<size_t>(size - got, READ_CHUNK)));
        if (n > 0) got += static_cast<size_t>(n);
    }
    uint8_t extra;
    // One more read must give 0, the end of the entry. It is not tried after an error or a short
    // entry.
    const bool at_end = n >= 0 && got == size && unzReadCurrentFile(archive, &extra, 1) == 0;
    // Closing is where minizip reports a CRC mismatch, once all bytes are read, so its result
    // counts as much as the reads. It also runs after a failed read.
    const int closed = unzCloseCurrentFile(archive);
    if (!at_end || closed != UNZ_OK) return refuse(data);
    return true;
}

// The last component of a path without its extension.
std::string stem_of(const char *path) {
    if (!path) return {};
    const char *slash = std::strrchr(path, '/');
    std::string stem = slash ? slash + 1 : path;
    // The folders are gone by now, so a dot in one cannot cut the name. "a.b/game.v2.k7" gives
    // "game.v2", and ".k7" gives "".
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
    return stem;
}

}  // namespace

bool to7_zip_name_safe(const char *name, size_t length) {
    if (!name || length == 0 || length > TO7_ZIP_NAME_MAX) return false;
    size_t component = 0;   // start of the current component
    for (size_t i = 0; i <= length; ++i) {
        // The end of the name counts as one more slash, so the last component gets the same
        // checks: "a/" has an empty one at index 2 and is refused. Unsigned, bytes from 0x80 up
        // are not taken for control characters.
        const unsigned char c = i < length ? static_cast<unsigned char>(name[i]) : '/';
        if (c == '/') {
            const size_t n = i - component;
            if (n == 0 || (n == 1 && name[component] == '.') ||
                (n == 2 && name[component] == '.' && name[component + 1] == '.'))
                return false;
            component = i + 1;
        } else if (c < 0x20 || c == 0x7F || c == '\\') {
            return false;
        }
    }
    return true;
}

bool to7_zip_list(const char *path, std::vector<to7_zip_entry_t> &entries) {
    entries.clear();
    if (!regular_file(path)) return to7_set_error(TO7_ERR_OPEN, nullptr);
    const unz_archive archive = open_archive(path);
    if (!archive) return to7_set_error(TO7_ERR_FORMAT, nullptr);
    int status = unzGoToFirstFile(archive.get());
    // Counts the records visited, not those listed, so refused names use up the limit too.
    for (int scanned = 0; status == UNZ_OK && scanned < TO7_ZIP_SCAN_MAX; ++scanned) {
        unz_file_info64 info;
        char name[TO7_ZIP_NAME_MAX + 1];
        unz64_file_pos record;
        // An entry that fails here is left out without failing the listing.
        if (current_entry(archive.get(), info, name) && unzGetFilePos64(archive.get(), &record) == UNZ_OK)
            entries.push_back({name, info.uncompressed_size, record.pos_in_zip_directory, record.num_of_file});
        status = unzGoToNextFile(archive.get());
    }
    // UNZ_OK still: records are left past the limit.
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        // A directory that breaks off midway gives no partial list either.
        entries.clear();
        return to7_set_error(TO7_ERR_FORMAT, nullptr);
    }
    return true;
}

bool to7_zip_read(const char *path, const char *name, size_t limit, std::vector<uint8_t> &data) {
    data.clear();
    if (!regular_file(path)) return to7_set_error(TO7_ERR_OPEN, nullptr);
    if (!name || !to7_zip_name_safe(name, std::strlen(name))) return refuse(data);
    const unz_archive archive = open_archive(path);
    // The 1 asks for a case-sensitive match. The search stops at the first record of that name, so
    // later duplicates need the overload taking an entry.
    if (!archive || unzLocateFile(archive.get(), name, 1) != UNZ_OK) return refuse(data);
    return read_current(archive.get(), limit, data);
}

bool to7_zip_read(const char *path, const to7_zip_entry_t &entry, size_t limit, std::vector<uint8_t> &data) {
    data.clear();
    if (!regular_file(path)) return to7_set_error(TO7_ERR_OPEN, nullptr);
    const unz_archive archive = open_archive(path);
    unz64_file_pos record{entry.record_offset, entry.record_number};
    if (!archive || unzGoToFilePos64(archive.get(), &record) != UNZ_OK) return refuse(data);
    // The record must still be the entry listed (the archive may have been replaced since).
    unz_file_info64 info;
    char name[TO7_ZIP_NAME_MAX + 1];
    if (!current_entry(archive.get(), info, name) || entry.name != name) return refuse(data);
    // Size, method and flags are checked again from the record as it is now; entry.size plays no
    // part.
    return read_current(archive.get(), limit, data);
}

to7_entry_kind to7_archive_entry_kind(const char *name) {
    // The last dot of the whole path is taken, so "a.k7/readme" yields ".k7/readme" and matches no
    // kind.
    const char *dot = name ? std::strrchr(name, '.') : nullptr;
    if (!dot) return to7_entry_kind::none;
    if (strcasecmp(dot, ".k7") == 0) return to7_entry_kind::tape;
    if (strcasecmp(dot, ".sap") == 0) return to7_entry_kind::disk;
    if (strcasecmp(dot, ".stz") == 0) return to7_entry_kind::state;
    return to7_entry_kind::none;
}

size_t to7_archive_entry_limit(to7_entry_kind kind) {
    switch (kind) {
    case to7_entry_kind::tape: return TO7_K7_DATA_MAX;
    case to7_entry_kind::disk: return TO7_SAP_DATA_MAX;
    case to7_entry_kind::state: return TO7_STATE_FILE_MAX;
    case to7_entry_kind::none: break;
    }
    return 0;
}

std::string to7_archive_game_name(const char *archive, const char *entry) {
    std::string game = stem_of(entry);
    return game.empty() ? stem_of(archive) : game;
}

bool to7_load_archive_entry(const char *archive, const to7_zip_entry_t &entry, int drive, to7_state_load how) {
    const to7_entry_kind kind = to7_archive_entry_kind(entry.name.c_str());
    // Checked before reading, so an entry that cannot be loaded is never inflated.
    if (kind == to7_entry_kind::none || to7_archive_game_name(archive, entry.name.c_str()).empty())
        return to7_set_error(TO7_ERR_FORMAT, nullptr);
    std::vector<uint8_t> data;
    if (!to7_zip_read(archive, entry, to7_archive_entry_limit(kind), data)) return false;
    switch (kind) {
    case to7_entry_kind::tape: return to7_load_k7_data(std::move(data));
    case to7_entry_kind::disk: return to7_load_disk_data(drive, std::move(data), entry.name.c_str());
    // Only a state gets here, as none was refused above.
    default: return to7_load_state_data(data.data(), data.size(), how);
    }
}
