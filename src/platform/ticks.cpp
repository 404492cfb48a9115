#include "ticks.h"

#include <SDL.h>

namespace {

uint32_t sdl_ticks() { return SDL_GetTicks(); }
void sdl_delay(uint32_t ms) { SDL_Delay(ms); }

constexpr hh_time_source sdl_source{sdl_ticks, sdl_delay};
const hh_time_source *source = &sdl_source;

}  // namespace

uint32_t hh_ticks_ms() { return source->ticks_ms(); }
void hh_delay_ms(uint32_t ms) { source->delay_ms(ms); }
void hh_set_time_source(const hh_time_source *s) { source = s ? s : &sdl_source; }
