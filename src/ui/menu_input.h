// The repeat filter that every menu reads its buttons through: a button
// word is taken when it differs from the last word taken, or when it is
// the same and more than 150 ms have passed since then, so a held button
// acts about every 150 ms. Main thread only.
#pragma once

#include <cstdint>

class hh_menu_input {
public:
    // Waits for a held button that is taken (sleeping between reads).
    uint32_t wait();
    // Reads, napping between reads, until a word is taken, the word 0 (all
    // released) included but not its repeats: an idle menu neither redraws
    // nor flips.
    uint32_t poll();
    // The next word is taken at once, even if unchanged.
    void forget() { word_ = forgotten; }

private:
    static constexpr uint32_t forgotten = 0xFFFFFFFFu;   // never a masked button word
    bool take(uint32_t buttons, uint32_t time_us);
    uint32_t word_ = 0;
    uint32_t time_ = 0;
};
