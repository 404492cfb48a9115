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

// A level as a sample, rising by TO7_SOUND_STEP a level (the converter's
// codes in steps of 344, the buzzer's step of 11008 on top of them),
// centred on 0. The mix's whole span, 32680, fits in half the 16-bit
// range: the audio output takes the offset away (AC coupling, its DC
// blocker), after which a change can swing the output either way by as much
// as the span, so that even the two sources' widest swing together, from
// a level held long at one end of the range, stays within 16 bits.
constexpr int TO7_SOUND_STEP = 32767 / TO7_SOUND_LEVEL_MAX;
constexpr int32_t to7_sound_sample(int level) { return (level - TO7_SOUND_LEVEL_MAX / 2) * TO7_SOUND_STEP; }
constexpr int32_t TO7_SOUND_SAMPLE_MIN = to7_sound_sample(0);
constexpr int32_t TO7_SOUND_SAMPLE_MAX = to7_sound_sample(TO7_SOUND_LEVEL_MAX);
static_assert(TO7_SOUND_SAMPLE_MAX - TO7_SOUND_SAMPLE_MIN <= 32767);

// Receives each frame's 441 level slots at the end of the frame (the
// platform's audio queue), the level held since the last change filling the
// slots up to the frame's end. None by default.
using to7_sound_sink_fn = void (*)(const uint16_t *levels, int count);
void to7_sound_set_sink(to7_sound_sink_fn fn);
