// Floppy drives over read-only SAP images, through the disk-controller ROM's
// trapped routines.
#pragma once

#include <cstdint>

#include "../cpu/cpu6809.h"

struct to7_drive_t {
    int loaded;
    char path[129];
};

extern to7_drive_t to7_drives[4];

void to7_init_drives();
// CRC of the SAP format (CRC-16/MCRF4XX, nibble-wise table).
uint16_t to7_sap_crc(const uint8_t *data, int length);

void to7_disk_entry_trap(cpu6809_regs *regs);
void to7_disk_check_trap(cpu6809_regs *regs);
void to7_disk_read_trap(cpu6809_regs *regs);
void to7_disk_write_trap(cpu6809_regs *regs);
void to7_disk_format_trap(cpu6809_regs *regs);
