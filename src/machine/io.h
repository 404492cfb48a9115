// The I/O page 0xE7C0-0xE7FF: MC6846, the two MC6821 PIAs, the floppy
// controller latches and the gate-array display-timing registers.
//
// The memory module routes processor loads of 0xE7C0-0xE7E7 to to7_io_read
// and stores to 0xE7C0-0xE7FF to to7_io_write. Addresses that no device
// backs read the ROM byte underneath (or 0 where stated) and ignore stores.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "../cpu/cpu6809.h"
#include "mc6846.h"
#include "pia6821.h"

struct to7_disk_regs_t {
    int command, status, track, sector, data, drive;
};

extern to7_pia_t       to7_sys_pia;
extern to7_pia_t       to7_game_pia;
extern to7_disk_regs_t to7_disk_regs;
extern int             to7_gate_array[4];   // 0xE7E4-0xE7E7

// The gate array's snapshot fields: its registers in address order (the
// chips' walkers: mc6846.h, pia6821.h).
template <class Io>
void to7_walk_gate_array(int (&registers)[4], Io &io) {
    for (int &reg : registers) io.i32(reg);
}

// Display-window flags of the gate array, driven by the frame loop.
constexpr int TO7_LINE_WINDOW_BIT  = 0x40;   // 0xE7E6: the 40 visible cycles of a line
constexpr int TO7_FRAME_WINDOW_BIT = 0x80;   // 0xE7E7: the 200 picture lines

// The frame being run by to7_run_frame: its first cycle, and whether it runs.
struct to7_frame_clock_t {
    uint64_t start;
    bool running;
};
extern to7_frame_clock_t to7_frame_clock;

constexpr int TO7_LINE_CYCLES = 64;
constexpr int TO7_BORDER_LINES = 56;    // above the picture
constexpr int TO7_PICTURE_LINES = 200;

// The flags as the program reads them (0xE7E6, 0xE7E7): worked out from the
// cycle at which the reading step began while a frame runs, to7_gate_array
// outside frames.
int to7_line_window();

inline int to7_frame_window() {
    constexpr uint64_t picture_start = TO7_BORDER_LINES * TO7_LINE_CYCLES;
    constexpr uint64_t picture_end = (TO7_BORDER_LINES + TO7_PICTURE_LINES) * TO7_LINE_CYCLES;
    const uint64_t first = to7_frame_clock.start;
    // Set at the end of the last border line; before, as the frame found it.
    if (to7_frame_clock.running) {
        const uint64_t step = cpu6809_iteration_cycle();
        if (step >= first + picture_start) return step < first + picture_end ? TO7_FRAME_WINDOW_BIT : 0;
    }
    return to7_gate_array[3] & TO7_FRAME_WINDOW_BIT;
}

int  to7_io_read(int address);              // 0xE7C0-0xE7E7
void to7_io_write(int address, int value);  // 0xE7C0-0xE7FF
void to7_io_reset();                        // cold-reset values of every I/O register
