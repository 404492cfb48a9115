// Sound sampling: the buzzer (MC6846 CP2) and the game PIA's 6-bit converter
// are plain levels, mixed by summing; each change fills the 22050 Hz slots
// since the previous one with the mix that held until then.
#include "sound.h"

#include <algorithm>
#include <cstring>

#include "to7.h"

namespace {

constexpr uint64_t FRAME_CYCLES = TO7_FRAME_CYCLES;
constexpr uint64_t SLOT_RATE = 22050;
constexpr uint64_t CYCLES_PER_SECOND = FRAME_CYCLES * 50;   // 998400

to7_sound_sink_fn sound_sink;

void fill(int from, int to, int level) {
    if (to > from) std::fill(to7_sound_buf + from, to7_sound_buf + to, static_cast<uint16_t>(level));
}

}  // namespace

uint16_t to7_sound_buf[TO7_SOUND_SLOTS];
int      to7_sound_index;
int      to7_sound_level;
int      to7_sound_levels[2];

void to7_sound_set_level(uint64_t cycles, to7_sound_source source, int level) {
    int slot = static_cast<int>((cycles % FRAME_CYCLES) * SLOT_RATE / CYCLES_PER_SECOND);
    // Behind the fill point: the frame has ended before its end-of-frame step.
    if (slot < to7_sound_index) slot = TO7_SOUND_SLOTS;
    fill(to7_sound_index, slot, to7_sound_level);
    to7_sound_levels[static_cast<int>(source)] = level;
    to7_sound_level = to7_sound_levels[0] + to7_sound_levels[1];
    to7_sound_index = slot;
}

void to7_sound_reset() {
    std::memset(to7_sound_buf, 0, sizeof to7_sound_buf);
    to7_sound_index = 0;
    to7_sound_level = 0;
    to7_sound_levels[0] = to7_sound_levels[1] = 0;
}

void to7_sound_end_frame() {
    // The frame as it sounds: the held level lasts to the frame's end (a
    // silent tail would be a step to the lowest level, a click).
    const int held_from = std::clamp(to7_sound_index, 0, TO7_SOUND_FRAME_SLOTS);
    fill(held_from, TO7_SOUND_FRAME_SLOTS, to7_sound_level);
    if (sound_sink) sound_sink(to7_sound_buf, TO7_SOUND_FRAME_SLOTS);
    to7_sound_index = 0;
    std::memset(to7_sound_buf, 0, sizeof to7_sound_buf);
}

void to7_sound_set_sink(to7_sound_sink_fn fn) { sound_sink = fn; }
