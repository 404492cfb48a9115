// One emulated TV frame: 312 lines of 64 cycles, the 40 visible cycles of a
// line starting 12 cycles in, the 200 picture lines after 56 border lines.
//
// The frame runs as one processor run. The gate array's display-window
// flags are worked out when the program reads them, from the cycle at
// which the reading step began: they read as if the frame were run line by
// line in slices of 12, 40 and 12 cycles with the flags set and cleared
// between the slices, a step belonging to the slice in which it begins.
#include <cstdint>

#include "../cpu/cpu6809.h"
#include "io.h"
#include "memory.h"
#include "to7.h"

uint64_t to7_cycle_target;

namespace {

constexpr int line_cycles = TO7_LINE_CYCLES;
constexpr int left_cycles = 12;
constexpr int visible_cycles = 40;

int &line_flags() { return to7_gate_array[2]; }    // 0xE7E6
int &frame_flags() { return to7_gate_array[3]; }   // 0xE7E7

}  // namespace

to7_frame_clock_t to7_frame_clock;

int to7_line_window() {
    const uint64_t step = cpu6809_iteration_cycle();
    const uint64_t first = to7_frame_clock.start;
    // The first slice still sees the flag as the frame found it.
    if (!to7_frame_clock.running || step < first + left_cycles) return line_flags() & TO7_LINE_WINDOW_BIT;
    const int column = static_cast<int>((step - first) % line_cycles);
    return column >= left_cycles && column < left_cycles + visible_cycles ? TO7_LINE_WINDOW_BIT : 0;
}

void to7_run_frame() {
    if (!to7_ready) return;
    to7_frame_clock.start = to7_cycle_target;
    to7_cycle_target += TO7_FRAME_CYCLES;
    to7_frame_clock.running = true;
    cpu6809_run(to7_cycle_target);
    to7_frame_clock.running = false;
    line_flags() &= ~TO7_LINE_WINDOW_BIT;
    frame_flags() &= ~TO7_FRAME_WINDOW_BIT;
}
