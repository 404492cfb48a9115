// Rewind ring: the newest state whole, older ones as records of the blocks
// that changed, newest last.
//
// A record is a run of entries, each a 32-bit word (offset in the state <<
// 8 | length) followed by the length bytes the block held in the older
// state; lengths are multiples of 4, so entries stay word-aligned. Records
// never wrap: one that would pass the ring's end starts again at 0. A step
// back checks each entry against the record's and the reference's bounds
// before it puts anything back.
#include "timeline.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "aligned.h"
#include "cassette.h"
#include "display.h"
#include "memory.h"
#include "snapshot.h"

namespace {

constexpr size_t reference_size = static_cast<size_t>(to7_snapshot_size(4));

// A record and the tape's position in the state it leads back to. Plain
// data: the table is not written until records fill it.
struct record_t {
    size_t start, size;
    to7_k7_position_t tape;
};

struct rewind_state {
    std::unique_ptr<uint8_t[]> reference;   // the newest state, reference_size bytes
    to7_k7_position_t tape{};               // the tape's position in it
    std::unique_ptr<uint8_t[]> ring;
    std::unique_ptr<record_t[]> records;    // TO7_TIMELINE_MAX_STATES, oldest at `oldest`
    bool allocation_failed = false;

    bool whole = false;            // the reference holds a state
    bool at_reference = false;     // the machine was put back to it and has not run since
    bool picture_drawn = false;    // the picture is what display memory draws
    int frames = 0;                // frames since the last take
    int oldest = 0, count = 0;     // records
    size_t record_bytes = 0;

    // The reference's layout: its pieces' kinds and sizes.
    int piece_count = 0;
    int piece_kind[TO7_STATE_PIECES_MAX] = {};
    uint32_t piece_size[TO7_STATE_PIECES_MAX] = {};
    size_t size = 0;
    to7_colour_table colours{};    // the palette the picture was checked with
};
rewind_state kept;

// Large (a picture as bytes), so kept out of the stack.
to7_state_pieces_t pieces;

constexpr size_t ring_size = TO7_TIMELINE_BYTES - reference_size - sizeof(record_t) * TO7_TIMELINE_MAX_STATES;

bool allocate() {
    if (kept.ring) return true;
    if (kept.allocation_failed) return false;
    kept.reference.reset(new (std::nothrow) uint8_t[reference_size]);
    kept.ring.reset(new (std::nothrow) uint8_t[ring_size]);
    kept.records.reset(new (std::nothrow) record_t[TO7_TIMELINE_MAX_STATES]);
    if (kept.reference && kept.ring && kept.records) return true;
    kept.reference.reset();
    kept.ring.reset();
    kept.records.reset();
    kept.allocation_failed = true;
    return false;
}

record_t &record(int i) { return kept.records[(kept.oldest + i) % TO7_TIMELINE_MAX_STATES]; }

void drop_oldest() {
    kept.record_bytes -= record(0).size;
    kept.oldest = (kept.oldest + 1) % TO7_TIMELINE_MAX_STATES;
    --kept.count;
}

bool same_layout() {
    if (pieces.count != kept.piece_count) return false;
    for (int i = 0; i < pieces.count; ++i)
        if (pieces.piece[i].kind != kept.piece_kind[i] || pieces.piece[i].size != kept.piece_size[i]) return false;
    return true;
}

// Every record goes; the reference stays.
void forget_records() {
    kept.count = 0;
    kept.oldest = 0;
    kept.record_bytes = 0;
}

// A new reference from the pieces; every record goes.
void take_whole() {
    forget_records();
    size_t offset = 0;
    kept.piece_count = pieces.count;
    for (int i = 0; i < pieces.count; ++i) {
        const to7_state_piece_t &p = pieces.piece[i];
        kept.piece_kind[i] = p.kind;
        kept.piece_size[i] = p.size;
        if (offset + p.size > reference_size) return;   // cannot happen: a state fits its largest size
        std::memcpy(kept.reference.get() + offset, p.data, p.size);
        offset += p.size;
    }
    kept.size = offset;
    kept.tape = to7_k7_get_position();
    kept.colours = to7_colours;
    const uint8_t *display = to7_mem_config.ram_bank[0];
    kept.picture_drawn = display && to7_frame_drawn_from(display);
    kept.whole = true;
}

// A bank piece's kind is its bank's bit in to7_take_mapped_banks.
static_assert(TO7_MAPPED_RAM == 1u << TO7_PIECE_RAM && TO7_MAPPED_CART == 1u << TO7_PIECE_CART);

bool compared(const to7_state_piece_t &p, uint32_t mapped) {
    if (p.kind >= TO7_PIECE_RAM && p.kind < TO7_PIECE_ROM) return mapped & (1u << p.kind);
    if (p.kind == TO7_PIECE_FRAME) return !kept.picture_drawn;
    return true;
}

// The room a record of the compared pieces can need at most.
size_t worst_record(uint32_t mapped) {
    size_t room = 0;
    for (int i = 0; i < pieces.count; ++i) {
        const to7_state_piece_t &p = pieces.piece[i];
        if (!compared(p, mapped)) continue;
        const size_t blocks = (p.size + TO7_TIMELINE_BLOCK - 1) / TO7_TIMELINE_BLOCK;
        room += blocks * 4 + p.size;
    }
    return room;
}

// Where a record's place in the ring ends. An empty record still takes a
// word, so that every record has a place of its own in the ring's order.
size_t end_of(const record_t &r) { return r.start + std::max<size_t>(r.size, 4); }

// Where a record of up to `room` bytes goes, after dropping the oldest
// records in its way.
//
// The records lie in the ring in the order they were taken, from the
// oldest, wrapping at most once: the newest ones from 0 up to the newest
// one's end, the oldest ones above that. A record goes at the newest one's
// end, or at 0 when it would pass the ring's end; in the second case every
// record above the newest one's end is passed over and goes first, however
// much room the takes before needed. Then the oldest records that start
// inside the new one's room go, until one starts beyond it.
size_t make_room(size_t room) {
    if (kept.count == TO7_TIMELINE_MAX_STATES) drop_oldest();
    if (kept.count == 0) return 0;
    size_t start = end_of(record(kept.count - 1));
    if (start + room > ring_size) {
        while (kept.count > 0 && record(0).start >= start) drop_oldest();
        start = 0;
    }
    while (kept.count > 0 && record(0).start >= start && record(0).start < start + room) drop_oldest();
    return start;
}

using word = std::uintptr_t;

// Whether a block of `size` bytes (a multiple of 4; 4-aligned) differs.
bool differs(const uint8_t *a, const uint8_t *b, uint32_t size) {
    if (size != TO7_TIMELINE_BLOCK) return std::memcmp(a, b, size) != 0;
    a = septante_assume_aligned<4>(a);
    b = septante_assume_aligned<4>(b);
    word d = 0;
    for (size_t i = 0; i < TO7_TIMELINE_BLOCK; i += sizeof(word)) {
        word x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        d |= x ^ y;
    }
    return d != 0;
}

// Compares a piece with its place in the reference: each block that
// differs goes into the record with the reference's bytes, and the
// reference takes the piece's. Returns the end of the record.
uint8_t *diff_piece(const to7_state_piece_t &p, uint8_t *reference, size_t offset, uint8_t *out) {
    for (uint32_t at = 0; at < p.size; at += TO7_TIMELINE_BLOCK) {
        const uint32_t length = std::min<uint32_t>(TO7_TIMELINE_BLOCK, p.size - at);
        uint8_t *older = reference + at;
        if (!differs(p.data + at, older, length)) continue;
        const uint32_t header = static_cast<uint32_t>(offset + at) << 8 | length;
        std::memcpy(out, &header, 4);
        std::memcpy(out + 4, older, length);
        std::memcpy(older, p.data + at, length);
        out += 4 + length;
    }
    return out;
}

// Whether a record's entries all lie within the record and name blocks
// of the reference.
bool record_sound(const record_t &r) {
    if (r.start > ring_size || r.size > ring_size - r.start) return false;
    const uint8_t *in = kept.ring.get() + r.start;
    size_t left = r.size;
    while (left > 0) {
        uint32_t header;
        if (left < 4) return false;
        std::memcpy(&header, in, 4);
        const uint32_t length = header & 0xFF, offset = header >> 8;
        if (length > left - 4 || offset > kept.size || length > kept.size - offset) return false;
        in += 4 + length;
        left -= 4 + length;
    }
    return true;
}

// The reference back to the state before the newest record, which goes.
// False, with the reference as it was and every record forgotten, when
// the record is not sound: nothing older can be reached through it.
bool undo_newest() {
    const record_t r = record(kept.count - 1);
    if (!record_sound(r)) {
        forget_records();
        return false;
    }
    const uint8_t *in = kept.ring.get() + r.start;
    const uint8_t *end = in + r.size;
    while (in < end) {
        uint32_t header;
        std::memcpy(&header, in, 4);
        const uint32_t length = header & 0xFF, offset = header >> 8;
        std::memcpy(kept.reference.get() + offset, in + 4, length);
        in += 4 + length;
    }
    kept.tape = r.tape;
    kept.record_bytes -= r.size;
    --kept.count;
    return true;
}

}  // namespace

void to7_timeline_end_frame() {
    kept.at_reference = false;
    if (++kept.frames >= TO7_TIMELINE_TAKE_FRAMES) to7_timeline_take();
}

void to7_timeline_take() {
    kept.frames = 0;
    if (!to7_ready || !allocate()) return;
    to7_state_pieces(pieces);
    const uint32_t mapped = to7_take_mapped_banks();
    if (!kept.whole || !same_layout() || std::memcmp(&kept.colours, &to7_colours, sizeof to7_colours) != 0) {
        take_whole();
        return;
    }
    const size_t start = make_room(worst_record(mapped));
    uint8_t *const first = kept.ring.get() + start;
    uint8_t *out = first;
    size_t offset = 0;
    for (int i = 0; i < pieces.count; ++i) {
        const to7_state_piece_t &p = pieces.piece[i];
        if (compared(p, mapped)) out = diff_piece(p, kept.reference.get() + offset, offset, out);
        offset += p.size;
    }
    const size_t size = static_cast<size_t>(out - first);
    kept.records[(kept.oldest + kept.count) % TO7_TIMELINE_MAX_STATES] = {start, size, kept.tape};
    kept.tape = to7_k7_get_position();
    ++kept.count;
    kept.record_bytes += size;
}

bool to7_timeline_back() {
    if (!kept.whole) return false;
    if (kept.at_reference) {
        if (kept.count == 0 || !undo_newest()) return false;
    }
    if (!to7_restore_state_bytes(kept.reference.get(), kept.size)) {
        // Only a machine changed under the ring could refuse its own state.
        to7_timeline_clear();
        return false;
    }
    to7_k7_set_position(kept.tape);
    if (kept.picture_drawn) to7_draw_frame_from(to7_mem_config.ram_bank[0]);
    to7_take_mapped_banks();   // every bank now holds the reference's
    kept.at_reference = true;
    kept.frames = 0;
    return true;
}

void to7_timeline_clear() {
    kept.whole = false;
    kept.at_reference = false;
    kept.frames = 0;
    forget_records();
}

void to7_timeline_release() { kept = rewind_state{}; }

double to7_timeline_bytes_per_second(const to7_timeline_stats_t &stats) {
    if (stats.states < 2) return 0;
    return static_cast<double>(stats.record_bytes) / (stats.states - 1) * 50 / TO7_TIMELINE_TAKE_FRAMES;
}

double to7_timeline_reach_seconds(const to7_timeline_stats_t &stats) {
    if (stats.states < 2) return 0;
    const double most = static_cast<double>(TO7_TIMELINE_MAX_STATES) * TO7_TIMELINE_TAKE_FRAMES / 50;
    const double rate = to7_timeline_bytes_per_second(stats);
    return rate > 0 ? std::min(most, static_cast<double>(stats.ring_bytes) / rate) : most;
}

to7_timeline_stats_t to7_timeline_stats() {
    return {kept.whole ? kept.count + 1 : 0, kept.record_bytes, kept.ring ? ring_size : 0,
            kept.reference ? reference_size : 0, kept.picture_drawn};
}
