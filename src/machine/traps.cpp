// ROM patch list and trap dispatcher.
#include "traps.h"

#include <cstdint>

#include "cassette.h"
#include "disk.h"
#include "keyboard.h"
#include "memory.h"

namespace {

constexpr uint8_t TRAP = 0x02;
constexpr uint8_t RTS = 0x39;
constexpr uint8_t NOP = 0x12;
constexpr uint8_t BPL = 0x2A;
constexpr int ROM_BASE = 0xE000;

struct rom_patch {
    int address;
    int length;
    uint8_t bytes[3];
};

// Applied in this order: keyboard, light pen, disk, cassette.
constexpr rom_patch keyboard_patches[] = {
    {0xFD17, 1, {0x25}},            // character table: '%'
    {0xFD19, 1, {0x3A}},            // ':'
    {0xFD25, 1, {0x3C}},            // '<'
    {0xFD2D, 1, {0x3B}},            // ';'
    {0xF1F2, 1, {TRAP}},            // shifted-character correction (BPL replaced)
    {0xFBD3, 2, {TRAP, RTS}},       // light pen
};
constexpr rom_patch disk_patches[] = {
    {0xE12E, 2, {TRAP, RTS}},       // entry routine
    {0xE17D, 2, {TRAP, RTS}},       // sector write
    {0xE202, 2, {TRAP, RTS}},       // sector read
    {0xE23F, 2, {TRAP, RTS}},       // drive check
    {0xE30C, 2, {TRAP, RTS}},       // drive check
    {0xE347, 3, {TRAP, 0x20, 0x21}},  // format, then BRA to 0xE36B
};
constexpr rom_patch cassette_patches[] = {
    {0xF07C, 2, {TRAP, RTS}},       // cassette byte routine
};

struct trap_entry {
    int pc;                          // address of the trap byte + 1
    void (*handler)(cpu6809_regs *);
    uint8_t resume;                  // opcode executed in place of the trap byte
};

constexpr trap_entry traps[] = {
    {0xE12F, to7_disk_entry_trap, NOP},
    {0xE17E, to7_disk_write_trap, NOP},
    {0xE203, to7_disk_read_trap, NOP},
    {0xE240, to7_disk_check_trap, NOP},
    {0xE30D, to7_disk_check_trap, NOP},
    {0xE348, to7_disk_format_trap, NOP},
    {0xF07D, to7_k7_trap, NOP},
    {0xF1F3, to7_shift_trap, BPL},
    {0xFBD4, to7_lightpen_trap, NOP},
};

template <std::size_t N>
void apply(const rom_patch (&patches)[N]) {
    uint8_t *rom = to7_mem_config.rom_bank[0];
    if (!rom) return;
    for (const rom_patch &p : patches)
        for (int i = 0; i < p.length; ++i) rom[p.address - ROM_BASE + i] = p.bytes[i];
}

}  // namespace

void to7_apply_patches() {
    to7_init_keyboard();
    apply(keyboard_patches);
    apply(disk_patches);
    to7_init_drives();
    apply(cassette_patches);
    to7_init_k7();
}

int to7_trap(cpu6809_regs *regs) {
    for (const trap_entry &t : traps) {
        if (t.pc == regs->pc) {
            t.handler(regs);
            return t.resume;
        }
    }
    return NOP;
}
