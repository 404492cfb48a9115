// Floppy drives: the disk-controller ROM's sector routines over SAP images.
#include "disk.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host_file.h"
#include "memory.h"
#include "traps.h"
#include "to7.h"

namespace {

constexpr int DISK_COMMAND = 0x6048;
constexpr int DISK_DRIVE = 0x6049;
constexpr int DISK_TRACK = 0x604B;
constexpr int DISK_SECTOR = 0x604C;
constexpr int DISK_STATUS = 0x604E;
constexpr int DISK_BUFFER = 0x604F;     // high byte, then low byte at 0x6050

enum disk_status : int {
    DISK_DONE = 0x00,
    DISK_PROTECTED = 0x01,
    DISK_UNREADABLE = 0x04,
    DISK_BAD_CRC = 0x08,
    DISK_NO_SECTOR = 0x10,
    DISK_ENTRY = 0x44,
};

// Record layout.
constexpr int REC_FORMAT = 0;
constexpr int REC_TRACK = 2;
constexpr int REC_SECTOR = 3;
constexpr int REC_DATA = 4;
constexpr int REC_CRC = 260;

constexpr uint16_t crc_nibbles[16] = {
    0x0000, 0x1081, 0x2102, 0x3183, 0x4204, 0x5285, 0x6306, 0x7387,
    0x8408, 0x9489, 0xA50A, 0xB58B, 0xC60C, 0xD68D, 0xE70E, 0xF78F,
};

struct disk_request {
    int drive, track, sector, buffer;
};

disk_request request() {
    return {to7_peek(DISK_DRIVE), to7_peek(DISK_TRACK), to7_peek(DISK_SECTOR),
            to7_peek(DISK_BUFFER) << 8 | to7_peek(DISK_BUFFER + 1)};
}

bool out_of_range(const disk_request &r) {
    return r.drive >= TO7_DRIVE_COUNT || r.track >= TO7_SAP_TRACKS || r.sector > TO7_SAP_SECTORS;
}

void succeed(cpu6809_regs *regs) {
    to7_store_byte(DISK_STATUS, DISK_DONE);
    regs->cc &= ~TO7_CC_C;
}

void fail(cpu6809_regs *regs, int status) {
    to7_store_byte(DISK_STATUS, status);
    regs->cc |= TO7_CC_C;
}

// Where the record of an in-range request lies in the image, or -1 for
// sector 0, which no image holds (sectors count from 1): the offset would
// fall before the first record.
long record_offset(const disk_request &r) { return r.sector < 1 ? -1 : to7_sap_offset(r.track, r.sector); }

// The record of the request from the drive's image, file or memory.
bool fetch_record(const to7_drive_t &drive, const disk_request &r, uint8_t (&record)[TO7_SAP_RECORD_SIZE]) {
    const long offset = record_offset(r);
    if (offset < 0) return false;
    if (!drive.data.empty()) {
        if (drive.data.size() < static_cast<size_t>(offset) + sizeof record) return false;
        std::memcpy(record, drive.data.data() + offset, sizeof record);
        return true;
    }
    // The image may have been replaced by something that is not a file.
    const to7_file f = to7_open_regular(drive.path);
    return f && std::fseek(f.get(), offset, SEEK_SET) == 0 &&
           std::fread(record, 1, sizeof record, f.get()) == sizeof record;
}

// Reads and checks one record; returns DISK_DONE with the decoded data in
// `data`, or the status of the failure.
int read_sector(const disk_request &r, uint8_t *data) {
    uint8_t record[TO7_SAP_RECORD_SIZE];
    if (!fetch_record(to7_drives[r.drive], r, record)) return DISK_UNREADABLE;
    if (record[REC_TRACK] != r.track || record[REC_SECTOR] != r.sector) return DISK_UNREADABLE;

    uint8_t clear[REC_DATA + TO7_SAP_SECTOR_SIZE];
    std::memcpy(clear, record, REC_DATA);
    for (int i = 0; i < TO7_SAP_SECTOR_SIZE; ++i) clear[REC_DATA + i] = record[REC_DATA + i] ^ TO7_SAP_XOR;
    const uint16_t crc = to7_sap_crc(clear, sizeof clear);
    if ((crc >> 8) != record[REC_CRC] || (crc & 0xFF) != record[REC_CRC + 1]) return DISK_BAD_CRC;
    if (record[REC_FORMAT] == 4 || record[REC_FORMAT] == 5) return DISK_UNREADABLE;
    std::memcpy(data, clear + REC_DATA, TO7_SAP_SECTOR_SIZE);
    return DISK_DONE;
}

// The image opened for reading and writing, or -1 with the status that
// refuses the write: write-protected when the file does not allow writing,
// unreadable when it is gone or not a regular file.
int open_for_writing(const char *path, int *status) {
    to7_write_refusal why;
    const int fd = to7_open_writable_fd(path, &why);
    if (fd < 0) *status = why == to7_write_refusal::write_protected ? DISK_PROTECTED : DISK_UNREADABLE;
    return fd;
}

// Writes the buffer's 256 bytes into the record of the request; returns
// DISK_DONE or the status of the failure.
int write_sector(to7_drive_t &drive, const disk_request &r) {
    if (!drive.data.empty()) return DISK_PROTECTED;   // nowhere to keep it
    int status = DISK_DONE;
    const to7_fd image(open_for_writing(drive.path, &status));
    if (!image) return status;

    const long offset = record_offset(r);
    if (offset < 0) return DISK_UNREADABLE;
    uint8_t record[TO7_SAP_RECORD_SIZE];
    ssize_t got;
    do got = ::pread(image.get(), record, sizeof record, offset);
    while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof record)) return DISK_UNREADABLE;
    // The same checks as a read: the record must be the one asked for and
    // not a sector the format marks as unusable.
    if (record[REC_TRACK] != r.track || record[REC_SECTOR] != r.sector) return DISK_UNREADABLE;
    if (record[REC_FORMAT] == 4 || record[REC_FORMAT] == 5) return DISK_UNREADABLE;

    if (!drive.backed_up) {
        if (!to7_back_up_file(drive.path)) return DISK_PROTECTED;
        drive.backed_up = 1;
    }

    uint8_t clear[REC_DATA + TO7_SAP_SECTOR_SIZE];
    std::memcpy(clear, record, REC_DATA);
    for (int i = 0; i < TO7_SAP_SECTOR_SIZE; ++i) clear[REC_DATA + i] = to7_peek((r.buffer + i) & 0xFFFF);
    const uint16_t crc = to7_sap_crc(clear, sizeof clear);
    for (int i = 0; i < TO7_SAP_SECTOR_SIZE; ++i) record[REC_DATA + i] = clear[REC_DATA + i] ^ TO7_SAP_XOR;
    record[REC_CRC] = static_cast<uint8_t>(crc >> 8);
    record[REC_CRC + 1] = static_cast<uint8_t>(crc);

    // One call for the whole record, so an interrupted write leaves the old
    // record or the new one (a file system writes a block at a time), then
    // flushed so that quitting or losing power keeps it. The kept states go
    // first: the image may differ from what they knew, even on a failure.
    to7_timeline_clear();
    ssize_t put;
    do put = ::pwrite(image.get(), record, sizeof record, offset);
    while (put < 0 && errno == EINTR);
    if (put != static_cast<ssize_t>(sizeof record) || ::fsync(image.get()) != 0) return DISK_UNREADABLE;
    return DISK_DONE;
}

}  // namespace

to7_drive_t to7_drives[TO7_DRIVE_COUNT];

const uint8_t to7_sap_signature[TO7_SAP_HEADER_SIZE] = {
    0x01, 'S', 'Y', 'S', 'T', 'E', 'M', 'E', ' ', 'D', '\'', 'A', 'R', 'C', 'H', 'I', 'V', 'A',
    'G', 'E', ' ', 'P', 'U', 'K', 'A', 'L', 'L', ' ', 'S', '.', 'A', '.', 'P', '.', ' ', '(',
    'c', ')', ' ', 'A', 'l', 'e', 'x', 'a', 'n', 'd', 'r', 'e', ' ', 'P', 'U', 'K', 'A', 'L',
    'L', ' ', 'A', 'v', 'r', 'i', 'l', ' ', '1', '9', '9', '8',
};

uint16_t to7_sap_crc(const uint8_t *data, int length) {
    unsigned crc = 0xFFFF;
    for (int i = 0; i < length; ++i) {
        crc = (crc >> 4) ^ crc_nibbles[(crc ^ data[i]) & 0xF];
        crc = (crc >> 4) ^ crc_nibbles[(crc ^ (data[i] >> 4)) & 0xF];
    }
    return static_cast<uint16_t>(crc);
}

void to7_init_drives() {
    for (to7_drive_t &d : to7_drives) d = to7_drive_t{};
}

namespace {

bool signature_ok(const uint8_t *header, size_t size) {
    return size >= TO7_SAP_HEADER_SIZE && std::memcmp(header, to7_sap_signature, TO7_SAP_HEADER_SIZE) == 0;
}

// Attaches a checked image to a drive (data empty for a file).
bool attach(int drive, const char *path, std::vector<uint8_t> data) {
    to7_drive_t &d = to7_drives[drive];
    std::snprintf(d.path, sizeof d.path, "%s", path);
    d.loaded = 1;
    d.backed_up = 0;
    d.data = std::move(data);
    to7_timeline_clear();
    return true;
}

}  // namespace

bool to7_load_disk(int drive, const char *path) {
    if (drive < 0 || drive >= TO7_DRIVE_COUNT) return to7_set_error(TO7_ERR_UNSUPPORTED, nullptr);
    // A longer path would have to be cut, and would then name another file.
    if (!path || std::strlen(path) > TO7_DRIVE_PATH_MAX) return to7_set_error(TO7_ERR_OPEN, nullptr);
    uint8_t header[TO7_SAP_HEADER_SIZE];
    size_t got;
    {
        to7_file f = to7_open_regular(path);
        if (!f) return to7_set_error(TO7_ERR_OPEN, nullptr);
        got = std::fread(header, 1, sizeof header, f.get());
    }
    if (!signature_ok(header, got)) return to7_set_error(TO7_ERR_FORMAT, nullptr);
    return attach(drive, path, {});
}

bool to7_load_disk_data(int drive, std::vector<uint8_t> data, const char *name) {
    if (drive < 0 || drive >= TO7_DRIVE_COUNT) return to7_set_error(TO7_ERR_UNSUPPORTED, nullptr);
    if (data.size() > TO7_SAP_DATA_MAX || !signature_ok(data.data(), data.size()))
        return to7_set_error(TO7_ERR_FORMAT, nullptr);
    return attach(drive, name ? name : "", std::move(data));
}

void to7_disk_entry_trap(cpu6809_regs *regs) {
    regs->cc &= ~TO7_CC_C;
    to7_store_byte(DISK_STATUS, DISK_ENTRY);
}

void to7_disk_check_trap(cpu6809_regs *regs) {
    const int drive = to7_peek(DISK_DRIVE);
    if (drive < TO7_DRIVE_COUNT && to7_drives[drive].loaded)
        succeed(regs);
    else
        fail(regs, DISK_NO_SECTOR);
}

void to7_disk_read_trap(cpu6809_regs *regs) {
    const disk_request r = request();
    if (out_of_range(r) || !to7_drives[r.drive].loaded) return fail(regs, DISK_NO_SECTOR);
    uint8_t data[TO7_SAP_SECTOR_SIZE];
    const int status = read_sector(r, data);
    if (status != DISK_DONE) return fail(regs, status);
    // Stored as the disk ROM's own copy loop would: RAM and display memory
    // (redrawn) take the bytes, ROM and cartridge space keep theirs.
    for (int i = 0; i < TO7_SAP_SECTOR_SIZE; ++i) to7_store_byte((r.buffer + i) & 0xFFFF, data[i]);
    succeed(regs);
}

void to7_disk_write_trap(cpu6809_regs *regs) {
    const disk_request r = request();
    if (out_of_range(r)) return fail(regs, DISK_NO_SECTOR);
    if (!to7_drives[r.drive].loaded) return fail(regs, DISK_PROTECTED);
    const int status = write_sector(to7_drives[r.drive], r);
    if (status != DISK_DONE) return fail(regs, status);
    succeed(regs);
}

void to7_disk_format_trap(cpu6809_regs *regs) {
    if (to7_peek(DISK_DRIVE) >= TO7_DRIVE_COUNT) return fail(regs, DISK_NO_SECTOR);
    to7_store_byte(DISK_COMMAND, to7_peek(DISK_COMMAND) & 0x80);
    fail(regs, DISK_PROTECTED);
}
