// 64 KB of plain memory behind the processor's six callbacks, for the
// benchmarks that time the processor alone; the trap opcode does nothing.
#pragma once

#include <cstdint>
#include <cstring>

#include "cpu6809.h"

namespace flat {

inline uint8_t memory[65536];

inline void fetch(int address, uint8_t *buffer)
{
    if (address <= 0x10000 - 5) {
        std::memcpy(buffer, memory + address, 5);
        return;
    }
    for (int i = 0; i < 5; ++i) buffer[i] = memory[(address + i) & 0xFFFF];
}
inline int read_byte(int address) { return memory[address]; }
inline int read_word(int address) { return memory[address] << 8 | memory[(address + 1) & 0xFFFF]; }
inline void write_byte(int address, int value) { memory[address] = static_cast<uint8_t>(value); }
inline void write_word(int address, int value)
{
    memory[address] = static_cast<uint8_t>(value >> 8);
    memory[(address + 1) & 0xFFFF] = static_cast<uint8_t>(value);
}
inline int trap(cpu6809_regs *) { return 0x12; }

inline constexpr cpu6809_interface bus = {fetch, read_byte, read_word, write_byte, write_word, trap};

}  // namespace flat
