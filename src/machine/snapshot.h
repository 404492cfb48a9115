// Machine state snapshots (".stz"): a gzip stream of little-endian fields.
//
// The fields, in order: MC6846 (9 ints, expiry), system PIA, game PIA (8
// ints each), gate array (4 ints), banking selectors (5 ints), cycle
// target, processor registers (9 ints, cycles, event cycle) and IRQ line,
// memory counts and sizes (6 ints), cartridge banks, 8 RAM banks, the ROM
// bank, the frame buffer (16-bit pixels), keyboard rows (8 ints), both
// joysticks (2 ints each). Ints are 4 bytes, 64-bit values 8 bytes, all
// little-endian. A processor waiting in CWAI or SYNC is saved as its
// register record shows it, as it was before the waiting instruction, so
// that a load runs the instruction again and the program goes on (a record
// taken after it would resume past the CWAI with its pushed frame left on
// the stack).
//
// A save writes a header and sections: "TO7STATE", the version
// TO7_STATE_VERSION (4 bytes), then one section per group of fields above
// ("MC46", "SPIA", "GPIA", "GATE", "BANK", "TIME", "CPU ", "MEMC", "CART",
// "RAM ", "ROM ", "SCRN", "KEYS"), each its 4-character tag, its size in
// bytes (4 bytes) and its fields, in any order. A later format keeps the
// version while it only adds sections or fields at a section's end, and
// reads these files with its new fields left as a reset makes them; a
// reader takes a section it knows only at the size of the fields it knows
// (refusing one grown by a later format rather than guess), skips a
// section it does not know when its tag starts with a lower-case letter
// (what a reader may do without) and refuses it otherwise; another version
// is refused. The program before headers wrote the fields alone (the
// headerless layout, TO7_SNAPSHOT_FIXED_SIZE bytes and the cartridge
// banks); such files load as they always did.
//
// A load reads and checks the whole file before it changes anything: a file
// of more than TO7_STATE_FILE_MAX bytes, or whose content (complete gzip
// members, anything after the last ignored, or the bytes of a file that
// does not start as gzip, as zlib's reader gives them; the same from memory)
// is neither of these layouts (short, trailing data, gzip error; with a
// header: another version, a section cut short or running past the end,
// one that holds more or fewer bytes than its fields, a section twice or
// missing, an unknown section that cannot be skipped), or whose memory
// counts and sizes do not fit this machine (8 RAM banks of 16384, 1 ROM
// bank of 8192, 0-4 cartridge banks of 16384), or whose cycle target lies
// more than a frame ahead of or behind the processor's cycle counter, or
// either of them at TO7_CYCLE_LIMIT or above, is refused with error 4 and
// the machine stays as it was. A path that is not a regular file is
// refused with error 3. Register and selector values are taken as stored:
// the processor keeps registers within their widths and the mappers map a
// valid bank for any selector. A stored cartridge count other than the
// inserted one resizes the cartridge banks. A save writes "<path>.tmp" and
// renames it over path only when every write and the close succeeded.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t TO7_STATE_VERSION = 1;
constexpr int TO7_SNAPSHOT_FIXED_SIZE = 267544;   // the headerless layout but the cartridge banks
constexpr uint64_t TO7_CYCLE_LIMIT = uint64_t{1} << 62;   // refused counters start here

constexpr int to7_snapshot_size(int cart_banks) {
    return TO7_SNAPSHOT_FIXED_SIZE + 16384 * cart_banks;
}
// Largest state file (or archive entry) read, and largest content once
// inflated: the largest snapshot stored without compression, with room for
// gzip's framing, the header and the sections a later format adds.
constexpr size_t TO7_STATE_FILE_MAX = static_cast<size_t>(to7_snapshot_size(4)) + 65536;

// A state goes over the running machine, or over a cold reset made once the
// whole state is checked (a refused state leaves the machine as it was), so
// that nothing a snapshot does not hold stays from the game before.
enum class to7_state_load { over_running, after_cold_reset };

// A snapshot's content without the gzip stream: the bytes a ".stz" holds
// once inflated, with a header or headerless. to7_load_state_bytes checks
// and applies them as to7_load_state does a file, with the same errors, and
// like every load clears the rewind ring; to7_restore_state_bytes, the
// ring's own restore, takes the headerless layout alone and keeps the ring.
bool to7_load_state_bytes(const uint8_t *data, size_t size, to7_state_load how = to7_state_load::over_running);
bool to7_restore_state_bytes(const uint8_t *data, size_t size);

// The machine's snapshot content as it is now, as pieces in field order
// whose concatenation is the headerless content: the runs of registers and selectors encoded
// into `numbers`, the banks and the picture read where they live (the
// picture through `frame_bytes` on a big-endian host). Valid until the
// machine runs or changes.
enum to7_piece_kind : int {
    TO7_PIECE_NUMBERS = -1,
    TO7_PIECE_RAM = 0,    // + bank 0-7
    TO7_PIECE_CART = 8,   // + bank 0-3
    TO7_PIECE_ROM = 12,
    TO7_PIECE_FRAME = 13,
};
constexpr int TO7_STATE_PIECES_MAX = 20;
struct to7_state_piece_t {
    const uint8_t *data;
    uint32_t size;
    int kind;   // to7_piece_kind
};
struct to7_state_pieces_t {
    int count;
    to7_state_piece_t piece[TO7_STATE_PIECES_MAX];
    alignas(8) uint8_t numbers[512];
    uint8_t frame_bytes[320 * 200 * 2];
};
void to7_state_pieces(to7_state_pieces_t &out);
