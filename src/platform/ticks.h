// The one time source of the front end: the millisecond clock, the
// microsecond stamps of button reads, and every wait (the menus' one-second
// messages, idle button polls, the splash, frame pacing). SDL_GetTicks and
// SDL_Delay by default; tests install a source of their own so that waits
// take no real time. Main thread only.
#pragma once

#include <cstdint>

struct hh_time_source {
    uint32_t (*ticks_ms)();          // milliseconds since some start, wrapping
    void (*delay_ms)(uint32_t ms);   // waits that long
};

uint32_t hh_ticks_ms();
// hh_ticks_ms() x 1000 in 32 bits; compare stamps by unsigned subtraction.
inline uint32_t hh_ticks_us() { return hh_ticks_ms() * 1000u; }
void hh_delay_ms(uint32_t ms);

// Installs a source (it must outlive its use); null restores SDL's.
void hh_set_time_source(const hh_time_source *source);
