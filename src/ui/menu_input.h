// The repeat filter that every menu reads its buttons through: a button
// word is taken when it differs from the last word taken, or when it is
// the same and more than 150 ms have passed since then, so a held button
// acts about every 150 ms. Main thread only.
#pragma once

#include <cstdint>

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
    // Whether the word last taken is a held button's repeat, not a new press.
    bool repeated() const { return repeated_; }
    // The word just taken repeats first after us instead of 150 ms (then
    // every 150 ms): a press acts once, holding it acts again.
    void delay_repeat(uint32_t us) { delay_ = us; }

private:
    static constexpr uint32_t forgotten = 0xFFFFFFFFu;   // never a masked button word
    static constexpr uint32_t repeat_us = 150000;
    bool take(uint32_t buttons, uint32_t time_us);
    uint32_t word_ = 0;
    uint32_t time_ = 0;
    uint32_t delay_ = repeat_us;   // until the next repeat of word_
    bool repeated_ = false;
};
