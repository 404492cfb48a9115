// Zip archives: the input is the archive. Every entry the reader lists must
// have a name it accepts and that prints as it is (no control character);
// each ".k7", ".sap" or ".stz" entry is read within its kind's limit and
// handed to its loader from memory. A read gives exactly the declared size;
// a refused read or load leaves the machine as it was; an accepted tape
// reads back as the entry's bytes, an accepted disk image refuses writes
// as write-protected, an accepted state runs a frame.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>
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
                    to7_poke(0x6049, 0);
                    to7_poke(0x604B, 0);
                    to7_poke(0x604C, 1);
                    cpu6809_regs r{};
                    to7_disk_read_trap(&r);
                    to7_disk_write_trap(&r);
                    FUZZ_CHECK(to7_peek(0x604E) == 0x01 && (r.cc & TO7_CC_C), "a zipped disk took a write");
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
