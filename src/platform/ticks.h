// The one time source of the front end: the millisecond clock, the
// microsecond stamps of button reads, and every wait (the menus' one-second
// messages and naps between button reads, the splash, frame pacing). The
// real source is the monotonic clock; tests install a source of their own
// so that waits take no real time. Main thread only.
#pragma once

#include <cstdint>

struct hh_time_source {
    uint32_t (*ticks_ms)();          // milliseconds since some start, wrapping
    void (*delay_ms)(uint32_t ms);   // waits that long
    // Waits until ticks_ms() reaches the given time (no wait if it has) and
    // returns the time then. Optional: without it the wait is made of
    // delay_ms calls.
    uint32_t (*wait_until_ms)(uint32_t ms) = nullptr;
};

uint32_t hh_ticks_ms();
// Wrap-safe "a is before b" for millisecond stamps.
inline bool hh_ms_before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }
// hh_ticks_ms() x 1000 in 32 bits; compare stamps by unsigned subtraction.
inline uint32_t hh_ticks_us() { return hh_ticks_ms() * 1000u; }
void hh_delay_ms(uint32_t ms);
// Waits until the millisecond clock reads ms and returns the clock's time
// then (ms or later). The real source sleeps for the whole wait, to the
// start of that millisecond (an absolute sleep on the monotonic clock). A
// time that has come (by the wrap-safe comparison) returns at once.
uint32_t hh_wait_until_ms(uint32_t ms);

// Installs a source (it must outlive its use); null restores the real one.
void hh_set_time_source(const hh_time_source *source);
const hh_time_source *hh_real_time_source();

// Microseconds since the real clock's millisecond ms began, negative before
// it (benchmarks: how late a deadline was met).
int64_t hh_real_us_after(uint32_t ms);
