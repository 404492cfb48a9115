// Floppy drives over SAP images, through the disk-controller ROM's trapped
// routines.
//
// The handlers take their parameters from the ROM's variables (drive 0x6049,
// track 0x604B, sector 0x604C, buffer 0x604F-0x6050, command 0x6048) and
// answer in the status byte 0x604E and the carry flag (set on failure). The
// image file is opened for each sector read, never kept open, and only when
// it is a regular file; an image taken from memory (an archive's entry) is
// read from there, with the same checks, and is write-protected. A sector
// read stores its bytes by the processor's rules (to7_store_byte): RAM and
// display memory take them, the picture showing them; ROM and the cartridge
// space keep theirs. Sectors count from 1: a request for sector 0 is
// refused as unreadable (status 4), from a file or from memory.
//
// A sector write goes into the image at once: the record keeps its format,
// protection, track and sector bytes, takes the buffer's 256 bytes (stored
// XOR 0xB3) and a CRC recomputed as the read checks it, and is written in
// one call at its offset, then flushed to the device, so a failure leaves
// either the old or the new sector. Before the first write to an image
// after it was attached, the image as it was is kept beside it as
// "NAME.bak" (only when that file does not exist yet; made through a
// temporary file, so a half-made copy never carries the name). An image
// that cannot be opened for writing, or whose permission bits allow no
// writing, is write-protected (status 1), as is a drive without an image;
// so is an image whose copy cannot be made. Formatting is always refused
// as write-protected. A write into an image forgets the time ring's states
// (to7_timeline_clear): none of them knew the image as it now is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../cpu/cpu6809.h"

constexpr int TO7_DRIVE_COUNT = 4;
constexpr int TO7_DRIVE_PATH_MAX = 128;     // longer paths are refused

// An image is a file, opened by each access, or bytes in memory (from an
// archive), which are read-only.
struct to7_drive_t {
    int loaded;
    char path[TO7_DRIVE_PATH_MAX + 1];   // for an image in memory, its name
    int backed_up;   // the image's ".bak" copy exists (made or found) since it was attached
    std::vector<uint8_t> data;           // the image in memory; empty for a file
};

extern to7_drive_t to7_drives[TO7_DRIVE_COUNT];

// SAP image layout: a 66-byte signature, then 640 records of 262 bytes
// (40 tracks of 16 sectors, track 0 sector 1 first).
constexpr int TO7_SAP_HEADER_SIZE = 66;
constexpr int TO7_SAP_RECORD_SIZE = 262;
constexpr int TO7_SAP_SECTOR_SIZE = 256;
constexpr int TO7_SAP_TRACKS = 40;
constexpr int TO7_SAP_SECTORS = 16;
constexpr uint8_t TO7_SAP_XOR = 0xB3;       // sector data is stored XOR 0xB3
extern const uint8_t to7_sap_signature[TO7_SAP_HEADER_SIZE];

// File offset of the record of track t (0-39), sector s (1-16).
constexpr long to7_sap_offset(int track, int sector) {
    return TO7_SAP_HEADER_SIZE + (16L * track + sector - 1) * TO7_SAP_RECORD_SIZE;
}
// SAP images come with 40 or 80 tracks; an image in memory is at most the larger.
constexpr size_t TO7_SAP_DATA_MAX = static_cast<size_t>(to7_sap_offset(80, 1));

void to7_init_drives();
// CRC of the SAP format (CRC-16/MCRF4XX, nibble-wise table).
uint16_t to7_sap_crc(const uint8_t *data, int length);

void to7_disk_entry_trap(cpu6809_regs *regs);
void to7_disk_check_trap(cpu6809_regs *regs);
void to7_disk_read_trap(cpu6809_regs *regs);
void to7_disk_write_trap(cpu6809_regs *regs);
void to7_disk_format_trap(cpu6809_regs *regs);
