// Machine benchmark: runs whole emulated frames of a program that reads RAM,
// stores into display memory (each store redraws 8 pixels), polls a
// gate-array register and takes the 50 Hz timer interrupt, from a test ROM
// written into a temporary directory. Prints frames per second, the speed
// against real time (50 frames per second) and host nanoseconds per
// emulated cycle for each repetition, then the median.
//
// Then the rewind ring over the same program: the host time a take costs
// (average and worst), the ring's bytes per second of play and how far
// back its memory reaches. A ROM image (6144 bytes, 0xE800-0xFFFF) given as
// the third argument runs instead of the built-in program, for instance the
// demo firmware.
//
// Under tools/mips_count.sh the first repetition is counted.
//
// Usage: bench_machine [frames per repetition, default 2000] [repetitions, default 5] [ROM image]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_program.h"
#include "marks.h"
#include "to7.h"

namespace {

constexpr int frame_cycles = 19968;

using bench_machine::code;
using bench_machine::program;

bool write_rom(const char *name, const std::vector<uint8_t> &bytes) {
    std::FILE *f = std::fopen(name, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> read_rom(const char *name) {
    std::vector<uint8_t> bytes(0x1800, 0xFF);
    std::FILE *f = std::fopen(name, "rb");
    if (!f) return {};
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (got != bytes.size()) return {};
    return bytes;
}

// Sets the machine up from the program above, or the ROM image named, in a
// scratch directory.
bool set_up(const char *rom_name) {
    std::vector<uint8_t> rom(0x1800, 0xFF);   // 0xE800-0xFFFF
    for (const code &c : program)
        for (size_t i = 0; i < c.bytes.size(); ++i) rom.at(c.address - 0xE800 + i) = c.bytes[i];
    if (rom_name) rom = read_rom(rom_name);
    if (rom.empty()) return false;
    std::string dir = "/tmp/septante-bench-XXXXXX";
    if (!mkdtemp(dir.data())) return false;
    char old[4096];
    if (!getcwd(old, sizeof old) || chdir(dir.c_str()) != 0) return false;
    const bool ok = write_rom("to770.rom", rom) && to7_init(4);
    std::remove("to770.rom");
    if (chdir(old) != 0 || rmdir(dir.c_str()) != 0 || !ok) return false;
    to7_build_palette();
    to7_cold_reset();
    return true;
}

// Runs `frames` frames keeping states as the main loop does, timing each
// frame's end-of-frame step that took one.
void measure_rewind(long frames) {
    to7_timeline_clear();
    double total = 0, worst = 0, worst_later = 0;
    long takes = 0;
    for (long i = 0; i < frames; ++i) {
        to7_run_frame();
        const auto start = std::chrono::steady_clock::now();
        to7_timeline_end_frame();
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        if ((i + 1) % TO7_TIMELINE_TAKE_FRAMES != 0) continue;
        ++takes;
        total += took.count();
        worst = std::max(worst, took.count());
        if (takes > 1) worst_later = std::max(worst_later, took.count());
    }
    const to7_timeline_stats_t stats = to7_timeline_stats();
    std::printf("rewind: %ld takes, %.1f us average, %.1f us worst, %.1f us worst after the first (which makes "
                "the reference); %.0f bytes per second of play, %.0f s reach in %zu MB\n",
                takes, takes ? total / static_cast<double>(takes) : 0.0, worst, worst_later,
                to7_timeline_bytes_per_second(stats), to7_timeline_reach_seconds(stats), TO7_TIMELINE_BYTES >> 20);
}

}  // namespace

int main(int argc, char **argv) {
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
    const long repetitions = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 5;
    if (frames < 1 || frames > 10000000 || repetitions < 1 || repetitions > 1000) {
        std::fprintf(stderr, "usage: %s [frames 1-10000000] [repetitions 1-1000]\n", argv[0]);
        return 2;
    }
    if (!set_up(argc > 3 ? argv[3] : nullptr)) {
        std::fprintf(stderr, "set-up failed: %s\n", to7_error_text);
        return 1;
    }
    std::vector<double> rates;
    for (long r = 0; r < repetitions; ++r) {
        const auto start = std::chrono::steady_clock::now();
        if (r == 0) mips_count_mark(1);
        for (long i = 0; i < frames; ++i) to7_run_frame();
        if (r == 0) mips_count_mark(2);
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        const double fps = static_cast<double>(frames) / seconds.count();
        rates.push_back(fps);
        std::printf("run %ld: %.0f frames/s, %.1f x real time, %.2f ns per emulated cycle\n", r + 1, fps,
                    fps / 50, 1e9 / (fps * frame_cycles));
    }
    std::sort(rates.begin(), rates.end());
    const double median = rates[rates.size() / 2];
    std::printf("median: %.0f frames/s, %.1f x real time, %.2f ns per emulated cycle\n", median, median / 50,
                1e9 / (median * frame_cycles));
    measure_rewind(frames);
    return 0;
}
