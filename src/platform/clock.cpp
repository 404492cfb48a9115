/*
 * Turns a frequency in MHz into five register values and stores them through two mapped windows of
 * physical memory, while a module record keeps the frequency last accepted. hh_clock_init obtains
 * the windows, hh_clock_set changes the frequency, and hh_clock_exit restores the default before
 * letting the windows go. Without both windows the stores are skipped and only the record changes.
 */
#include "clock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifndef SEPTANTE_HANDHELD_CLOCK
#define SEPTANTE_HANDHELD_CLOCK 0
#endif

const bool hh_clock_control = SEPTANTE_HANDHELD_CLOCK;

namespace {

constexpr off_t clock_window_base = 0x10000000;    // clock control
constexpr size_t clock_window_size = 128;
constexpr off_t memory_window_base = 0x13010000;   // memory controller
constexpr size_t memory_window_size = 144;

// mem_fd tells who owns the windows: 0 or more means mmap made them, -1 means they are absent or
// lent by hh_clock_use_windows.
struct clock_module {
    int current_mhz = hh_clock_default_mhz;
    int mem_fd = -1;
    volatile uint8_t *clock_regs = nullptr;
    volatile uint8_t *memory_regs = nullptr;
    bool exit_registered = false;
};
clock_module clk;

template <typename T>
void poke(volatile uint8_t *window, uint32_t offset, T value) {
    *reinterpret_cast<volatile T *>(window + offset) = value;
}

void write_registers(int mhz) {
    if (!clk.clock_regs || !clk.memory_regs) return;
    const hh_clock_registers_t r = hh_clock_registers(mhz);
    poke<uint32_t>(clk.clock_regs, 0x6C, r.divider);
    poke<uint32_t>(clk.clock_regs, 0x00, r.control);
    poke<uint32_t>(clk.clock_regs, 0x10, r.pll);
    poke<uint16_t>(clk.memory_regs, 0x8C, r.refresh);
    poke<uint16_t>(clk.memory_regs, 0x88, r.refresh);
}

// MAP_SHARED carries the stores through to the device; with a private mapping they would land in a
// copy.
volatile uint8_t *map_window(off_t base, size_t size) {
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, clk.mem_fd, base);
    return p == MAP_FAILED ? nullptr : static_cast<volatile uint8_t *>(p);
}

// Windows given by hh_clock_use_windows are not mappings of "/dev/mem".
void unmap_windows() {
    if (clk.mem_fd >= 0) {
        if (clk.clock_regs) munmap(const_cast<uint8_t *>(clk.clock_regs), clock_window_size);
        if (clk.memory_regs) munmap(const_cast<uint8_t *>(clk.memory_regs), memory_window_size);
        close(clk.mem_fd);
    }
    clk.clock_regs = clk.memory_regs = nullptr;
    clk.mem_fd = -1;
}

}  // namespace

hh_clock_registers_t hh_clock_registers(int mhz) {
    mhz = std::clamp(mhz, hh_clock_min_mhz, hh_clock_max_mhz);
    // At 336 MHz the whole-number division gives a 2 ns period, so refresh is (7812 >> 6) + 1 =
    // 123; divider is 3 - 1 = 2 and pll is 54 << 23 | 0x120 = 0x1B000120.
    const uint32_t f = static_cast<uint32_t>(mhz) * 1000000u;
    const uint32_t period_ns = 1000000000u / f;
    const uint32_t refresh = ((15625u / period_ns) >> 6) + 1;
    return {
        f / 96000000u - 1,
        0x40022220u,
        ((f / 6000000u) - 2) << 23 | 0x120u,
        static_cast<uint16_t>(std::min(refresh, 255u)),
    };
}

void hh_clock_init() {
    if (!clk.exit_registered) {
        clk.exit_registered = true;
        std::atexit(hh_clock_exit);
    }
    if (!hh_clock_control || clk.mem_fd >= 0) return;
    clk.mem_fd = open("/dev/mem", O_RDWR);
    if (clk.mem_fd < 0) return;
    clk.clock_regs = map_window(clock_window_base, clock_window_size);
    clk.memory_regs = map_window(memory_window_base, memory_window_size);
    // One window alone is useless to write_registers, so a half success is undone, which also
    // closes mem_fd and lets a later call try again.
    if (!clk.clock_regs || !clk.memory_regs) unmap_windows();
}

void hh_clock_set(int mhz) {
    // 224..432 by one unsigned comparison, without signed overflow for any int.
    if (static_cast<unsigned>(mhz) - hh_clock_min_mhz > unsigned{hh_clock_max_mhz - hh_clock_min_mhz}) return;
    if (mhz == clk.current_mhz) return;
    clk.current_mhz = mhz;
    write_registers(mhz);
}

void hh_clock_exit() {
    // The default must be written while the windows still exist, as write_registers does nothing
    // after unmap_windows.
    if (clk.current_mhz != hh_clock_default_mhz) {
        clk.current_mhz = hh_clock_default_mhz;
        write_registers(hh_clock_default_mhz);
    }
    unmap_windows();
    fflush(nullptr);
    sync();
}

int hh_clock_current() { return clk.current_mhz; }

void hh_clock_use_windows(volatile uint8_t *clock_window, volatile uint8_t *memory_window) {
    unmap_windows();
    clk.clock_regs = clock_window;
    clk.memory_regs = memory_window;
}
