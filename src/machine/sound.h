// Sound sampling: buzzer and 6-bit converter levels into 22050 Hz slots per
// frame, handed to the sink at the end of each frame.
//
// Each source keeps its own level, and a slot holds their sum: the buzzer's
// 0 (CP2 high) or 0x80 (CP2 low) plus the converter's code x 4 (0-252), so
// a key click over converter sound neither resets the converter's level nor
// loses its own step. to7_sound_end_frame hands the frame's 441 slots to the
// sink, the level held since the last change lasting to the frame's end;
// to7_sound_buf itself keeps the filling rules: after the end-of-frame step
// it is all 0 again.
#pragma once

#include <cstdint>

constexpr int TO7_SOUND_SLOTS = 512;
constexpr int TO7_SOUND_FRAME_SLOTS = 441;   // slots covered by one 19968-cycle frame

enum class to7_sound_source : int { buzzer, converter };

constexpr int TO7_BUZZER_LOW = 0x80;          // CP2 output at level 0
constexpr int TO7_CONVERTER_TOP = 0xFC;       // code 63
constexpr int TO7_SOUND_LEVEL_MAX = TO7_BUZZER_LOW + TO7_CONVERTER_TOP;

extern uint16_t to7_sound_buf[TO7_SOUND_SLOTS];
extern int      to7_sound_index;
extern int      to7_sound_level;              // the sum of the two below
extern int      to7_sound_levels[2];          // by to7_sound_source

// A source's new level at the given processor cycle.
void to7_sound_set_level(uint64_t cycles, to7_sound_source source, int level);
// Every source back to level 0 (tests).
void to7_sound_reset();

// A level as a sample, rising with the level: the converter's codes from
// -32768 in steps of 1024, the buzzer's step 32768 on top of them, so a
// mix reaches 64512. The output is offset binary; the audio output takes
// the offset away.
constexpr int32_t to7_sound_sample(int level) { return level * 256 - 32768; }

// Receives each frame's 441 level slots at the end of the frame (the
// platform's audio queue), the level held since the last change filling the
// slots up to the frame's end. None by default.
using to7_sound_sink_fn = void (*)(const uint16_t *levels, int count);
void to7_sound_set_sink(to7_sound_sink_fn fn);
