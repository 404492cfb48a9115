// The I/O page: register dispatch, the floppy-controller latches and the
// gate-array display-timing registers; the chips are mc6846 and pia6821.
#include "io.h"

#include "../cpu/cpu6809.h"
#include "keyboard.h"
#include "mc6846.h"
#include "memory.h"
#include "pia6821.h"
#include "sound.h"

// Turns reads and writes of I/O page addresses into accesses to the timer chip, the two PIAs, the
// floppy latches and the display-timing flags. A read goes through read_register and is cut to a
// byte; a write is cut to a byte first and then dispatched. Most registers are plain state, but a
// write to port B of either PIA also has effects elsewhere: the system one selects a keyboard row
// and a RAM bank, the game one sets a sound level.
to7_pia_t       to7_sys_pia;
to7_pia_t       to7_game_pia;
to7_disk_regs_t to7_disk_regs;
int             to7_gate_array[4];

namespace {

using to7_pia_port::a;
using to7_pia_port::b;

// RAM bank selected at 0xA000 by system PIA port B bits 3-7.
struct ram_bank_code {
    // Compared after masking with 0xF8, so the low three bits here must be zero.
    int pins;
    int bank;
};
constexpr ram_bank_code ram_bank_codes[] = {
    {0xF0, 2}, {0xE8, 3}, {0x18, 4}, {0x98, 5}, {0x58, 6}, {0xD8, 7},
};

// The top four address bits pick a 4 KB page and the low twelve the byte in it: 0xE7F0 is byte
// 0x7F0 of page 14.
int rom_byte(int address) { return to7_pages[address >> 12][address & 0xFFF]; }

void write_sys_port_b(int value) {
    to7_pia_write_port(to7_sys_pia, b, value);
    // The port's resulting pins, not the written value, drive the keyboard and the banking.
    const int pins = to7_pia_pins(to7_sys_pia, b);
    // Port A must follow the newly selected row at once, so that the program's next read sees its
    // keys.
    to7_pia_set_inputs(to7_sys_pia, a, 0xFF, to7_key_rows[pins & 7]);
    // Pins 0x1B select key row 3 and, as 0x18, bank 4. A code not in the table keeps the previous
    // bank.
    for (const ram_bank_code &code : ram_bank_codes)
        if ((pins & 0xF8) == code.pins) to7_banking.ram_bank_a000 = code.bank;
    to7_map_ram_a000();
}

void write_game_port_b(int value) {
    to7_pia_write_port(to7_game_pia, b, value);
    // The level is passed with the current cycle count, which places the change in time within the
    // frame.
    to7_sound_set_level(cpu6809_get_cycles(), to7_sound_source::converter,
                        (to7_pia_pins(to7_game_pia, b) * 4) & TO7_CONVERTER_TOP);
}

int read_register(int address) {
    switch (address) {
    case 0xE7C0: case 0xE7C1: case 0xE7C2: case 0xE7C3:
    case 0xE7C4: case 0xE7C5: case 0xE7C6: case 0xE7C7: return to7_mc6846_read(address & 7);
    case 0xE7C8: return to7_pia_read_port(to7_sys_pia, a);
    case 0xE7C9: return to7_pia_read_port(to7_sys_pia, b);
    case 0xE7CA: return to7_sys_pia.cra;
    case 0xE7CB: return to7_sys_pia.crb;
    case 0xE7CC: return to7_pia_read_port(to7_game_pia, a);
    case 0xE7CD: return to7_pia_read_port(to7_game_pia, b);
    case 0xE7CE: return to7_game_pia.cra;
    case 0xE7CF: return to7_game_pia.crb;
    // Reads give the status; writes to this address go to the separate command field, so a command
    // cannot be read back.
    case 0xE7D0: return to7_disk_regs.status;
    case 0xE7D1: return to7_disk_regs.track;
    case 0xE7D2: return to7_disk_regs.sector;
    case 0xE7D3: return to7_disk_regs.data;
    case 0xE7D4: case 0xE7D5: case 0xE7D6: case 0xE7D7: return 0;
    case 0xE7D8: return to7_disk_regs.drive;
    case 0xE7E4: case 0xE7E5: return 0;
    // Worked out from the cycle of the reading step, since the frame runs without stopping at each
    // line.
    case 0xE7E6: return to7_line_window();
    case 0xE7E7: return to7_frame_window();
    default: return rom_byte(address);
    }
}

}  // namespace

// Registers restored from a snapshot may hold any int; the processor is
// always given a byte.
int to7_io_read(int address) { return read_register(address) & 0xFF; }

void to7_io_reset() {
    to7_mc6846_reset();
    to7_pia_reset(to7_sys_pia, 0x00, 0xFF, 0xFC);
    to7_pia_reset(to7_game_pia, 0xC0, 0xFF, 0xCF);
    to7_disk_regs = to7_disk_regs_t{};
    // Entry 2 is still what to7_line_window returns outside a frame and in its first 12 cycles.
    for (int &reg : to7_gate_array) reg = 0;
}

void to7_io_write(int address, int value) {
    value &= 0xFF;
    switch (address) {
    case 0xE7C0: case 0xE7C1: case 0xE7C2: case 0xE7C3:
    case 0xE7C4: case 0xE7C5: case 0xE7C6: case 0xE7C7: to7_mc6846_write(address & 7, value); break;
    case 0xE7C8: to7_pia_write_port(to7_sys_pia, a, value); break;
    case 0xE7C9: write_sys_port_b(value); break;
    case 0xE7CA: to7_sys_pia.cra = to7_control_write(to7_sys_pia.cra, value); break;
    case 0xE7CB: to7_sys_pia.crb = to7_control_write(to7_sys_pia.crb, value); break;
    case 0xE7CC: to7_pia_write_port(to7_game_pia, a, value); break;
    case 0xE7CD: write_game_port_b(value); break;
    case 0xE7CE: to7_game_pia.cra = to7_control_write(to7_game_pia.cra, value); break;
    case 0xE7CF: to7_game_pia.crb = to7_control_write(to7_game_pia.crb, value); break;
    case 0xE7D0: to7_disk_regs.command = value; break;
    case 0xE7D1: to7_disk_regs.track = value; break;
    case 0xE7D2: to7_disk_regs.sector = value; break;
    case 0xE7D3: to7_disk_regs.data = value; break;
    case 0xE7D8: to7_disk_regs.drive = value; break;
    default: break;   // read-only or unbacked
    }
}
