// Flat 64 KB memory behind the processor callbacks, with a log of every data
// access (fetches are not logged) in the order the core performs them.
#pragma once

#include "cpu6809.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace cpu_test {

enum class Access { read_byte, read_word, write_byte, write_word };

struct Logged {
    Access kind;
    int address;
    int value;
    bool operator==(const Logged &) const = default;
};

struct Bus {
    uint8_t memory[65536];
    std::vector<Logged> log;
    int trap_result = 0x12;
    int trap_calls = 0;
    cpu6809_regs trap_seen{};
    void (*trap_edit)(cpu6809_regs *) = nullptr;
};

inline Bus bus;

inline void fetch(int address, uint8_t *buffer)
{
    for (int i = 0; i < 5; ++i) buffer[i] = bus.memory[(address + i) & 0xFFFF];
}
inline int read_byte(int address)
{
    const int v = bus.memory[address];
    bus.log.push_back({Access::read_byte, address, v});
    return v;
}
inline int read_word(int address)
{
    const int v = bus.memory[address] << 8 | bus.memory[(address + 1) & 0xFFFF];
    bus.log.push_back({Access::read_word, address, v});
    return v;
}
inline void write_byte(int address, int value)
{
    bus.memory[address] = static_cast<uint8_t>(value);
    bus.log.push_back({Access::write_byte, address, value});
}
inline void write_word(int address, int value)
{
    bus.memory[address] = static_cast<uint8_t>(value >> 8);
    bus.memory[(address + 1) & 0xFFFF] = static_cast<uint8_t>(value);
    bus.log.push_back({Access::write_word, address, value});
}
inline int trap(cpu6809_regs *regs)
{
    ++bus.trap_calls;
    bus.trap_seen = *regs;
    if (bus.trap_edit) bus.trap_edit(regs);
    return bus.trap_result;
}

inline constexpr cpu6809_interface interface = {fetch, read_byte, read_word, write_byte, write_word, trap};

constexpr int ORIGIN = 0x1000;

// Fresh memory, processor reset to ORIGIN with the given registers.
inline void start(const cpu6809_regs &regs)
{
    bus = Bus{};
    bus.memory[0xFFFE] = ORIGIN >> 8;
    bus.memory[0xFFFF] = ORIGIN & 0xFF;
    cpu6809_init(&interface);
    cpu6809_reset();
    cpu6809_set_regs(&regs, 0x7FF);
    bus.log.clear();
}

inline void poke(int address, std::initializer_list<int> bytes)
{
    for (int b : bytes) bus.memory[address++ & 0xFFFF] = static_cast<uint8_t>(b);
}

inline cpu6809_regs regs_now()
{
    cpu6809_regs r;
    cpu6809_get_regs(&r);
    return r;
}

// A register record at ORIGIN with the stacks apart and no event.
inline cpu6809_regs base_regs()
{
    cpu6809_regs r{};
    r.cc = 0;
    r.s = 0x8000;
    r.u = 0x7000;
    r.pc = ORIGIN;
    r.event_cycle = ~uint64_t{0};
    return r;
}

} // namespace cpu_test
