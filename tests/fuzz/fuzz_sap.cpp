// SAP floppy images: the input is the image, attached to drive 0 over an
// image loaded before, which a refused file leaves there (and to drive 1
// for inputs of odd size). The test program (roms/disk_scan.asm)
// calls the disk ROM's routines for a list of requests: a sector read for
// each of the image's first records, at the track and sector its header
// names, then reads, writes, formats and drive checks at the edges of the
// ranges. Each outcome is checked against the image file itself: the status
// and carry of every call and, for reads into RAM, the sector's bytes;
// writes must land in the file as the model of the image stores them.
//
// The custom mutator keeps the signature (most of the time) and damages the
// records: their numbers, format byte, data and CRC, which it mostly
// recomputes so that the data path is reached.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "disk.h"
#include "fuzz_support.h"
#include "memory.h"
#include "to7.h"

namespace {

constexpr int count_at = 0x7000;
constexpr int done_at = 0x7001;
constexpr int requests_at = 0x7100;
constexpr int results_at = 0x7800;
constexpr int max_records = 16;      // records of the image turned into reads
constexpr int record_buffers = 0xA000;
constexpr int extra_buffers = 0xB000;

enum routine : uint8_t { entry = 0, check = 1, read = 2, write = 3, format = 4, check2 = 5 };

struct request {
    uint8_t routine, drive, track, sector;
    int buffer;
};

// What a call must answer: the status byte, the carry, and for a good read
// the sector's bytes.
struct outcome {
    int status;
    bool carry;
    std::vector<uint8_t> data;
};

outcome failed(int status) { return {status, true, {}}; }

// CRC-16/MCRF4XX bit by bit (reflected polynomial 0x8408, start 0xFFFF),
// apart from the machine's nibble table.
uint16_t sap_crc(const uint8_t *data, int length) {
    unsigned crc = 0xFFFF;
    for (int i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    return static_cast<uint16_t>(crc);
}

// The bytes of the image in each drive, or none; drives that hold the same
// file share it, and the writes of the request list change it.
struct drive_image {
    std::vector<uint8_t> *bytes = nullptr;
    bool loaded() const { return bytes != nullptr; }
};

// The CRC of a record over its header and decoded data, stored high byte first.
void fix_crc(uint8_t *rec) {
    uint8_t clear[260];
    std::memcpy(clear, rec, 4);
    for (int i = 0; i < 256; ++i) clear[4 + i] = rec[4 + i] ^ 0xB3;
    const uint16_t crc = sap_crc(clear, sizeof clear);
    rec[260] = static_cast<uint8_t>(crc >> 8);
    rec[261] = static_cast<uint8_t>(crc);
}

// The image's rules, from the file bytes. A write that succeeds stores
// written (the buffer's 256 bytes) into the record, with its CRC, as the
// image file must now hold it.
outcome expected(const request &r, const drive_image drives[4], const uint8_t *written) {
    const bool in_range = r.drive <= 3 && r.track < 40 && r.sector <= 16;
    switch (r.routine) {
    case entry: return {0x44, false, {}};
    case check:
    case check2: return r.drive <= 3 && drives[r.drive].loaded() ? outcome{0, false, {}} : failed(0x10);
    case format: return failed(r.drive <= 3 ? 0x01 : 0x10);
    default: break;
    }
    if (!in_range) return failed(0x10);
    if (!drives[r.drive].loaded()) return failed(r.routine == write ? 0x01 : 0x10);
    std::vector<uint8_t> &image = *drives[r.drive].bytes;
    const long offset = 66 + (16L * r.track + r.sector - 1) * 262;
    if (offset < 0 || static_cast<size_t>(offset) + 262 > image.size()) return failed(0x04);
    uint8_t *rec = image.data() + offset;
    if (rec[2] != r.track || rec[3] != r.sector) return failed(0x04);
    if (r.routine == write) {
        if (rec[0] == 4 || rec[0] == 5) return failed(0x04);
        for (int i = 0; i < 256; ++i) rec[4 + i] = written[i] ^ 0xB3;
        fix_crc(rec);
        return {0, false, {}};
    }
    uint8_t clear[260];
    std::memcpy(clear, rec, 4);
    for (int i = 0; i < 256; ++i) clear[4 + i] = rec[4 + i] ^ 0xB3;
    const uint16_t crc = sap_crc(clear, sizeof clear);
    if ((crc >> 8) != rec[260] || (crc & 0xFF) != rec[261]) return failed(0x08);
    if (rec[0] == 4 || rec[0] == 5) return failed(0x04);
    return {0, false, std::vector<uint8_t>(clear + 4, clear + 260)};
}

std::vector<request> requests_for(const uint8_t *image, size_t size) {
    std::vector<request> list;
    const size_t records = size > 66 ? (size - 66) / 262 : 0;
    for (size_t k = 0; k < records && k < max_records; ++k) {
        const uint8_t *rec = image + 66 + k * 262;
        list.push_back({read, static_cast<uint8_t>(k & 1), rec[2], rec[3], record_buffers + 0x100 * static_cast<int>(k)});
    }
    int b = extra_buffers;
    auto add = [&](uint8_t routine, uint8_t drive, uint8_t track, uint8_t sector) {
        list.push_back({routine, drive, track, sector, b});
        b += 0x100;
    };
    add(read, 0, 0, 1);
    add(read, 0, 0, 0);
    add(read, 0, 0, 17);
    add(read, 0, 40, 1);
    add(read, 0, 39, 16);
    add(read, 2, 0, 1);
    add(read, 4, 0, 1);
    add(read, 255, 255, 255);
    add(write, 0, 0, 1);
    add(write, 2, 0, 1);
    add(write, 0, 40, 1);
    add(write, 4, 0, 1);
    add(format, 0, 0, 1);
    add(format, 4, 0, 1);
    for (uint8_t d = 0; d < 6; ++d) add(d & 1 ? check2 : check, d, 0, 1);
    add(entry, 0, 0, 1);
    // Reads that land outside the base RAM: over the end of the address
    // space into the cartridge space, and into display memory.
    list.push_back({read, 0, 0, 1, 0xFF80});
    list.push_back({read, 0, 0, 1, 0x4000});
    return list;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::scoped_work_dir in_work_dir;
    static const std::vector<uint8_t> rom = fuzz::test_rom("disk_scan");
    fuzz::start_machine(rom);
    const std::vector<uint8_t> rom_bank(to7_mem_config.rom_bank[0], to7_mem_config.rom_bank[0] + TO7_ROM_BANK_SIZE);
    const std::string path = fuzz::write_file("d.sap", data, size);

    // Drive 0 holds an image before: a refused load must leave it there.
    std::vector<uint8_t> previous(to7_sap_signature, to7_sap_signature + 66);
    previous.resize(66 + 262);
    previous[66 + 3] = 1;   // track 0 sector 1, data 0xB3 ^ 0xB3 = 0
    for (int i = 0; i < 256; ++i) previous[66 + 4 + i] = 0xB3;
    fix_crc(previous.data() + 66);
    const std::string previous_path = fuzz::write_file("old.sap", previous);
    FUZZ_CHECK(to7_load_disk(0, previous_path.c_str()), "a one-record image refused: %s", to7_error_text);

    const bool signed_image = size >= 66 && std::memcmp(data, to7_sap_signature, 66) == 0;
    const bool loaded = to7_load_disk(0, path.c_str());
    FUZZ_CHECK(loaded == signed_image, "a %zu-byte file %s", size,
               loaded ? "loaded without the SAP signature" : "with the SAP signature refused");
    if (fuzz::expect_valid) FUZZ_CHECK(loaded, "a seed image was refused: %s", to7_error_text);
    std::vector<uint8_t> image(data, data + size);
    drive_image drives[4];
    drives[0] = {loaded ? &image : &previous};
    FUZZ_CHECK(to7_drives[0].loaded && std::strcmp(to7_drives[0].path, loaded ? path.c_str() : previous_path.c_str()) == 0,
               "drive 0 holds %s", to7_drives[0].path);
    if ((size & 1) && to7_load_disk(1, path.c_str())) drives[1] = {&image};

    const std::vector<request> list = requests_for(data, size);
    to7_poke(count_at, static_cast<uint8_t>(list.size()));
    for (size_t n = 0; n < list.size(); ++n) {
        const request &r = list[n];
        const int at = requests_at + 8 * static_cast<int>(n);
        const uint8_t bytes[8] = {r.routine, r.drive, r.track, r.sector, static_cast<uint8_t>(r.buffer >> 8),
                                  static_cast<uint8_t>(r.buffer), 0, 0};
        for (int i = 0; i < 8; ++i) to7_poke(at + i, bytes[i]);
    }
    fuzz::render_all_groups();
    fuzz::run_until(-1, 3);
    FUZZ_CHECK(to7_peek(done_at) == 0xA5, "the request list did not finish (PC 0x%04X)", fuzz::cpu_pc());

    for (size_t n = 0; n < list.size(); ++n) {
        const request &r = list[n];
        uint8_t written[256];
        for (int i = 0; i < 256; ++i) written[i] = to7_peek((r.buffer + i) & 0xFFFF);
        const outcome want = expected(r, drives, written);
        const int cc = to7_peek(results_at + 2 * static_cast<int>(n));
        const int status = to7_peek(results_at + 2 * static_cast<int>(n) + 1);
        FUZZ_CHECK(status == want.status && ((cc & 1) != 0) == want.carry,
                   "request %zu (routine %d, drive %d, track %d, sector %d): status 0x%02X carry %d, expected 0x%02X carry %d",
                   n, r.routine, r.drive, r.track, r.sector, status, cc & 1, want.status, want.carry);
        if (want.data.empty() || r.buffer < 0x6000 || r.buffer > 0xDF00) continue;
        for (int i = 0; i < 256; ++i)
            FUZZ_CHECK(to7_peek(r.buffer + i) == want.data[i], "request %zu: byte %d of the sector read as 0x%02X, not 0x%02X",
                       n, i, to7_peek(r.buffer + i), want.data[i]);
    }
    // The writes that succeeded, and only they, are in the file.
    if (loaded) {
        FUZZ_CHECK(fuzz::read_file(path) == image, "the image file after the writes is not the image written");
    }
    // Sectors read into display memory show in the picture; those read
    // into the ROM or the (empty) cartridge space change nothing there.
    FUZZ_CHECK(fuzz::picture_matches_memory(), "the picture differs from display memory");
    FUZZ_CHECK(std::equal(rom_bank.begin(), rom_bank.end(), to7_mem_config.rom_bank[0]), "a sector read changed the ROM");
    for (int a = 0; a < 0x4000; ++a)
        FUZZ_CHECK(to7_peek(a) == 0xFF, "a sector read changed the empty cartridge space at 0x%04X", a);
    to7_release();
    return 0;
}

// Keeps the signature and damages records: header fields, data bytes and
// CRCs, cuts and copies.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t max_size, unsigned seed) {
    fuzz::rng rng(seed);
    if (max_size < 66 + 262) return LLVMFuzzerMutate(data, size, max_size);
    if (size < 66) {
        std::memcpy(data, to7_sap_signature, 66);
        size = 66;
    }
    const size_t records = (size - 66) / 262;
    const uint32_t choice = rng.below(10);
    uint8_t *rec = records ? data + 66 + 262 * rng.below(static_cast<uint32_t>(records)) : nullptr;
    bool crc = rng.below(4) != 0;
    if (choice == 0 || !rec) {
        // Add a record: a copy of another or a fresh one for the next position.
        if (size + 262 <= max_size) {
            uint8_t *fresh = data + size;
            const size_t index = records;
            if (rec) {
                std::memcpy(fresh, rec, 262);
            } else {
                std::memset(fresh, 0, 262);
                for (int i = 0; i < 256; ++i) fresh[4 + i] = static_cast<uint8_t>(rng.next()) ^ 0xB3;
            }
            fresh[2] = static_cast<uint8_t>(index / 16);
            fresh[3] = static_cast<uint8_t>(index % 16 + 1);
            fix_crc(fresh);
            size += 262;
        }
        crc = false;
    } else if (choice == 1) {
        const uint8_t interesting[] = {0, 1, 15, 16, 17, 39, 40, 41, 127, 128, 255};
        rec[2 + rng.below(2)] = interesting[rng.below(sizeof interesting)];
    } else if (choice == 2) {
        rec[rng.below(2)] = static_cast<uint8_t>(rng.below(8));   // format 0-7, protection
    } else if (choice == 3) {
        // Cut the image: at a record boundary or anywhere in a record.
        size_t cut = 66 + 262 * rng.below(static_cast<uint32_t>(records + 1));
        if (rng.below(2)) cut += rng.below(262);
        size = std::min(size, cut);
        crc = false;
    } else if (choice == 4) {
        rec[260 + rng.below(2)] ^= static_cast<uint8_t>(1 + rng.below(255));
        crc = false;
    } else if (choice == 5) {
        data[1 + rng.below(65)] = static_cast<uint8_t>(rng.next());   // a damaged signature
        crc = false;
    } else {
        // Generic mutation of a record's header and data.
        const size_t n = LLVMFuzzerMutate(rec, 260, 260);
        if (n < 260) std::memset(rec + n, 0, 260 - n);
    }
    if (crc && rec && rec + 262 <= data + size) fix_crc(rec);
    if (choice != 5 && rng.below(16) != 0) std::memcpy(data, to7_sap_signature, 66);
    return size;
}
