// Machine state snapshots: view the machine as a state record, encode it
// as little-endian fields through a gzip stream, and back.
#include "snapshot.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "durable_file.h"
#include "host_file.h"
#include "io.h"
#include "keyboard.h"
#include "mc6846.h"
#include "memory.h"
#include "timeline.h"
#include "to7.h"

namespace {

constexpr int CART_MAX = 4;
constexpr int CART_SIZE = 16384;
constexpr int RAM_COUNT = 8;
constexpr int RAM_SIZE = 16384;
constexpr int ROM_COUNT = 1;
constexpr int ROM_SIZE = 8192;
constexpr int PIXELS = 320 * 200;

// Everything a snapshot holds, in file order. The banks and the picture are
// pointers: into a state_storage for a load, at the machine itself for a
// save or a list of pieces.
struct machine_state {
    to7_mc6846_t mc6846;
    to7_pia_t sys_pia, game_pia;
    int gate_array[4];
    to7_banking_t banking;
    uint64_t cycle_target;
    cpu6809_regs regs;
    int32_t irq_line;
    to7_mem_config_t config;   // the counts and sizes; its bank pointers are not stored
    uint8_t *cart[CART_MAX];
    uint8_t *ram[RAM_COUNT];
    uint8_t *rom;
    uint16_t *frame;
    to7_keyboard_state_t keyboard;
};

struct state_storage {
    uint8_t cart[CART_MAX][CART_SIZE];
    uint8_t ram[RAM_COUNT][RAM_SIZE];
    uint8_t rom[ROM_SIZE];
    uint16_t frame[PIXELS];
};

// The sections of a state, in the order of the fields of a headerless
// state. The memory counts and sizes come before the banks they give the
// size of.
enum section : int {
    SEC_MC6846, SEC_SYS_PIA, SEC_GAME_PIA, SEC_GATE_ARRAY, SEC_BANKING, SEC_CYCLE_TARGET, SEC_CPU, SEC_MEMORY,
    SEC_CARTRIDGE, SEC_RAM, SEC_ROM, SEC_PICTURE, SEC_KEYBOARD, SEC_COUNT
};
constexpr int SEC_FIRST_BANK = SEC_CARTRIDGE;   // the sections from here are sized by SEC_MEMORY
constexpr char section_tags[SEC_COUNT][5] = {
    "MC46", "SPIA", "GPIA", "GATE", "BANK", "TIME", "CPU ", "MEMC", "CART", "RAM ", "ROM ", "SCRN", "KEYS",
};

// A state with a header: the magic, the version (4 bytes), then sections
// to the end, each a 4-character tag, its size (4 bytes) and its fields.
constexpr char state_magic[8] = {'T', 'O', '7', 'S', 'T', 'A', 'T', 'E'};
constexpr size_t STATE_HEADER_SIZE = sizeof state_magic + 4;
constexpr size_t SECTION_HEADER_SIZE = 8;

// Where a content comes from: a file (or an archive's entry), with or
// without a header, or the time ring, which keeps the headerless layout.
enum class state_layout { file, headerless };

template <class Io>
void walk_section(int id, machine_state &s, Io &io) {
    switch (id) {
    case SEC_MC6846: to7_walk_fields(s.mc6846, io); break;
    case SEC_SYS_PIA: to7_walk_fields(s.sys_pia, io); break;
    case SEC_GAME_PIA: to7_walk_fields(s.game_pia, io); break;
    case SEC_GATE_ARRAY: to7_walk_gate_array(s.gate_array, io); break;
    case SEC_BANKING: to7_walk_fields(s.banking, io); break;
    case SEC_CYCLE_TARGET: io.u64(s.cycle_target); break;
    case SEC_CPU:
        cpu6809_walk_fields(s.regs, io);
        io.i32(s.irq_line);
        break;
    case SEC_MEMORY: to7_walk_fields(s.config, io); break;
    case SEC_CARTRIDGE:
        for (int i = 0; i < s.config.cart_count; ++i) io.bytes(s.cart[i], CART_SIZE);
        break;
    case SEC_RAM:
        for (uint8_t *bank : s.ram) io.bytes(bank, RAM_SIZE);
        break;
    case SEC_ROM: io.bytes(s.rom, ROM_SIZE); break;
    case SEC_PICTURE: io.u16s(s.frame, PIXELS); break;
    case SEC_KEYBOARD: to7_walk_fields(s.keyboard, io); break;
    default: break;
    }
}

// Sections [first, end) one after the other, as a headerless state holds them.
template <class Io>
void walk_sections(machine_state &s, Io &io, int first = 0, int end = SEC_COUNT) {
    for (int id = first; id < end; ++id) walk_section(id, s, io);
}

// Counts the bytes a walk encodes.
struct byte_counter {
    size_t size = 0;
    void i32(int32_t) { size += 4; }
    void u64(uint64_t) { size += 8; }
    void u16s(const uint16_t *, size_t n) { size += 2 * n; }
    void bytes(const uint8_t *, size_t n) { size += n; }
};

size_t section_size(int id, machine_state &s) {
    byte_counter counter;
    walk_section(id, s, counter);
    return counter.size;
}

// Encodes fields into a gzip stream through a small buffer, built in memory
// and then written as one file.
class gz_writer {
public:
    gz_writer() { ok_ = deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~gz_writer() { deflateEnd(&z_); }
    gz_writer(const gz_writer &) = delete;
    gz_writer &operator=(const gz_writer &) = delete;
    void i32(int32_t v) { put(static_cast<uint32_t>(v), 4); }
    void u32(uint32_t v) { put(v, 4); }
    void u64(uint64_t v) { put(v, 8); }
    void u16s(const uint16_t *p, size_t n) {
        for (size_t i = 0; i < n; ++i) put(p[i], 2);
    }
    void bytes(const uint8_t *p, size_t n) {
        flush();
        deflate_bytes(p, n, Z_NO_FLUSH);
    }
    void text(const char *p, size_t n) {
        for (size_t i = 0; i < n; ++i) put(static_cast<uint8_t>(p[i]), 1);
    }
    // The whole stream, or false.
    bool finish(std::vector<uint8_t> &out) {
        flush();
        deflate_bytes(nullptr, 0, Z_FINISH);
        out_.resize(z_.total_out);
        out.swap(out_);
        return ok_;
    }

private:
    void put(uint64_t v, int n) {
        if (used_ + n > sizeof buf_) flush();
        for (int i = 0; i < n; ++i) buf_[used_++] = static_cast<uint8_t>(v >> (8 * i));
    }
    void flush() {
        deflate_bytes(buf_, used_, Z_NO_FLUSH);
        used_ = 0;
    }
    // A state is far below zlib's 32-bit counts.
    void deflate_bytes(const uint8_t *p, size_t n, int mode) {
        if (!ok_ || (n == 0 && mode == Z_NO_FLUSH)) return;
        z_.next_in = const_cast<Bytef *>(p);
        z_.avail_in = static_cast<uInt>(n);
        for (;;) {
            if (out_.size() - z_.total_out < chunk) out_.resize(z_.total_out + 4 * chunk);
            z_.next_out = out_.data() + z_.total_out;
            z_.avail_out = static_cast<uInt>(out_.size() - z_.total_out);
            const int r = deflate(&z_, mode);
            if (r == Z_STREAM_END) break;
            if (r != Z_OK && r != Z_BUF_ERROR) {
                ok_ = false;
                return;
            }
            if (mode == Z_NO_FLUSH && z_.avail_in == 0) break;
        }
    }
    static constexpr size_t chunk = 65536;
    z_stream z_{};
    std::vector<uint8_t> out_;
    uint8_t buf_[4096];
    size_t used_ = 0;
    bool ok_ = true;
};

class byte_reader {
public:
    byte_reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    void i32(int32_t &v) { v = static_cast<int32_t>(get(4)); }
    void u64(uint64_t &v) { v = get(8); }
    void u16s(uint16_t *p, size_t n) {
        for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint16_t>(get(2));
    }
    void bytes(uint8_t *p, size_t n) {
        if (!take(n)) return std::memset(p, 0, n), void();
        std::memcpy(p, data_ + pos_ - n, n);
    }
    bool ok() const { return ok_; }
    bool at_end() const { return pos_ == size_; }

private:
    bool take(size_t n) {
        if (!ok_ || size_ - pos_ < n) return ok_ = false;
        pos_ += n;
        return true;
    }
    uint64_t get(int n) {
        if (!take(n)) return 0;
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint64_t{data_[pos_ - n + i]} << (8 * i);
        return v;
    }
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// The machine's registers and selectors into s, its banks and picture as
// pointers at the machine's own.
void view_machine(machine_state &s) {
    const to7_mem_config_t &m = to7_mem_config;
    s.mc6846 = to7_mc6846;
    s.sys_pia = to7_sys_pia;
    s.game_pia = to7_game_pia;
    std::memcpy(s.gate_array, to7_gate_array, sizeof s.gate_array);
    s.banking = to7_banking;
    s.cycle_target = to7_cycle_target;
    cpu6809_get_regs(&s.regs);
    s.irq_line = cpu6809_irq_line;
    s.config = m;
    for (int i = 0; i < CART_MAX; ++i) s.cart[i] = i < m.cart_count ? m.cart_bank[i] : nullptr;
    for (int i = 0; i < RAM_COUNT; ++i) s.ram[i] = m.ram_bank[i];
    s.rom = m.rom_bank[0];
    s.frame = to7_frame_buffer;
    s.keyboard = to7_keyboard_state();
}

void point_at(machine_state &s, state_storage &storage) {
    for (int i = 0; i < CART_MAX; ++i) s.cart[i] = storage.cart[i];
    for (int i = 0; i < RAM_COUNT; ++i) s.ram[i] = storage.ram[i];
    s.rom = storage.rom;
    s.frame = storage.frame;
}

// Counts and sizes this machine has, and counters the frame loop can run
// on. A save is always taken at a frame's end, where the processor's counter
// has just reached the cycle target: a target more than a frame ahead would
// keep the first slice of the next frame running for hours, one more than a
// frame behind would leave the frames empty (the machine frozen) until it
// caught up, and a counter near 2^64 would wrap in the middle of a slice,
// which then never ends. Both counters stay below TO7_CYCLE_LIMIT, which a
// running machine reaches only after 146,000 years.
bool head_fits(const machine_state &s) {
    const uint64_t frame = TO7_FRAME_CYCLES;
    const uint64_t cycles = s.regs.cycles, target = s.cycle_target;
    const bool counters_fit = cycles < TO7_CYCLE_LIMIT && target < TO7_CYCLE_LIMIT &&
                              (target >= cycles ? target - cycles : cycles - target) <= frame;
    const to7_mem_config_t &m = s.config;
    return m.cart_count >= 0 && m.cart_count <= CART_MAX && m.cart_size == CART_SIZE &&
           m.ram_count == RAM_COUNT && m.ram_size == RAM_SIZE && m.rom_count == ROM_COUNT &&
           m.rom_size == ROM_SIZE && counters_fit;
}

struct inflate_stream {
    z_stream z{};
    bool open = false;
    ~inflate_stream() {
        if (open) inflateEnd(&z);
    }
};

bool gzip_member_at(const uint8_t *data, size_t size, size_t pos) {
    return size - pos >= 2 && data[pos] == 0x1F && data[pos + 1] == 0x8B;
}

// A state file's content as zlib's gzip reader gives it: bytes that do not
// start as gzip are taken as they are; otherwise the gzip members one after
// the other, each complete with its check, and anything after the last one
// ignored. False on a gzip error or for more than `limit` bytes.
bool uncompress(const uint8_t *data, size_t size, size_t limit, std::vector<uint8_t> &out) {
    if (!gzip_member_at(data, size, 0)) {
        if (size > limit) return false;
        out.assign(data, data + size);
        return true;
    }
    inflate_stream s;
    if (inflateInit2(&s.z, 16 + MAX_WBITS) != Z_OK) return false;
    s.open = true;
    out.resize(limit + 1);
    size_t pos = 0, used = 0;
    for (;;) {
        // Fed in pieces that fit zlib's 32-bit counts.
        const size_t in = std::min<size_t>(size - pos, 1u << 30), room = std::min<size_t>(out.size() - used, 1u << 30);
        s.z.next_in = const_cast<Bytef *>(data + pos);
        s.z.avail_in = static_cast<uInt>(in);
        s.z.next_out = out.data() + used;
        s.z.avail_out = static_cast<uInt>(room);
        const int r = inflate(&s.z, Z_NO_FLUSH);
        pos += in - s.z.avail_in;
        used += room - s.z.avail_out;
        if (used > limit) return false;
        if (r == Z_STREAM_END) {
            if (!gzip_member_at(data, size, pos)) break;
            if (inflateReset(&s.z) != Z_OK) return false;
            continue;
        }
        // A stream cut short ends here too: no input is left and no progress is made.
        if (r != Z_OK) return false;
    }
    out.resize(used);
    return true;
}

// The whole file, regular and at most TO7_STATE_FILE_MAX bytes.
enum class read_result { done, cannot_open, damaged };
read_result read_file(const char *path, std::vector<uint8_t> &data) {
    long long size = 0;
    const to7_file f = to7_open_regular(path, &size);
    if (!f) return read_result::cannot_open;
    if (size < 0 || static_cast<unsigned long long>(size) > TO7_STATE_FILE_MAX) return read_result::damaged;
    // Read to the end, one byte more than allowed: the file may have grown.
    data.resize(TO7_STATE_FILE_MAX + 1);
    const size_t got = std::fread(data.data(), 1, data.size(), f.get());
    if (std::ferror(f.get()) || got > TO7_STATE_FILE_MAX) return read_result::damaged;
    data.resize(got);
    return read_result::done;
}

void apply(const machine_state &s) {
    to7_mem_config_t &m = to7_mem_config;
    to7_mc6846 = s.mc6846;
    to7_sys_pia = s.sys_pia;
    to7_game_pia = s.game_pia;
    std::memcpy(to7_gate_array, s.gate_array, sizeof s.gate_array);
    to7_banking = s.banking;
    to7_cycle_target = s.cycle_target;
    cpu6809_set_regs(&s.regs, CPU6809_REGS_ALL);
    // The timer is the only user of the event slot: re-install its callback
    // with the restored cycle, whatever was installed before.
    cpu6809_set_event(s.regs.event_cycle, to7_timer_expired, &to7_mc6846);
    // The line follows the chip that drives it; the stored line is kept in
    // the file for its place, and matches the status when the file was
    // saved by a running machine.
    to7_mc6846_drive_irq();
    for (int i = 0; i < s.config.cart_count; ++i) std::memcpy(m.cart_bank[i], s.cart[i], CART_SIZE);
    for (int i = 0; i < RAM_COUNT; ++i) std::memcpy(m.ram_bank[i], s.ram[i], RAM_SIZE);
    std::memcpy(m.rom_bank[0], s.rom, ROM_SIZE);
    std::memcpy(to7_frame_buffer, s.frame, sizeof to7_frame_buffer);
    to7_set_keyboard_state(s.keyboard);
    to7_map_all();
}

uint32_t le32(const uint8_t *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool has_header(const uint8_t *data, size_t size) {
    return size >= sizeof state_magic && std::memcmp(data, state_magic, sizeof state_magic) == 0;
}

struct span {
    const uint8_t *data;
    size_t size;
};

int known_section(const uint8_t *tag) {
    for (int id = 0; id < SEC_COUNT; ++id)
        if (std::memcmp(tag, section_tags[id], 4) == 0) return id;
    return -1;
}

// The sections of a state with a header, each found once. Refused: another
// version, a section header or a section that runs past the end, a known
// section twice or missing, and an unknown section that must be understood
// (its tag does not start with a lower-case letter).
bool find_sections(const uint8_t *data, size_t size, span (&found)[SEC_COUNT]) {
    if (size < STATE_HEADER_SIZE || le32(data + sizeof state_magic) != TO7_STATE_VERSION) return false;
    bool seen[SEC_COUNT] = {};
    size_t pos = STATE_HEADER_SIZE;
    while (pos < size) {
        if (size - pos < SECTION_HEADER_SIZE) return false;
        const uint8_t *tag = data + pos;
        const size_t length = le32(data + pos + 4);
        pos += SECTION_HEADER_SIZE;
        if (length > size - pos) return false;
        const int id = known_section(tag);
        if (id < 0 && !(tag[0] >= 'a' && tag[0] <= 'z')) return false;
        if (id >= 0) {
            if (seen[id]) return false;
            seen[id] = true;
            found[id] = {data + pos, length};
        }
        pos += length;
    }
    return std::all_of(std::begin(seen), std::end(seen), [](bool b) { return b; });
}

// Sections [first, end) from their spans: each must hold exactly its fields.
bool read_sections(const span (&found)[SEC_COUNT], machine_state &s, int first, int end) {
    for (int id = first; id < end; ++id) {
        byte_reader in(found[id].data, found[id].size);
        walk_section(id, s, in);
        if (!in.ok() || !in.at_end()) return false;
    }
    return true;
}

// The content into s (its banks and picture into the storage s points at),
// the memory counts and sizes checked before the banks are read.
bool decode(const uint8_t *data, size_t size, state_layout layout, machine_state &s) {
    if (layout == state_layout::file && has_header(data, size)) {
        span found[SEC_COUNT] = {};
        return find_sections(data, size, found) && read_sections(found, s, 0, SEC_FIRST_BANK) && head_fits(s) &&
               read_sections(found, s, SEC_FIRST_BANK, SEC_COUNT);
    }
    byte_reader in(data, size);
    walk_sections(s, in, 0, SEC_FIRST_BANK);
    if (!in.ok() || !head_fits(s)) return false;
    walk_sections(s, in, SEC_FIRST_BANK, SEC_COUNT);
    return in.ok() && in.at_end();
}

// Checks the content whole, then applies it (after a cold reset when asked).
bool restore(const uint8_t *data, size_t size, state_layout layout, to7_state_load how) {
    if (!to7_ready) return to7_set_error(TO7_ERR_OPEN, nullptr);
    if (!data && size) return to7_set_error(TO7_ERR_FORMAT, nullptr);
    static constexpr uint8_t nothing = 0;
    if (!data) data = &nothing;   // no bytes at all: too short, refused below
    auto storage = std::make_unique<state_storage>();
    auto state = std::make_unique<machine_state>();
    point_at(*state, *storage);
    if (!decode(data, size, layout, *state)) return to7_set_error(TO7_ERR_FORMAT, nullptr);

    // The stored cartridge replaces the inserted one, as a cartridge load does.
    const int cart_count = state->config.cart_count;
    if (cart_count != to7_mem_config.cart_count && !to7_cart_resize(cart_count)) return false;
    // The tape is not part of a state: it stays where it was. The program
    // that was recording is replaced, so its recording ends.
    if (how == to7_state_load::after_cold_reset) to7_cold_reset_keeping_tape();
    to7_k7_end_recording();
    apply(*state);
    return true;
}

}  // namespace

bool to7_save_state(const char *path) {
    if (!path || !to7_ready) return to7_set_error(TO7_ERR_OPEN, nullptr);
    auto state = std::make_unique<machine_state>();
    view_machine(*state);

    gz_writer out;
    out.text(state_magic, sizeof state_magic);
    out.u32(TO7_STATE_VERSION);
    for (int id = 0; id < SEC_COUNT; ++id) {
        out.text(section_tags[id], 4);
        out.u32(static_cast<uint32_t>(section_size(id, *state)));
        walk_section(id, *state, out);
    }
    std::vector<uint8_t> stream;
    if (!out.finish(stream) || !to7_write_file(path, stream.data(), stream.size()))
        return to7_set_error(TO7_ERR_OPEN, nullptr);
    return true;
}

bool to7_load_state(const char *path, to7_state_load how) {
    if (!path || !to7_ready) return to7_set_error(TO7_ERR_OPEN, nullptr);
    std::vector<uint8_t> file;
    switch (read_file(path, file)) {
    case read_result::cannot_open: return to7_set_error(TO7_ERR_OPEN, nullptr);
    case read_result::damaged: return to7_set_error(TO7_ERR_FORMAT, nullptr);
    case read_result::done: break;
    }
    return to7_load_state_data(file.data(), file.size(), how);
}

bool to7_load_state_data(const uint8_t *bytes, size_t size, to7_state_load how) {
    if (!to7_ready) return to7_set_error(TO7_ERR_OPEN, nullptr);
    if (!bytes && size) return to7_set_error(TO7_ERR_FORMAT, nullptr);
    std::vector<uint8_t> data;
    if (size > TO7_STATE_FILE_MAX || !uncompress(bytes, size, TO7_STATE_FILE_MAX, data))
        return to7_set_error(TO7_ERR_FORMAT, nullptr);
    return to7_load_state_bytes(data.data(), data.size(), how);
}

bool to7_load_state_bytes(const uint8_t *data, size_t size, to7_state_load how) {
    if (!restore(data, size, state_layout::file, how)) return false;
    to7_timeline_clear();
    return true;
}

bool to7_restore_state_bytes(const uint8_t *data, size_t size) {
    return restore(data, size, state_layout::headerless, to7_state_load::over_running);
}

namespace {

// Lists the fields as pieces: the runs of numbers encoded into `numbers`,
// the banks and the picture where they are.
class piece_lister {
public:
    piece_lister(to7_state_pieces_t &out) : out_(out) { out_.count = 0; }
    void i32(int32_t v) { put(static_cast<uint32_t>(v), 4); }
    void u64(uint64_t v) { put(v, 8); }
    void bytes(const uint8_t *p, size_t n) { add(p, n, bank_of(p)); }
    void u16s(const uint16_t *p, size_t n) {
        if constexpr (std::endian::native == std::endian::little) {
            add(reinterpret_cast<const uint8_t *>(p), n * 2, TO7_PIECE_FRAME);
        } else {
            for (size_t i = 0; i < n; ++i) {
                out_.frame_bytes[2 * i] = static_cast<uint8_t>(p[i]);
                out_.frame_bytes[2 * i + 1] = static_cast<uint8_t>(p[i] >> 8);
            }
            add(out_.frame_bytes, n * 2, TO7_PIECE_FRAME);
        }
    }
    void finish() { close_numbers(); }

private:
    static int bank_of(const uint8_t *p) {
        const to7_mem_config_t &m = to7_mem_config;
        for (int i = 0; i < RAM_COUNT; ++i)
            if (p == m.ram_bank[i]) return TO7_PIECE_RAM + i;
        for (int i = 0; i < CART_MAX; ++i)
            if (p == m.cart_bank[i]) return TO7_PIECE_CART + i;
        return TO7_PIECE_ROM;
    }
    void put(uint64_t v, int n) {
        if (!open_) {
            open_ = true;
            start_ = used_;
        }
        for (int i = 0; i < n; ++i) out_.numbers[used_++] = static_cast<uint8_t>(v >> (8 * i));
    }
    void close_numbers() {
        if (!open_) return;
        open_ = false;
        add_piece(out_.numbers + start_, used_ - start_, TO7_PIECE_NUMBERS);
    }
    void add(const uint8_t *p, size_t n, int kind) {
        close_numbers();
        add_piece(p, n, kind);
    }
    void add_piece(const uint8_t *p, size_t n, int kind) {
        out_.piece[out_.count++] = {p, static_cast<uint32_t>(n), kind};
    }
    to7_state_pieces_t &out_;
    size_t used_ = 0, start_ = 0;
    bool open_ = false;
};

}  // namespace

void to7_state_pieces(to7_state_pieces_t &out) {
    machine_state state;
    view_machine(state);
    piece_lister lister(out);
    walk_sections(state, lister);
    lister.finish();
}
