#include "ticks.h"

#include <time.h>

#include <cerrno>

namespace {

constexpr uint64_t ns_per_ms = 1000000;

uint64_t monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// Milliseconds count from the first reading, so that each one begins at a
// known instant of the monotonic clock: epoch + n ms.
uint64_t epoch_ns() {
    static const uint64_t epoch = monotonic_ns();
    return epoch;
}

// Nanoseconds since the epoch (fixed before the clock is read, so the first
// reading is not before it).
uint64_t since_epoch_ns() {
    const uint64_t epoch = epoch_ns();
    return monotonic_ns() - epoch;
}

// Milliseconds since the epoch, in 64 bits.
uint64_t real_ms() { return since_epoch_ns() / ns_per_ms; }

// The 64-bit millisecond count of the nearest instant whose low 32 bits are ms.
int64_t nearest_ms(uint64_t now_ms, uint32_t ms) {
    return static_cast<int64_t>(now_ms) + static_cast<int32_t>(ms - static_cast<uint32_t>(now_ms));
}

uint32_t real_ticks() { return static_cast<uint32_t>(real_ms()); }

void sleep_until_ns(uint64_t ns) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(ns / 1000000000u);
    t.tv_nsec = static_cast<long>(ns % 1000000000u);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

void real_delay(uint32_t ms) { sleep_until_ns(monotonic_ns() + ms * ns_per_ms); }

uint32_t real_wait_until(uint32_t ms) {
    const uint64_t now = real_ms();
    const int64_t target = nearest_ms(now, ms);
    if (target <= static_cast<int64_t>(now)) return static_cast<uint32_t>(now);
    sleep_until_ns(epoch_ns() + static_cast<uint64_t>(target) * ns_per_ms);
    return real_ticks();
}

constexpr hh_time_source real_source{real_ticks, real_delay, real_wait_until};
const hh_time_source *source = &real_source;

}  // namespace

uint32_t hh_ticks_ms() { return source->ticks_ms(); }
void hh_delay_ms(uint32_t ms) { source->delay_ms(ms); }

uint32_t hh_wait_until_ms(uint32_t ms) {
    if (source->wait_until_ms) return source->wait_until_ms(ms);
    uint32_t now = source->ticks_ms();
    for (; hh_ms_before(now, ms); now = source->ticks_ms()) source->delay_ms(ms - now);
    return now;
}

void hh_set_time_source(const hh_time_source *s) { source = s ? s : &real_source; }
const hh_time_source *hh_real_time_source() { return &real_source; }

int64_t hh_real_us_after(uint32_t ms) {
    const uint64_t now = since_epoch_ns();
    const int64_t start_ms = nearest_ms(now / ns_per_ms, ms);
    return (static_cast<int64_t>(now) - start_ms * static_cast<int64_t>(ns_per_ms)) / 1000;
}
