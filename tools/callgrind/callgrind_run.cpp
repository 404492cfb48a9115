// Workloads measured by tools/callgrind.sh under valgrind --tool=callgrind.
//
//   callgrind_run cpu|cpu-pages sieve|crc16|muldiv CYCLES
//     runs the program on the processor alone, in flat 64 KB memory behind
//     its six callbacks (cpu) or given to it as page tables as well
//     (cpu-pages), for CYCLES emulated cycles in frame-sized slices, then
//     checks the result the program stored against the same computation
//     done here; prints the cycles actually run.
//   callgrind_run machine bench|display FRAMES
//     sets the machine up with bench_machine's program or the display-heavy
//     ROM as "to770.rom" and runs FRAMES whole frames; prints the cycles.
//
// The script runs each workload at two lengths and divides the difference of
// host instructions by the difference of emulated cycles or frames, so the
// start-up cost cancels out. Exit status 1 when a result is wrong.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_program.h"
#include "cpu6809.h"
#include "flat_memory.h"
#include "to7.h"

namespace {

constexpr int cpu_origin = 0x1000;
constexpr int result_address = 0x0010;
constexpr int passes_address = 0x0012;

using flat::memory;

// The results the programs must store, computed the same way here.
int sieve_result()
{
    static bool flags[8190];
    int count = 0;
    for (bool &f : flags) f = true;
    for (int i = 0; i < 8190; ++i) {
        if (!flags[i]) continue;
        const int prime = i + i + 3;
        for (int k = i + prime; k < 8190; k += prime) flags[k] = false;
        ++count;
    }
    return count;
}

int crc16_result()
{
    unsigned crc = 0xFFFF;
    for (unsigned byte = 0; byte < 256; ++byte) {
        crc ^= byte << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return static_cast<int>(crc);
}

int muldiv_result()
{
    unsigned sum = 0;
    for (unsigned i = 1; i < 256; ++i) {
        const unsigned n = i * i, d = i / 2 + 3;
        sum = (sum + n / d + n % d) & 0xFFFF;
    }
    return static_cast<int>(sum);
}

struct cpu_program {
    const char *name;
    const char *image;
    int (*expected)();
};

const cpu_program cpu_programs[] = {
    {"sieve", "sieve.bin", sieve_result},
    {"crc16", "crc16.bin", crc16_result},
    {"muldiv", "muldiv.bin", muldiv_result},
};

bool read_file(const std::string &path, std::vector<uint8_t> &out)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    std::fclose(f);
    return !out.empty();
}

int run_cpu(const char *name, long long cycles, bool pages)
{
    const cpu_program *p = nullptr;
    for (const cpu_program &c : cpu_programs)
        if (std::strcmp(c.name, name) == 0) p = &c;
    std::vector<uint8_t> image;
    if (!p || !read_file(std::string(PROGRAM_DIR) + "/" + p->image, image) || image.size() > 0x1000) {
        std::fprintf(stderr, "no program %s\n", name);
        return 1;
    }
    std::memcpy(memory + cpu_origin, image.data(), image.size());
    memory[0xFFFE] = cpu_origin >> 8;
    memory[0xFFFF] = cpu_origin & 0xFF;
    static uint8_t *page_table[16];
    for (int i = 0; i < 16; ++i) page_table[i] = memory + i * 4096;
    cpu6809_interface bus = flat::bus;
    if (pages) bus.fetch_pages = bus.read_pages = bus.write_pages = page_table;
    cpu6809_init(&bus);
    cpu6809_reset();
    const uint64_t end = static_cast<uint64_t>(cycles);
    for (uint64_t target = TO7_FRAME_CYCLES;; target += TO7_FRAME_CYCLES) {
        cpu6809_run(target < end ? target : end);
        if (target >= end) break;
    }
    const int result = memory[result_address] << 8 | memory[result_address + 1];
    const int passes = memory[passes_address] << 8 | memory[passes_address + 1];
    const int expected = p->expected();
    std::printf("%llu cycles, %d passes, result %d\n", static_cast<unsigned long long>(cpu6809_get_cycles()), passes,
                result);
    if (passes == 0 || result != expected) {
        std::fprintf(stderr, "%s: result %d after %d passes, expected %d\n", name, result, passes, expected);
        return 1;
    }
    return 0;
}

bool write_file(const char *name, const std::vector<uint8_t> &bytes)
{
    std::FILE *f = std::fopen(name, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

int run_machine(const char *name, long frames)
{
    std::vector<uint8_t> rom;
    if (std::strcmp(name, "bench") == 0) {
        rom.assign(0x1800, 0xFF);
        for (const bench_machine::code &c : bench_machine::program)
            for (size_t i = 0; i < c.bytes.size(); ++i) rom.at(c.address - 0xE800 + i) = c.bytes[i];
    } else if (std::strcmp(name, "display") != 0 || !read_file(std::string(PROGRAM_DIR) + "/display.bin", rom)) {
        std::fprintf(stderr, "no machine program %s\n", name);
        return 1;
    }
    std::string dir = "/tmp/septante-callgrind-XXXXXX";
    char old[4096];
    if (!mkdtemp(dir.data()) || !getcwd(old, sizeof old) || chdir(dir.c_str()) != 0) return 1;
    const bool ok = write_file("to770.rom", rom) && to7_init(4);
    std::remove("to770.rom");
    if (chdir(old) != 0 || rmdir(dir.c_str()) != 0 || !ok) {
        std::fprintf(stderr, "set-up failed: %s\n", to7_error_text);
        return 1;
    }
    to7_build_palette();
    to7_cold_reset();
    for (long i = 0; i < frames; ++i) to7_run_frame();
    std::printf("%llu cycles\n", static_cast<unsigned long long>(cpu6809_get_cycles()));
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const long long count = argc == 4 ? std::atoll(argv[3]) : 0;
    if (count > 0 && std::strcmp(argv[1], "cpu") == 0) return run_cpu(argv[2], count, false);
    if (count > 0 && std::strcmp(argv[1], "cpu-pages") == 0) return run_cpu(argv[2], count, true);
    if (count > 0 && std::strcmp(argv[1], "machine") == 0) return run_machine(argv[2], static_cast<long>(count));
    std::fprintf(stderr, "usage: callgrind_run cpu|cpu-pages sieve|crc16|muldiv CYCLES | machine bench|display FRAMES\n");
    return 2;
}
