// The program of bench_machine, also measured by tools/callgrind.sh: it
// reads RAM, stores into display memory (each store redraws 8 pixels),
// polls a gate-array register and takes the 50 Hz timer interrupt.
#pragma once

#include <cstdint>
#include <vector>

namespace bench_machine {

struct code {
    int address;
    std::vector<uint8_t> bytes;
};

inline const code program[] = {
    {0xF800, {
        0x10, 0xCE, 0x9F, 0xF0,   // F800  LDS   #$9FF0
        0x86, 0x4D,               // F804  LDA   #$4D
        0xB7, 0xE7, 0xC6,         // F806  STA   $E7C6    timer latch 0x4DFF
        0x86, 0xFF,               // F809  LDA   #$FF
        0xB7, 0xE7, 0xC7,         // F80B  STA   $E7C7
        0x86, 0x42,               // F80E  LDA   #$42
        0xB7, 0xE7, 0xC5,         // F810  STA   $E7C5    continuous, interrupt
        0x1C, 0xEF,               // F813  ANDCC #$EF
        0x8E, 0x40, 0x00,         // F815  LDX   #$4000
        0xCE, 0x60, 0x00,         // F818  LDU   #$6000
        0xA6, 0xC0,               // F81B  LDA   ,U+
        0x8B, 0x01,               // F81D  ADDA  #1
        0xA7, 0x80,               // F81F  STA   ,X+
        0xB6, 0xE7, 0xE7,         // F821  LDA   $E7E7
        0x8C, 0x5F, 0x40,         // F824  CMPX  #$5F40
        0x26, 0xF2,               // F827  BNE   $F81B
        0x20, 0xEA,               // F829  BRA   $F815
    }},
    {0xF830, {
        0xB6, 0xE7, 0xC6,         // F830  LDA   $E7C6    acknowledge
        0x3B,                     // F833  RTI
    }},
    {0xFFF8, {0xF8, 0x30}},
    {0xFFFE, {0xF8, 0x00}},
};

}  // namespace bench_machine
