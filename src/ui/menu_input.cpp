#include "menu_input.h"

#include "ticks.h"

bool hh_menu_input::take(const hh_pad_state &pad) {
    const uint32_t word = pad.buttons & hh_btn_mask;
    const bool pressed = reader_.take().pressed != 0;   // a new press even if the word is the same
    const bool same = word == word_ && !pressed;
    if (same && pad.time_us - time_ <= delay_) return false;
    word_ = word;
    time_ = pad.time_us;
    delay_ = same ? repeat_us : first_repeat_us;
    return true;
}

// A read that is not taken brought nothing new (the same word within the
// repeat time): nap before the next.
uint32_t hh_menu_input::wait() {
    for (;;) {
        hh_pad_state pad = reader_.read();
        // A release is taken too, so that the same button pressed again is
        // a new press, not a repeat of the last one.
        if (!(pad.buttons & hh_btn_mask)) {
            take(pad);
            while (!((pad = reader_.read()).buttons & hh_btn_mask)) hh_delay_ms(100);
        }
        if (take(pad)) return word_;
        hh_delay_ms(hh_nap_ms);
    }
}

uint32_t hh_menu_input::poll() {
    for (;;) {
        const hh_pad_state pad = reader_.read();
        const uint32_t previous = word_;
        if (take(pad) && (word_ != 0 || previous != 0)) return word_;
        hh_delay_ms(hh_nap_ms);
    }
}
