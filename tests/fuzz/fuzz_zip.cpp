// Zip archives: the input is the archive. Every entry the reader lists must
// have a name it accepts and that prints as it is (no control character);
// each ".k7", ".sap" or ".stz" entry is read within its kind's limit and
// handed to its loader from memory. A read gives exactly the declared size;
// a refused read or load leaves the machine as it was; an accepted tape
// reads back as the entry's bytes, an accepted disk image reads sectors
// (one of them chosen by the input) and refuses writes as write-protected,
// an accepted state runs a frame.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "memory.h"
#include "to7.h"
#include "traps.h"

namespace {

constexpr size_t entries_tried = 8;

int kind_of(const std::string &name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return 0;
    const char *ext = name.c_str() + dot;
    if (strcasecmp(ext, ".k7") == 0) return 1;
    if (strcasecmp(ext, ".sap") == 0) return 2;
    if (strcasecmp(ext, ".stz") == 0) return 3;
    return 0;
}

// A name stays inside its archive's folder when it is relative and no part
// of it is "..": checked here part by part, apart from the reader's own test.
bool stays_inside(const std::string &name) {
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        const size_t end = slash == std::string::npos ? name.size() : slash;
        if (name.compare(start, end - start, "..") == 0) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

int tape_byte(bool &carry) {
    to7_poke(0x6029, 2);
    cpu6809_regs r{};
    to7_k7_trap(&r);
    carry = (r.cc & TO7_CC_C) != 0;
    return r.b;
}

// Reads and writes one sector of the zipped disk in drive 0: out of range
// gives 0x10, sector 0 is unreadable, a read stores nothing unless it
// succeeds, and every write is refused (0x10 out of range, else
// write-protected), each with the carry set.
void disk_check(int track, int sector) {
    to7_poke(0x6049, 0);
    to7_poke(0x604B, static_cast<uint8_t>(track));
    to7_poke(0x604C, static_cast<uint8_t>(sector));
    to7_poke(0x604F, 0x80);
    to7_poke(0x6050, 0x00);
    for (int i = 0; i < 256; ++i) to7_poke(0x8000 + i, static_cast<uint8_t>(i));
    const bool outside = track >= 40 || sector > 16;
    cpu6809_regs r{};
    to7_disk_read_trap(&r);
    const int status = to7_peek(0x604E);
    const bool carry = (r.cc & TO7_CC_C) != 0;
    FUZZ_CHECK(status == (outside ? 0x10 : sector == 0 ? 0x04 : status), "track %d sector %d read gave 0x%02X",
               track, sector, status);
    FUZZ_CHECK(status == 0x00 || status == 0x04 || status == 0x08 || status == 0x10,
               "track %d sector %d read gave 0x%02X", track, sector, status);
    FUZZ_CHECK(carry == (status != 0), "read status 0x%02X with carry %d", status, carry);
    for (int i = 0; i < 256 && status != 0; ++i)
        FUZZ_CHECK(to7_peek(0x8000 + i) == i, "a failed read of track %d sector %d stored byte %d", track, sector, i);
    r = cpu6809_regs{};
    to7_disk_write_trap(&r);
    const int wrote = to7_peek(0x604E);
    FUZZ_CHECK(wrote == (outside ? 0x10 : 0x01) && (r.cc & TO7_CC_C), "a zipped disk's write of track %d sector %d gave 0x%02X",
               track, sector, wrote);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::scoped_work_dir in_work_dir;
    static const std::vector<uint8_t> rom = fuzz::test_rom("disk_scan");
    fuzz::start_machine(rom);
    const std::string path = fuzz::write_file("a.zip", data, size);

    std::vector<to7_zip_entry_t> entries;
    const bool listed = to7_zip_list(path.c_str(), entries);
    if (fuzz::expect_valid) FUZZ_CHECK(listed && !entries.empty(), "a seed archive was refused: %s", to7_error_text);
    FUZZ_CHECK(listed || entries.empty(), "a refused archive listed %zu entries", entries.size());

    size_t tried = 0;
    for (const to7_zip_entry_t &e : entries) {
        FUZZ_CHECK(to7_zip_name_safe(e.name.data(), e.name.size()) && e.name.size() <= TO7_ZIP_NAME_MAX,
                   "an unsafe name listed: %s", e.name.c_str());
        for (const unsigned char c : e.name)
            FUZZ_CHECK(c >= 0x20 && c != 0x7F && c != '\\', "a listed name holds byte 0x%02X", c);
        FUZZ_CHECK(stays_inside(e.name), "a listed name leaves its folder: %s", e.name.c_str());
        const int kind = kind_of(e.name);
        if (kind == 0 || tried++ == entries_tried) continue;
        const size_t limit = to7_archive_entry_limit(to7_archive_entry_kind(e.name.c_str()));

        const fuzz::machine_copy before = fuzz::copy_machine();
        std::vector<uint8_t> bytes;
        const bool read = to7_zip_read(path.c_str(), e, limit, bytes);
        FUZZ_CHECK(read || bytes.empty(), "a refused entry left %zu bytes", bytes.size());
        if (!read) continue;
        FUZZ_CHECK(bytes.size() <= limit && bytes.size() == e.size, "entry %s read as %zu bytes, declared %llu",
                   e.name.c_str(), bytes.size(), static_cast<unsigned long long>(e.size));
        const std::vector<uint8_t> copy = bytes;
        bool loaded = false;
        switch (kind) {
            case 1:
                loaded = to7_load_k7_data(bytes);
                FUZZ_CHECK(loaded, "a tape of %zu bytes refused", copy.size());
                for (size_t i = 0; i <= std::min<size_t>(copy.size(), 300); ++i) {
                    bool carry = false;
                    const int b = tape_byte(carry);
                    FUZZ_CHECK(!carry && b == (i < copy.size() ? copy[i] : 0xFF), "tape byte %zu read as 0x%02X", i, b);
                }
                break;
            case 2:
                loaded = to7_load_disk_data(0, bytes, e.name.c_str());
                if (loaded) {
                    // The archive's last two bytes choose the track and sector
                    // (in a seed, the comment length: track 0, sector 0).
                    const int track = size > 1 ? data[size - 2] : 0, sector = size > 0 ? data[size - 1] : 0;
                    for (const auto &[t, s] : {std::pair{track, sector}, {0, 0}, {0, 1}, {39, 16}}) disk_check(t, s);
                }
                break;
            default:
                loaded = to7_load_state_data(copy.data(), copy.size());
                if (loaded) to7_run_frame();
                break;
        }
        if (!loaded) {
            const fuzz::machine_copy after = fuzz::copy_machine();
            FUZZ_CHECK(before == after, "a refused entry changed the machine: %s", fuzz::difference(before, after).c_str());
        }
    }
    to7_release();
    return 0;
}
