#include "sound.h"

uint8_t to7_sound_buf[TO7_SOUND_SLOTS];
int     to7_sound_index;
uint8_t to7_sound_level;
int16_t to7_sound_out[TO7_SOUND_OUT_FRAMES * 2];

void to7_sound_set_level(uint64_t, uint8_t) {}
void to7_sound_end_frame() {}
void to7_sound_set_sink(to7_sound_sink_fn) {}
