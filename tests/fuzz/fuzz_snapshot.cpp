// Machine snapshots: the input is a snapshot's uncompressed content (with a
// header or in the headerless layout the mutator's offsets are for), which
// the target gzips into the ".stz" file (an input that starts with the gzip
// magic bytes, and one in eight others, are written as they are, to reach
// the gzip layer and zlib's reading of plain files too). The load
// happens over a running machine (roms/snapshot_busy.asm, with no, one or
// two cartridge banks inserted):
// - a refused file leaves the machine exactly as it was;
// - an accepted one holds the memory banks and picture as a headerless
//   input had them, and saved again it loads to the same state and saves
//   to the same bytes;
// - then the machine runs a few frames with key presses, and each frame
//   must bring the processor to the frame's cycle target (no freeze, no
//   hang: libFuzzer's -timeout catches a frame that never ends).
//
// The custom mutator works on fields: it unpacks gzip seeds, sets fields of
// the head and of the keyboard tail to edge values, moves the counters
// against each other, changes the cartridge count with the banks, cuts or
// extends the file, damages the gzip stream, and mutates windows of the
// memory banks (the code that then runs).
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "memory.h"
#include "to7.h"

namespace {

constexpr size_t head_size = 232;
constexpr size_t cart_count_at = 208;
constexpr size_t target_at = 144, cycles_at = 188, event_at = 196, expiry_at = 36;
constexpr size_t bank = 16384;
constexpr size_t tail_size = 48;   // keyboard rows and joysticks
constexpr size_t rom_from_end = 8192 + 128000 + tail_size;

// Offsets and widths of the head's fields, in file order.
struct field {
    size_t at;
    int width;
};
constexpr field head_fields[] = {
    {0, 4},   {4, 4},   {8, 4},   {12, 4},  {16, 4},  {20, 4},  {24, 4},  {28, 4},  {32, 4},  {36, 8},
    {44, 4},  {48, 4},  {52, 4},  {56, 4},  {60, 4},  {64, 4},  {68, 4},  {72, 4},  {76, 4},  {80, 4},
    {84, 4},  {88, 4},  {92, 4},  {96, 4},  {100, 4}, {104, 4}, {108, 4}, {112, 4}, {116, 4}, {120, 4},
    {124, 4}, {128, 4}, {132, 4}, {136, 4}, {140, 4}, {144, 8}, {152, 4}, {156, 4}, {160, 4}, {164, 4},
    {168, 4}, {172, 4}, {176, 4}, {180, 4}, {184, 4}, {188, 8}, {196, 8}, {204, 4}, {208, 4}, {212, 4},
    {216, 4}, {220, 4}, {224, 4}, {228, 4},
};
constexpr size_t u64_fields[] = {expiry_at, target_at, cycles_at, event_at};

bool is_gzip(const uint8_t *data, size_t size) { return size >= 2 && data[0] == 0x1F && data[1] == 0x8B; }

bool has_header(const std::vector<uint8_t> &content) {
    return content.size() >= 8 && std::memcmp(content.data(), "TO7STATE", 8) == 0;
}

// The machine's state now, in the headerless layout.
std::vector<uint8_t> headerless_now() {
    static to7_state_pieces_t pieces;
    to7_state_pieces(pieces);
    std::vector<uint8_t> out;
    for (int i = 0; i < pieces.count; ++i)
        out.insert(out.end(), pieces.piece[i].data, pieces.piece[i].data + pieces.piece[i].size);
    return out;
}

std::vector<uint8_t> gunzip_file(const std::string &path) {
    std::vector<uint8_t> out;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) fuzz::fail("cannot open %s", path.c_str());
    uint8_t buffer[16384];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
    gzclose(f);
    return out;
}

void gzip_file(const std::string &path, const uint8_t *data, size_t size) {
    gzFile f = gzopen(path.c_str(), "wb1");
    if (!f) fuzz::fail("cannot write %s", path.c_str());
    if (size && gzwrite(f, data, static_cast<unsigned>(size)) != static_cast<int>(size)) fuzz::fail("gzwrite failed");
    if (gzclose(f) != Z_OK) fuzz::fail("gzclose failed");
}

// A running machine to load over; the cartridge banks inserted vary with
// the input, so that loads both grow and shrink them.
void start(uint32_t choice) {
    static const std::vector<uint8_t> rom = fuzz::test_rom("snapshot_busy");
    fuzz::start_machine(rom);
    const int banks = static_cast<int>(choice % 3);
    if (banks) {
        std::vector<uint8_t> image(bank * banks);
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i / bank + 1);
        image[1] = 0x20;
        const std::string path = fuzz::write_file("c.m7", image);
        FUZZ_CHECK(to7_load_memo7(path.c_str()), "cartridge refused: %s", to7_error_text);
        to7_cold_reset();
    }
    fuzz::run_until(-1, 2);
}

// A frame ends with the processor at its cycle target, past it by at most
// an instruction and an interrupt entry.
void run_checked_frame(int frame) {
    to7_run_frame();
    cpu6809_regs r;
    cpu6809_get_regs(&r);
    FUZZ_CHECK(r.cycles >= to7_cycle_target && r.cycles - to7_cycle_target < 64,
               "frame %d after a load ended at cycle %llu with target %llu", frame,
               static_cast<unsigned long long>(r.cycles), static_cast<unsigned long long>(to7_cycle_target));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::scoped_work_dir in_work_dir;
    const uint32_t h = fuzz::hash(data, size);
    start(h);
    const fuzz::machine_copy before = fuzz::copy_machine();

    // Mostly gzipped; a gzip input, and now and then a plain one (which zlib
    // reads as it is), written as they are.
    const std::string path = fuzz::work_dir() + "/s.stz";
    if (is_gzip(data, size) || h % 8 == 7)
        fuzz::write_file("s.stz", data, size);
    else
        gzip_file(path, data, size);
    const bool loaded = to7_load_state(path.c_str());
    if (fuzz::expect_valid) FUZZ_CHECK(loaded, "a seed snapshot was refused: %s", to7_error_text);
    if (!loaded) {
        const fuzz::machine_copy after = fuzz::copy_machine();
        FUZZ_CHECK(after == before, "a refused snapshot changed the machine: %s", fuzz::difference(before, after).c_str());
        to7_release();
        return 0;
    }

    const to7_mem_config_t &m = to7_mem_config;
    FUZZ_CHECK(m.cart_count >= 0 && m.cart_count <= 4 && m.cart_size == 16384 && m.ram_count == 8 &&
                   m.ram_size == 16384 && m.rom_count == 1 && m.rom_size == 8192,
               "loaded memory counts %d %d %d %d %d %d", m.cart_count, m.cart_size, m.ram_count, m.ram_size,
               m.rom_count, m.rom_size);
    for (int i = 0; i < m.cart_count; ++i) FUZZ_CHECK(m.cart_bank[i], "cartridge bank %d missing", i);

    // The loaded state in the headerless layout: a headerless input's banks
    // and picture as the input had them. Saved again (with a header), it is
    // a file that loads to the same state and saves to itself.
    const std::vector<uint8_t> content = gunzip_file(path);
    const std::vector<uint8_t> state = headerless_now();
    if (!has_header(content)) {
        FUZZ_CHECK(state.size() == content.size(), "the loaded state holds %zu bytes, the file had %zu", state.size(),
                   content.size());
        FUZZ_CHECK(std::equal(state.begin() + head_size, state.end() - tail_size, content.begin() + head_size),
                   "the loaded banks or picture differ from the file's");
    }
    FUZZ_CHECK(to7_save_state("a.stz"), "saving the loaded state failed");
    if (h % 4 == 0) {
        const std::vector<uint8_t> first = gunzip_file(fuzz::work_dir() + "/a.stz");
        FUZZ_CHECK(to7_load_state("a.stz"), "a saved state was refused: %s", to7_error_text);
        FUZZ_CHECK(headerless_now() == state, "loading a saved state gave another state");
        FUZZ_CHECK(to7_save_state("b.stz"), "saving the reloaded state failed");
        const std::vector<uint8_t> second = gunzip_file(fuzz::work_dir() + "/b.stz");
        FUZZ_CHECK(first == second, "loading and saving a saved state changed it");
    }

    for (int frame = 0; frame < 3; ++frame) {
        to7_key_event(static_cast<int>((h >> (8 * frame)) % 91), 1);
        run_checked_frame(frame);
    }
    to7_release_keys();
    run_checked_frame(3);
    to7_release();
    return 0;
}

namespace {

// Unpacks a gzip input into data (at most max_size bytes); false when it is
// not a complete gzip stream that fits.
bool unpack(uint8_t *data, size_t &size, size_t max_size) {
    std::vector<uint8_t> out(max_size);
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
    z.next_in = data;
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    const size_t produced = out.size() - z.avail_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END) return false;
    std::memcpy(data, out.data(), produced);
    size = produced;
    return true;
}

// Packs data as a gzip stream, then damages it: cut short or one byte changed.
size_t pack_damaged(uint8_t *data, size_t size, size_t max_size, fuzz::rng &rng) {
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(size)) + 32);
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return size;
    z.next_in = data;
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    size_t packed = out.size() - z.avail_out;
    deflateEnd(&z);
    if (packed > max_size || packed < 20) return size;
    if (rng.below(2))
        packed -= 1 + rng.below(static_cast<uint32_t>(std::min<size_t>(packed - 2, 64)));   // lose the trailer and more
    else
        out[rng.below(static_cast<uint32_t>(packed))] ^= static_cast<uint8_t>(1 + rng.below(255));
    std::memcpy(data, out.data(), packed);
    return packed;
}

uint64_t edge_value(fuzz::rng &rng, uint64_t around) {
    static constexpr uint64_t edges[] = {0, 1, 2, 3, 4, 5, 7, 8, 15, 16, 0x7F, 0x80, 0xFF, 0x100, 0xFFFF, 0x10000,
                                         0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x100000000ull, ~0ull, ~0ull - 1,
                                         0x7FFFFFFFFFFFFFFFull};
    switch (rng.below(4)) {
    case 0: return edges[rng.below(sizeof edges / sizeof edges[0])];
    case 1: return around + rng.below(33) - 16;
    case 2: return ~uint64_t{0} - rng.below(70000);   // just short of 2^64
    default: return static_cast<uint32_t>(-static_cast<int32_t>(rng.below(9)));   // small negative ints
    }
}

void set_field(uint8_t *p, int width, uint64_t value) {
    if (width == 8)
        fuzz::put_le64(p, value);
    else
        fuzz::put_le32(p, static_cast<uint32_t>(value));
}

uint64_t get_field(const uint8_t *p, int width) { return width == 8 ? fuzz::get_le64(p) : fuzz::get_le32(p); }

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t max_size, unsigned seed) {
    fuzz::rng rng(seed);
    if (is_gzip(data, size) && !unpack(data, size, max_size)) return LLVMFuzzerMutate(data, size, max_size);
    if (size < head_size + rom_from_end) return LLVMFuzzerMutate(data, size, max_size);

    const uint32_t choice = rng.below(12);
    if (choice <= 3) {
        // A head field to an edge value, or near what it holds.
        const field f = head_fields[rng.below(sizeof head_fields / sizeof head_fields[0])];
        set_field(data + f.at, f.width, edge_value(rng, get_field(data + f.at, f.width)));
    } else if (choice == 4) {
        // The counters against each other: target, event or expiry a few
        // frames from the cycle counter, either way.
        const size_t to = u64_fields[rng.below(4)];
        const uint64_t cycles = fuzz::get_le64(data + cycles_at);
        const int64_t frames = static_cast<int64_t>(rng.below(7)) - 3;
        const int64_t slack = static_cast<int64_t>(rng.below(129)) - 64;
        fuzz::put_le64(data + to, cycles + static_cast<uint64_t>(frames * 19968 + slack));
    } else if (choice == 5) {
        // Another cartridge count, the banks added or removed with it.
        const uint32_t stored = fuzz::get_le32(data + cart_count_at);
        const uint32_t count = rng.below(5);
        if (stored <= 4) {
            const size_t old_bytes = stored * bank, new_bytes = count * bank;
            if (size - old_bytes + new_bytes <= max_size) {
                std::memmove(data + head_size + new_bytes, data + head_size + old_bytes, size - head_size - old_bytes);
                if (new_bytes > old_bytes) std::memset(data + head_size + old_bytes, 0x20, new_bytes - old_bytes);
                size = size - old_bytes + new_bytes;
            }
        }
        fuzz::put_le32(data + cart_count_at, rng.below(8) ? count : static_cast<uint32_t>(rng.next()));
    } else if (choice == 6) {
        // A keyboard row or joystick value to an edge value.
        uint8_t *p = data + size - tail_size + 4 * rng.below(12);
        set_field(p, 4, edge_value(rng, fuzz::get_le32(p)));
    } else if (choice == 7) {
        // Cut short (often at a field boundary) or a few bytes too many.
        if (rng.below(2)) {
            size = rng.below(2) ? head_fields[rng.below(sizeof head_fields / sizeof head_fields[0])].at
                                : rng.below(static_cast<uint32_t>(size));
        } else {
            const size_t extra = std::min<size_t>(1 + rng.below(8), max_size - size);
            std::memset(data + size, 0, extra);
            size += extra;
        }
    } else if (choice == 8) {
        return pack_damaged(data, size, max_size, rng);
    } else if (choice == 9) {
        // The code that runs: a window of the ROM bank.
        const size_t rom = size - rom_from_end;
        const size_t at = rom + rng.below(8192 - 64);
        LLVMFuzzerMutate(data + at, 64, 64);
    } else {
        // A window anywhere: head, RAM, picture.
        const size_t at = rng.below(static_cast<uint32_t>(size - 64));
        const size_t n = 1 + rng.below(64);
        LLVMFuzzerMutate(data + at, n, n);
    }
    return size;
}
