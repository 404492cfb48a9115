// Cassette recorder over K7 image files, through the ROM's cassette byte
// routine (trapped).
//
// A K7 image is the raw byte stream of the tape; the ROM parses and builds
// the blocks. The routine's command is the low 5 bits of 0x6029, its status
// 0x602A: 1 opens for reading, 2 reads the byte at the tape's position into
// B, 4 opens for writing, 8 records B at the position, 16 closes.
//
// Recording goes into the attached file at the tape's position, as a tape
// records over itself: each byte replaces the one there, or lengthens the
// file at its end, in one write at once. Before the first byte recorded
// into an image after it was attached, the image as it was is kept beside
// it as "NAME.k7.bak" (only when that file does not exist yet). With no tape
// attached, opening for writing makes a new tape in "k7/", named after
// to7_k7_set_new_tape_name and never over a file, and attaches it. Closing,
// a rewind, a reset, a state restored (a load, a slot, a step back of the
// time ring, which puts the tape's position back) and the next tape end
// the recording: what was recorded is flushed to the device (fsync). A
// tape that cannot be recorded (a file that cannot be opened for writing
// or allows no writing, a tape from an archive, an image whose copy cannot
// be made, no "k7/" folder to make one in, or one that allows no writing)
// refuses with status 0x80 and the carry set, and is left as it was; so
// does a write that fails (a full device), which keeps what was recorded
// before it and leaves the tape readable.
// Opening for writing and recording write no status when they succeed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../cpu/cpu6809.h"
#include "host_file.h"

// Largest tape taken from memory (an archive's entry): a real tape holds a
// few hundred kilobytes.
constexpr size_t TO7_K7_DATA_MAX = size_t{4} << 20;
// Where opening for writing makes a new tape (relative to the current folder).
constexpr const char *TO7_K7_FOLDER = "k7";

// The cassette: the attached image and the tape's position. A tape file is
// read through a window of its bytes read ahead, which recording keeps up to
// date; a tape taken from memory is read from `data`.
struct to7_k7_t {
    bool loaded = false;
    to7_fd fd;                   // the tape file; none for a tape in memory
    std::vector<uint8_t> data;   // a tape in memory (an archive's entry), read-only
    std::string path;            // the file's path, beside which its ".bak" goes
    bool writable = false;       // the file is open for reading and writing
    long long position = 0;      // the byte the next read or record takes
    // The position in units of 100 bytes as set by the last rewind, -1 when
    // it may have moved.
    int counter = -1;
    bool at_end = false;         // a read has hit the end of the tape (or a read error)
    bool recording = false;      // opened for writing, not yet ended
    bool kept = false;           // the image's ".bak" exists (made or found), or the tape is new
    bool unsynced = false;       // bytes recorded since the file was last flushed to its device
    long long window_start = 0;  // the file's bytes [window_start, window_start + window_size)
    size_t window_size = 0;
    uint8_t window[4096];
};

extern to7_k7_t to7_k7;

// Where the tape is, for reading and recording: what the time ring keeps
// with each state, so that a step back puts the tape back too (and ends a
// recording, as a rewind does). A snapshot file
// does not hold it (the tape stays where it is when a state is loaded).
struct to7_k7_position_t {
    long offset;       // bytes from the tape's start
    int counter;       // as in to7_k7_t
    bool at_end;
};
// The position of the tape attached now ({0, -1, false} with none).
to7_k7_position_t to7_k7_get_position();
// Moves the attached tape to a position got from it earlier; nothing
// happens with no tape.
void to7_k7_set_position(const to7_k7_position_t &position);

// Detaches any tape (machine set-up).
void to7_init_k7();
// Trap handler of the cassette byte routine.
void to7_k7_trap(cpu6809_regs *regs);
// Ends a recording in progress: flushes what was recorded to the device.
// False when the flush failed. Nothing happens when nothing is recording.
bool to7_k7_end_recording();
// The name a new tape takes: "k7/NAME.k7", or "k7/NAME_N.k7" with the
// lowest N from 1 to 999 that names no file ("tape" when empty).
void to7_k7_set_new_tape_name(const char *name);
// The path of the tape made by opening for writing since the last call, so
// that the front end can show it; empty when none was made.
std::string to7_k7_take_new_tape();
