// Sound sampling: the buzzer (MC6846 CP2) and the game PIA's 6-bit converter
// are plain levels; each change fills the 22050 Hz slots since the previous
// one with the level that held until then.
#include "sound.h"

#include <algorithm>
#include <cstring>

#include "to7.h"

namespace {

constexpr uint64_t FRAME_CYCLES = TO7_FRAME_CYCLES;
constexpr uint64_t SLOT_RATE = 22050;
constexpr uint64_t CYCLES_PER_SECOND = FRAME_CYCLES * 50;   // 998400

to7_sound_sink_fn sound_sink;

void fill(int from, int to, uint8_t level) {
    if (to > from) std::memset(to7_sound_buf + from, level, static_cast<size_t>(to - from));
}

}  // namespace

uint8_t to7_sound_buf[TO7_SOUND_SLOTS];
int     to7_sound_index;
uint8_t to7_sound_level;
int16_t to7_sound_out[TO7_SOUND_OUT_FRAMES * 2];

void to7_sound_set_level(uint64_t cycles, uint8_t level) {
    int slot = static_cast<int>((cycles % FRAME_CYCLES) * SLOT_RATE / CYCLES_PER_SECOND);
    // Behind the fill point: the frame has ended before its end-of-frame step.
    if (slot < to7_sound_index) slot = TO7_SOUND_SLOTS;
    fill(to7_sound_index, slot, to7_sound_level);
    to7_sound_level = level;
    to7_sound_index = slot;
}

void to7_sound_end_frame() {
    // The frame as it sounds: the held level lasts to the frame's end (a
    // silent tail would be a step to the lowest level, a click).
    uint8_t heard[TO7_SOUND_SLOTS];
    const int held_from = std::clamp(to7_sound_index, 0, TO7_SOUND_SLOTS);
    std::memcpy(heard, to7_sound_buf, static_cast<size_t>(held_from));
    std::memset(heard + held_from, to7_sound_level, static_cast<size_t>(TO7_SOUND_SLOTS - held_from));
    if (sound_sink) sound_sink(heard, TO7_SOUND_FRAME_SLOTS);
    for (int i = 0; i < TO7_SOUND_OUT_FRAMES; ++i) {
        const int16_t s = to7_sound_sample(heard[i / 2]);
        to7_sound_out[2 * i] = s;
        to7_sound_out[2 * i + 1] = s;
    }
    to7_sound_index = 0;
    std::memset(to7_sound_buf, 0, sizeof to7_sound_buf);
}

void to7_sound_set_sink(to7_sound_sink_fn fn) { sound_sink = fn; }
