// The time line: the machine's recent states, kept in memory while it runs,
// for rewind ("C_REWIND") to step back through.
//
// A state is a snapshot's content (the bytes a ".stz" holds, see
// snapshot.h) and the tape's position (to7_k7_get_position, which a
// ".stz" does not hold), taken every TO7_TIMELINE_TAKE_FRAMES frames. The newest one is
// kept whole as the reference; each older one as a record of the 64-byte
// blocks in which it differs from the next, so that a record is only as
// large as what the program changed, and the oldest record can be dropped
// without touching the others. Records live in one ring of bytes; a take
// that needs room drops the oldest. Everything (ring, reference, tables)
// stays within TO7_TIMELINE_BYTES, allocated at the first take.
//
// A take compares only what can have changed: the RAM and cartridge banks
// mapped since the previous take (to7_take_mapped_banks), the ROM and the
// registers. The picture is not compared while it is exactly what display
// memory draws (checked when the reference is made whole, and kept so by
// the store paths, which redraw every group they change): a restore draws
// it from the restored display memory. A changed palette makes a new whole
// reference.
//
// Loading a medium or a state, the resets and a disk sector written into an
// image clear the ring (to7_timeline_clear): a step back over the write
// would leave the program's idea of the disk older than the image. Main
// thread only, between frames (a sector write clears it from the trap).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int TO7_TIMELINE_TAKE_FRAMES = 10;            // 5 states a second at 50 frames a second
constexpr size_t TO7_TIMELINE_BYTES = size_t{8} << 20;   // all the memory rewind allocates
constexpr int TO7_TIMELINE_BLOCK = 64;                   // bytes compared and kept as one
constexpr int TO7_TIMELINE_MAX_STATES = 6000;            // 20 minutes of a program that changes nothing

// After each emulated frame: every TO7_TIMELINE_TAKE_FRAMES-th frame keeps a
// state.
void to7_timeline_end_frame();
// Keeps the machine's state now.
void to7_timeline_take();
// Puts the machine back to the newest state kept, and on each later call
// (with no frame run in between) to the one before, as far as the ring
// reaches. False when there is no state to go back to (the machine is left
// as it is).
bool to7_timeline_back();
// Forgets every kept state; the next take starts a new reference.
void to7_timeline_clear();
// Frees the memory (and forgets everything).
void to7_timeline_release();

struct to7_timeline_stats_t {
    int states;              // kept states, the reference included
    size_t record_bytes;     // bytes of the records in the ring
    size_t ring_bytes;       // the ring's size
    size_t reference_bytes;  // the reference's size
    bool picture_drawn;      // the picture is drawn from display memory on a restore
};
to7_timeline_stats_t to7_timeline_stats();
// From the records kept: bytes per second of play at 50 frames a second,
// and the seconds of play the ring reaches back at that rate (no more than
// TO7_TIMELINE_MAX_STATES states); 0 with fewer than two states.
double to7_timeline_bytes_per_second(const to7_timeline_stats_t &stats);
double to7_timeline_reach_seconds(const to7_timeline_stats_t &stats);
