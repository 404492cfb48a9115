// Cassette recorder over read-only K7 image files, through the ROM's
// cassette byte routine (trapped).
//
// A K7 image is the raw byte stream of the tape; the ROM parses the blocks.
// The routine's command is the low 5 bits of 0x6029, its status 0x602A.
#pragma once

#include <cstdint>
#include <vector>

#include "../cpu/cpu6809.h"
#include "host_file.h"

// Largest tape taken from memory (an archive's entry): a real tape holds a
// few hundred kilobytes.
constexpr size_t TO7_K7_DATA_MAX = size_t{4} << 20;

// The cassette: the attached image (none when empty) and its position in
// units of 100 bytes as set by the last rewind, -1 when it may have moved.
// A tape taken from memory is read through a stream over `data` (declared
// first, so that the stream is closed before its bytes go).
struct to7_k7_t {
    std::vector<uint8_t> data;
    to7_file file;
    int counter = -1;
    bool at_end = false;   // a read has hit the end of the file (or a read error)
};

extern to7_k7_t to7_k7;

// Where the tape is as far as reading goes: what the time ring keeps with
// each state, so that a step back puts the tape back too. A snapshot file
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
