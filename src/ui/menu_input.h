// The repeat filter that every menu reads its buttons through: a button
// word is taken when a button went down since the last word taken or the
// word differs from it, or when it is the same and held long enough: a
// press acts once, held it acts again after 400 ms, then every 150 ms, so
// a short press never moves two lines. Main thread only.
#pragma once

#include <cstdint>

#include "buttons.h"

class hh_menu_input {
public:
    // Waits for a held button that is taken (sleeping between reads); a
    // release seen meanwhile ends the last press.
    uint32_t wait();
    // Reads, napping between reads, until a word is taken, the word 0 (all
    // released) included but not its repeats: an idle menu neither redraws
    // nor flips.
    uint32_t poll();
    // The next word is taken at once, even if unchanged.
    void forget() { word_ = forgotten; }

    static constexpr uint32_t first_repeat_us = 400000;   // a new press's first repeat
    static constexpr uint32_t repeat_us = 150000;         // the repeats after it

private:
    static constexpr uint32_t forgotten = 0xFFFFFFFFu;   // never a masked button word
    bool take(const hh_pad_state &pad);
    hh_pad_reader reader_;
    uint32_t word_ = 0;
    uint32_t time_ = 0;
    uint32_t delay_ = first_repeat_us;   // until the next repeat of word_
};
