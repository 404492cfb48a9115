// Sound sampling: buzzer and 6-bit converter levels into 22050 Hz slots per
// frame, converted at the end of each frame.
//
// to7_sound_end_frame hands the frame's 441 slots to the sink, the level
// held since the last change lasting to the frame's end, and converts the
// same sound into to7_sound_out: 1024 stereo frames, two per slot, slots
// 441-511 holding the level the frame ended with. to7_sound_buf itself keeps
// the filling rules: after the end-of-frame step it is all 0 again.
#pragma once

#include <cstdint>

constexpr int TO7_SOUND_SLOTS = 512;
constexpr int TO7_SOUND_FRAME_SLOTS = 441;   // slots covered by one 19968-cycle frame
constexpr int TO7_SOUND_OUT_FRAMES = 1024;

extern uint8_t to7_sound_buf[TO7_SOUND_SLOTS];
extern int     to7_sound_index;
extern uint8_t to7_sound_level;
extern int16_t to7_sound_out[TO7_SOUND_OUT_FRAMES * 2];

void to7_sound_set_level(uint64_t cycles, uint8_t level);

// A level byte as a signed 16-bit sample, rising with the level: the
// converter's 0-252 (its code x 4) plays from -32768 to 31744 in steps of
// 1024, the buzzer's 0 (CP2 high) and 0x80 (CP2 low) play -32768 and 0.
// The output is offset binary; the audio output takes the offset away.
inline int16_t to7_sound_sample(uint8_t level) { return static_cast<int16_t>(level * 256 - 32768); }

// Receives each frame's 441 level slots at the end of the frame (the
// platform's audio queue), the level held since the last change filling the
// slots up to the frame's end. None by default.
using to7_sound_sink_fn = void (*)(const uint8_t *levels, int count);
void to7_sound_set_sink(to7_sound_sink_fn fn);
