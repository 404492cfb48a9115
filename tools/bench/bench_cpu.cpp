// Processor benchmark: a loop of loads, stores, 8- and 16-bit arithmetic,
// indexed and direct addressing, stack operations, subroutine calls and
// branches, run in flat memory for a fixed number of emulated cycles in
// frame-sized slices. Prints emulated MHz and host nanoseconds per emulated
// cycle for each repetition, then the median.
//
// Usage: bench_cpu [millions of cycles per repetition, default 2000] [repetitions, default 5]
#include "cpu6809.h"
#include "flat_memory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int ORIGIN = 0x1000;
constexpr uint64_t FRAME_CYCLES = 19968;

using flat::memory;

constexpr uint8_t program[] = {
    0x10, 0xCE, 0x80, 0x00,         // 1000 start: LDS #$8000
    0xCE, 0x70, 0x00,               // 1004 outer: LDU #$7000
    0x8E, 0x20, 0x00,               // 1007 LDX #$2000
    0x10, 0x8E, 0x30, 0x00,         // 100A LDY #$3000
    0xC6, 0x40,                     // 100E LDB #64
    0xA6, 0x80,                     // 1010 inner: LDA ,X+
    0x8B, 0x03,                     // 1012 ADDA #3
    0xA7, 0xA0,                     // 1014 STA ,Y+
    0x34, 0x06,                     // 1016 PSHS A,B
    0xEC, 0x02,                     // 1018 LDD 2,X
    0xC3, 0x12, 0x34,               // 101A ADDD #$1234
    0xED, 0x3E,                     // 101D STD -2,Y
    0x35, 0x06,                     // 101F PULS A,B
    0xA8, 0x85,                     // 1021 EORA B,X
    0x81, 0x80,                     // 1023 CMPA #$80
    0x25, 0x03,                     // 1025 BLO skip
    0x40,                           // 1027 NEGA
    0x97, 0x40,                     // 1028 STA <$40
    0x8D, 0x05,                     // 102A skip: BSR sub
    0x5A,                           // 102C DECB
    0x26, 0xE1,                     // 102D BNE inner
    0x20, 0xD3,                     // 102F BRA outer
    0x33, 0x5F,                     // 1031 sub: LEAU -1,U
    0xA7, 0xC4,                     // 1033 STA ,U
    0x39,                           // 1035 RTS
};

} // namespace

int main(int argc, char **argv)
{
    const long millions = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
    const long repetitions = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 5;
    if (millions <= 0 || repetitions <= 0) {
        std::fprintf(stderr, "usage: bench_cpu [millions of cycles] [repetitions]\n");
        return 1;
    }
    const uint64_t cycles_per_run = static_cast<uint64_t>(millions) * 1000000u;

    std::memcpy(memory + ORIGIN, program, sizeof program);
    memory[0xFFFE] = ORIGIN >> 8;
    memory[0xFFFF] = ORIGIN & 0xFF;
    cpu6809_init(&flat::bus);
    cpu6809_reset();

    std::vector<double> mhz;
    for (long r = 0; r < repetitions; ++r) {
        const uint64_t start_cycles = cpu6809_get_cycles();
        const uint64_t end = start_cycles + cycles_per_run;
        uint64_t instructions = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (uint64_t target = start_cycles + FRAME_CYCLES; ; target += FRAME_CYCLES) {
            instructions += static_cast<uint64_t>(cpu6809_run(std::min(target, end)));
            if (target >= end) break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        const double cycles = static_cast<double>(cpu6809_get_cycles() - start_cycles);
        mhz.push_back(cycles / seconds / 1e6);
        std::printf("run %ld: %.0f emulated MHz, %.3f ns per cycle, %.1f M instructions/s\n", r + 1, mhz.back(),
                    seconds * 1e9 / cycles, static_cast<double>(instructions) / seconds / 1e6);
    }
    std::sort(mhz.begin(), mhz.end());
    const double median = mhz[mhz.size() / 2];
    std::printf("median: %.0f emulated MHz, %.3f ns per emulated cycle\n", median, 1e3 / median);
    return 0;
}
