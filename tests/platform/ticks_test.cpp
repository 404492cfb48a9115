// The real time source: waits that end at the start of their millisecond,
// and times already come (by the wrap-safe comparison) that do not wait.
#include <gtest/gtest.h>

#include "ticks.h"

namespace {

TEST(Ticks, WaitUntilEndsInTheMillisecondAsked) {
    hh_set_time_source(nullptr);
    for (uint32_t ahead : {0u, 1u, 3u, 12u}) {
        const uint32_t target = hh_ticks_ms() + ahead;
        hh_wait_until_ms(target);
        EXPECT_GE(static_cast<int32_t>(hh_ticks_ms() - target), 0) << ahead;
        EXPECT_GE(hh_real_us_after(target), 0) << ahead;
    }
    EXPECT_LT(hh_real_us_after(hh_ticks_ms() + 1000), -990000);
}

TEST(Ticks, TimesAlreadyComeDoNotWait) {
    hh_set_time_source(nullptr);
    // Each of these would wait for weeks if compared as plain unsigned numbers.
    const uint32_t now = hh_ticks_ms();
    for (uint32_t past : {now - 1, now - 1000, now - 0x7FFFFFFFu}) hh_wait_until_ms(past);
    EXPECT_LT(hh_ticks_ms() - now, 1000u);
}

}  // namespace
