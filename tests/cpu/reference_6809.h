// A second MC6809 model for differential testing: a plain interpreter with
// eagerly computed flags and one switch per decoding step, written from the
// chip's documented behaviour. It runs on a caller's flat 64 KB memory and
// records the address of every byte it stores.
#pragma once

#include <cstdint>
#include <vector>

namespace ref6809 {

enum class Mode { undefined, inherent, immediate, direct, indexed, extended, relative };

struct Machine {
    uint8_t a = 0, b = 0, dp = 0, cc = 0;
    uint16_t x = 0, y = 0, u = 0, s = 0, pc = 0;
    uint64_t cycles = 0;
    uint8_t *mem = nullptr;    // 65536 bytes owned by the caller
    std::vector<int> written;  // addresses stored to, in order
};

// Addressing mode of a documented instruction (page 1, 2 or 3); undefined
// for everything the chip does not document.
Mode mode_of(int page, int opcode);

// Condition-code bits the chip defines after the instruction (the others are
// documented as undefined).
uint8_t defined_flags(int page, int opcode);

// True for the indexed postbytes the chip documents.
bool legal_postbyte(int postbyte);

// Executes the instruction at pc. CWAI stops after stacking (no wait).
// Returns false, with the machine untouched, for undocumented opcodes or
// postbytes.
bool step(Machine &m);

// IRQ entry: stack the whole state with E set, mask I, jump through 0xFFF8.
void irq(Machine &m);

} // namespace ref6809
