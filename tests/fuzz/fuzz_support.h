// What the fuzz targets share: a private working directory, input files
// written into it, the machine set up from a test ROM and run for a bounded
// number of frames, a whole-machine copy for "nothing changed" checks, and
// the check that ends the run with a message (libFuzzer then keeps the
// input as a crash).
//
// Every target is built two ways (tests/fuzz/CMakeLists.txt): with clang's
// libFuzzer for fuzzing (tools/fuzz.sh), and with the project's compiler
// against replay_main.cpp, which runs the seed corpus and the regression
// inputs once as an ordinary test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Ends the run: prints "fuzz check failed: <message>" and aborts.
[[noreturn]] void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

#define FUZZ_CHECK(condition, ...)                   \
    do {                                             \
        if (!(condition)) ::fuzz::fail(__VA_ARGS__); \
    } while (0)

// Set by the replay driver for the seed corpora: every input is a valid
// file, so a target also fails when its reader refuses it.
extern bool expect_valid;

// The process's own temporary directory, made on first use, removed at
// exit. Short, so that its paths fit every reader.
const std::string &work_dir();

// Makes the working directory current for one run (the machine finds its
// ROM files there, the front end its "./" files), and the previous one
// current again after it: libFuzzer reads corpus paths relative to it.
class scoped_work_dir {
public:
    scoped_work_dir();
    ~scoped_work_dir();
    scoped_work_dir(const scoped_work_dir &) = delete;
    scoped_work_dir &operator=(const scoped_work_dir &) = delete;

private:
    int previous_;
};

// Writes bytes to `name` in the working directory; returns the file's path.
std::string write_file(const std::string &name, const uint8_t *data, size_t size);
inline std::string write_file(const std::string &name, const std::vector<uint8_t> &bytes) {
    return write_file(name, bytes.data(), bytes.size());
}
std::vector<uint8_t> read_file(const std::string &path);

// The 8 KB ROM bank (0xE000-0xFFFF) assembled from tests/fuzz/roms or
// tests/machine/roms at build time; fails the run when it is missing.
std::vector<uint8_t> test_rom(const char *name);

// Writes the ROM files ("cd90-640.rom" from the first 2 KB when with_disk,
// "to770.rom" from the rest), sets the machine up (configuration 5 or 4),
// builds the palette and cold-resets. Fails the run when set-up fails.
void start_machine(const std::vector<uint8_t> &rom, bool with_disk = true);

// Runs frames until the processor's PC is `pc` after a frame, at most
// max_frames; true when it got there.
bool run_until(int pc, int max_frames);

// The processor's PC.
int cpu_pc();

// Redraws the whole picture from display memory; and whether the picture
// is what display memory shows (every store into it redraws its group).
void render_all_groups();
bool picture_matches_memory();

// Everything a snapshot holds and the page mapping, for equality checks.
struct machine_copy {
    std::vector<uint8_t> bytes;
    bool operator==(const machine_copy &) const = default;
};
machine_copy copy_machine();
// Where two copies first differ ("same" when they do not).
std::string difference(const machine_copy &a, const machine_copy &b);

// Small deterministic choices derived from the input (no randomness, so a
// saved input replays the same run).
uint32_t hash(const uint8_t *data, size_t size);

// Little-endian helpers.
uint32_t get_le32(const uint8_t *p);
uint64_t get_le64(const uint8_t *p);
void put_le32(uint8_t *p, uint32_t v);
void put_le64(uint8_t *p, uint64_t v);

// A small xorshift generator for the custom mutators (seeded by libFuzzer).
struct rng {
    uint64_t state;
    explicit rng(unsigned seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 32);
    }
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }
};

}  // namespace fuzz

// libFuzzer's generic mutation, usable from a custom mutator.
extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t max_size);
