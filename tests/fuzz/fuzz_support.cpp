/*
 * Gives the fuzz targets a process-wide temporary directory, a machine booted from ROM files
 * written there, and flat byte copies of that machine's state. A target first enters the directory
 * with scoped_work_dir, then calls start_machine, which writes the ROM files before to7_init looks
 * for them. The machine lives in globals, so run_until, render_all_groups and copy_machine all act
 * on the same one. Broken set-up goes through fail and aborts, so callers get no error codes for
 * it.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "io.h"
#include "keyboard.h"
#include "memory.h"
#include "to7.h"

namespace fuzz {

bool expect_valid = false;

void fail(const char *format, ...) {
    std::fprintf(stderr, "fuzz check failed: ");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\n");
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

namespace {

// work_dir calls this before it registers remove_work_dir, so the string is constructed earlier
// and, as exit runs in reverse order, still exists when the removal reads it.
std::string &dir_storage() {
    static std::string dir;
    return dir;
}

void remove_work_dir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, as an exception leaving an exit
    // handler would terminate the process.
    std::filesystem::remove_all(dir_storage(), ec);
}

}  // namespace

const std::string &work_dir() {
    std::string &dir = dir_storage();
    if (dir.empty()) {
        // The disk drives keep paths of at most 128 characters.
        std::string base = std::filesystem::temp_directory_path().string();
        // The suffix adds 21 characters, so a 64-character base gives an 85-character directory
        // and leaves 43 of the 128 for the slash and file name.
        if (base.size() > 64) base = "/tmp";
        std::string pattern = base + "/septante-fuzz-XXXXXX";
        // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
        if (!mkdtemp(pattern.data())) fail("cannot make a temporary directory in %s", base.c_str());
        dir = pattern;
        std::atexit(remove_work_dir);
    }
    return dir;
}

// Holding a descriptor rather than a path lets the destructor return with fchdir even if the
// directory was renamed meanwhile.
scoped_work_dir::scoped_work_dir() : previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (previous_ < 0) fail("cannot open the current directory");
    if (chdir(work_dir().c_str()) != 0) fail("cannot enter %s", work_dir().c_str());
}

scoped_work_dir::~scoped_work_dir() {
    if (fchdir(previous_) != 0) fail("cannot go back to the previous directory");
    close(previous_);
}

std::string write_file(const std::string &name, const uint8_t *data, size_t size) {
    const std::string path = work_dir() + "/" + name;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write %s", path.c_str());
    // Empty input skips fwrite, since data may then be null, but still leaves an empty file.
    if (size && std::fwrite(data, 1, size, f) != size) fail("short write of %s", path.c_str());
    if (std::fclose(f) != 0) fail("cannot close %s", path.c_str());
    return path;
}

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector; test_rom catches that through its size
    // check.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> test_rom(const char *name) {
    const std::string path = std::string(SEPTANTE_FUZZ_ROMS) + "/" + name + ".rom";
    std::vector<uint8_t> rom = read_file(path);
    if (rom.size() != 0x2000) fail("%s: %zu bytes, not an 8 KB ROM bank", path.c_str(), rom.size());
    return rom;
}

void start_machine(const std::vector<uint8_t> &rom, bool with_disk) {
    if (rom.size() != 0x2000) fail("start_machine: a ROM bank of %zu bytes", rom.size());
    if (with_disk) write_file("cd90-640.rom", rom.data(), 0x800);
    write_file("to770.rom", rom.data() + 0x800, 0x1800);
    if (!to7_init(with_disk ? 5 : 4)) fail("machine set-up failed: %s", to7_error_text);
    to7_build_palette();
    to7_cold_reset();
}

int cpu_pc() {
    cpu6809_regs r;
    cpu6809_get_regs(&r);
    return r.pc;
}

bool run_until(int pc, int max_frames) {
    for (int i = 0; i < max_frames; ++i) {
        // Tested before each frame, so a machine already at pc runs none; a pc never reached, like
        // the -1 fuzz_snapshot passes, runs all max_frames.
        if (cpu_pc() == pc) return true;
        to7_run_frame();
    }
    return cpu_pc() == pc;
}

void render_all_groups() {
    const uint8_t *display = to7_mem_config.ram_bank[0];
    for (int n = 0; n < TO7_GROUPS; ++n) to7_render_group(n, display[n + 8192], display[n]);
}

bool picture_matches_memory() {
    // Copied first because the redraw overwrites the frame buffer, which stays redrawn afterwards.
    std::vector<uint16_t> shown(to7_frame_buffer, to7_frame_buffer + TO7_SCREEN_WIDTH * TO7_SCREEN_HEIGHT);
    render_all_groups();
    return std::equal(shown.begin(), shown.end(), to7_frame_buffer);
}

namespace {

template <class T>
void append(std::vector<uint8_t> &out, const T &value) {
    // Arrays bind by reference, so sizeof covers every element, not a pointer.
    const auto *p = reinterpret_cast<const uint8_t *>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

}  // namespace

machine_copy copy_machine() {
    machine_copy c;
    std::vector<uint8_t> &b = c.bytes;
    cpu6809_regs r;
    cpu6809_get_regs(&r);
    // The order fixes the offsets difference reports: nine 4-byte values put pc at bytes 32 to 35
    // and cycles from 36.
    for (int32_t v : {r.cc, r.dp, r.a, r.b, r.x, r.y, r.u, r.s, r.pc}) append(b, v);
    append(b, r.cycles);
    append(b, r.event_cycle);
    append(b, cpu6809_irq_line);
    const to7_mc6846_t &t = to7_mc6846;
    for (int v : {t.csr, t.pcr, t.ddr, t.pdr, t.wmask, t.tcr, t.latch_msb, t.latch_lsb, t.prescale}) append(b, v);
    append(b, t.expiry);
    append(b, to7_sys_pia);
    append(b, to7_game_pia);
    append(b, to7_disk_regs);
    append(b, to7_gate_array);
    const to7_banking_t &k = to7_banking;
    for (int v : {k.cart_bank_sel, k.video_half, k.ram_bank_6000, k.ram_bank_a000, k.rom_bank_sel}) append(b, v);
    append(b, to7_cycle_target);
    append(b, to7_key_rows);
    for (int v : {to7_joy1_dir, to7_joy1_prev, to7_joy2_dir, to7_joy2_prev}) append(b, v);
    const to7_mem_config_t &m = to7_mem_config;
    for (int v : {m.cart_count, m.cart_size, m.ram_count, m.ram_size, m.rom_count, m.rom_size}) append(b, v);
    for (int i = 0; i < m.cart_count && i < 4; ++i) b.insert(b.end(), m.cart_bank[i], m.cart_bank[i] + TO7_CART_BANK_SIZE);
    for (int i = 0; i < TO7_RAM_BANKS; ++i) b.insert(b.end(), m.ram_bank[i], m.ram_bank[i] + TO7_RAM_BANK_SIZE);
    b.insert(b.end(), m.rom_bank[0], m.rom_bank[0] + TO7_ROM_BANK_SIZE);
    for (int a = 0; a < 0x10000; ++a) b.push_back(to7_peek(a));   // what the pages map
    append(b, to7_frame_buffer);
    return c;
}

std::string difference(const machine_copy &a, const machine_copy &b) {
    const size_t n = std::min(a.bytes.size(), b.bytes.size());
    for (size_t i = 0; i < n; ++i)
        if (a.bytes[i] != b.bytes[i]) return "byte " + std::to_string(i) + " of the machine copy";
    if (a.bytes.size() != b.bytes.size()) return "the size of the machine copy";
    return "same";
}

uint32_t hash(const uint8_t *data, size_t size) {
    uint32_t h = 2166136261u;   // FNV-1a
    // Multiplication wraps modulo 2^32. Empty input returns the starting value, which is 1 modulo
    // 3, so fuzz_snapshot inserts one cartridge bank.
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

uint32_t get_le32(const uint8_t *p) {
    // Only the top byte needs the cast: shifted as an int, 0x80 or more would reach the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t get_le64(const uint8_t *p) { return get_le32(p) | uint64_t{get_le32(p + 4)} << 32; }
void put_le32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put_le64(uint8_t *p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace fuzz
