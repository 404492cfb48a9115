// One emulated TV frame: 312 lines of 64 cycles, each run as slices of 12,
// 40 and 12 cycles, with the gate array's display-window flags set during
// the 40 visible cycles of a line and the 200 picture lines.
#include <cstdint>

#include "../cpu/cpu6809.h"
#include "io.h"
#include "memory.h"
#include "to7.h"

uint64_t to7_cycle_target;

namespace {

constexpr int border_lines = 56;
constexpr int picture_lines = 200;
constexpr int left_cycles = 12;
constexpr int visible_cycles = 40;
constexpr int right_cycles = 12;

int &line_flags() { return to7_gate_array[2]; }    // 0xE7E6
int &frame_flags() { return to7_gate_array[3]; }   // 0xE7E7

void run_slice(int cycles) {
    to7_cycle_target += static_cast<uint64_t>(cycles);
    cpu6809_run(to7_cycle_target);
}

void run_lines(int count) {
    for (int line = 0; line < count; ++line) {
        run_slice(left_cycles);
        line_flags() |= TO7_LINE_WINDOW_BIT;
        run_slice(visible_cycles);
        line_flags() &= ~TO7_LINE_WINDOW_BIT;
        run_slice(right_cycles);
    }
}

}  // namespace

void to7_run_frame() {
    if (!to7_ready) return;
    run_lines(border_lines);
    frame_flags() |= TO7_FRAME_WINDOW_BIT;
    run_lines(picture_lines);
    frame_flags() &= ~TO7_FRAME_WINDOW_BIT;
    run_lines(border_lines);
}
