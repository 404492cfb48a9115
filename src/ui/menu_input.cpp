#include "menu_input.h"

#include "buttons.h"
#include "ticks.h"

bool hh_menu_input::take(uint32_t buttons, uint32_t time_us) {
    const uint32_t word = buttons & hh_btn_mask;
    if (word == word_ && time_us - time_ <= delay_) return false;
    repeated_ = word == word_;
    word_ = word;
    time_ = time_us;
    delay_ = repeat_us;
    return true;
}

// A read that is not taken brought nothing new (the same word within the
// repeat time): nap before the next.
uint32_t hh_menu_input::wait() {
    hh_pad_state pad;
    for (;;) {
        // A release is taken too, so that the same button pressed again is
        // a new press, not a repeat of the last one.
        if (!hh_read_pad(&pad)) {
            take(0, pad.time_us);
            hh_wait_pad(&pad);
        }
        if (take(pad.buttons, pad.time_us)) return word_;
        hh_delay_ms(hh_nap_ms);
    }
}

uint32_t hh_menu_input::poll() {
    hh_pad_state pad;
    for (;;) {
        hh_read_pad(&pad);
        const uint32_t previous = word_;
        if (take(pad.buttons, pad.time_us) && (word_ != 0 || previous != 0)) return word_;
        hh_delay_ms(hh_nap_ms);
    }
}
