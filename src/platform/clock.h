// The handheld's CPU clock, 224 to 432 MHz, set through the clock-control
// registers (physical 0x10000000) and the memory controller's refresh timer
// (physical 0x13010000) of its system-on-chip, reached through "/dev/mem".
//
// Only the handheld build (CMake option SEPTANTE_HANDHELD_CLOCK) maps and
// writes the registers; elsewhere those addresses belong to something else,
// so the module only records the frequency. Main thread only.
#pragma once

#include <cstdint>

constexpr int hh_clock_default_mhz = 336;
constexpr int hh_clock_min_mhz = 224;
constexpr int hh_clock_max_mhz = 432;

// Whether this build maps and writes the registers (the handheld build).
extern const bool hh_clock_control;

// What the five registers receive for one frequency.
struct hh_clock_registers_t {
    uint32_t divider;     // 0x1000006C: f / 96 MHz - 1
    uint32_t control;     // 0x10000000: 0x40022220
    uint32_t pll;         // 0x10000010: ((f / 6 MHz) - 2) << 23 | 0x120
    uint16_t refresh;     // 0x1301008C and 0x13010088: cycles in 15.625 us / 64, + 1, at most 255
};

// The register values for a frequency (limited to 224..432 MHz).
hh_clock_registers_t hh_clock_registers(int mhz);

void hh_clock_init();       // maps the register windows (handheld build only); hh_clock_exit runs at exit
void hh_clock_set(int mhz); // applies an accepted frequency that differs from the current one
void hh_clock_exit();       // back to 336 MHz, unmaps, flushes the streams and syncs
int  hh_clock_current();    // the frequency last applied, in MHz

// Points the register writes at ordinary memory of the windows' sizes (128
// and 144 bytes) instead of "/dev/mem" (tests); hh_clock_exit forgets them.
void hh_clock_use_windows(volatile uint8_t *clock_window, volatile uint8_t *memory_window);
