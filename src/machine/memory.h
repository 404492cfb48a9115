// TO7/70 memory: banks, the sixteen 4 KB page pointers, bank switching, the
// processor's bus callbacks, machine set-up and resets, the error text.
//
// Every processor access is one page lookup; the I/O page 0xE7C0-0xE7FF and
// the display window 0x4000-0x5FFF are the only ranges with side effects.
// With no cartridge, 0x0000-0x3FFF shows a static 16 KB blank area that
// reads 0xFF; stores never change it. ROM bytes that no ROM file covers read
// 0xFF.
#pragma once

#include <cstdint>
#include <initializer_list>

struct to7_mem_config_t {
    int cart_count;            // cartridge banks loaded, 0-4
    int cart_size;             // 16384
    uint8_t *cart_bank[4];
    int ram_count;             // 8
    int ram_size;              // 16384
    uint8_t *ram_bank[8];      // 0 display, 1 base RAM at 0x6000, 2-7 extension at 0xA000
    int rom_count;             // 1
    int rom_size;              // 8192
    uint8_t *rom_bank[1];      // 0xE000-0xFFFF
    char ext_rom_file[32];     // "cd90-640.rom" in configuration 5, empty in 4
    char sys_rom_file[32];     // "to770.rom"
};

// Bank selectors; each has a mapper below that rewrites its pages from it.
struct to7_banking_t {
    int cart_bank_sel;         // stores into 0x0000-0x1FFF; pages 0-3 (to7_map_cart)
    int video_half;            // MC6846 port C bit 0; pages 4-5 (to7_map_video)
    int ram_bank_6000;         // 1 from reset; pages 6-9 (to7_map_ram_6000)
    int ram_bank_a000;         // system PIA port B; pages 10-13 (to7_map_ram_a000)
    int rom_bank_sel;          // 0 from reset; pages 14-15 (to7_map_rom)
};

// The selectors' snapshot fields, in file order (see to7_walk_fields in io.h).
template <class Io>
void to7_walk_fields(to7_banking_t &b, Io &io) {
    for (int *v : {&b.cart_bank_sel, &b.video_half, &b.ram_bank_6000, &b.ram_bank_a000, &b.rom_bank_sel}) io.i32(*v);
}

// The configuration's snapshot fields, in file order: the banks' counts and
// sizes, which give the lengths of the banks that follow them in the file.
template <class Io>
void to7_walk_fields(to7_mem_config_t &m, Io &io) {
    for (int *v : {&m.cart_count, &m.cart_size, &m.ram_count, &m.ram_size, &m.rom_count, &m.rom_size}) io.i32(*v);
}

extern to7_mem_config_t to7_mem_config;
extern to7_banking_t    to7_banking;
extern uint8_t         *to7_pages[16];
extern int              to7_ready;

constexpr int TO7_CART_BANK_SIZE = 16384;
constexpr int TO7_RAM_BANK_SIZE  = 16384;
constexpr int TO7_RAM_BANKS      = 8;
constexpr int TO7_ROM_BANK_SIZE  = 8192;
constexpr int TO7_EXT_ROM_SIZE   = 2048;   // 0xE000-0xE7FF
constexpr int TO7_SYS_ROM_SIZE   = 6144;   // 0xE800-0xFFFF

// The project's own free monitor for 0xE800-0xFFFF, assembled at build time
// and built into the program: set-up loads it when there is no "to770.rom"
// at all (a file of that name, whatever it holds, is loaded instead).
extern const uint8_t to7_free_firmware[TO7_SYS_ROM_SIZE];

// Error numbers of to7_set_error.
enum to7_error : int {
    TO7_ERR_MULTIPLE_INIT = 0,
    TO7_ERR_ALLOC         = 1,
    TO7_ERR_NOT_FOUND     = 2,   // the file name is appended
    TO7_ERR_OPEN          = 3,
    TO7_ERR_FORMAT        = 4,
    TO7_ERR_UNSUPPORTED   = 5,
};

// Copies error text `number` (with `name` appended when given) into
// to7_error_text and returns false, the failure of every loader.
bool to7_set_error(int number, const char *name);

// A cold reset that leaves the tape where it is (a state load over a reset:
// the tape is not part of a state).
void to7_cold_reset_keeping_tape();

// Page mappers: rewrite their pages of to7_pages from the selectors. A
// selector out of range (a damaged snapshot) maps a valid bank instead:
// the blank area for the cartridge, the selector's low bits otherwise.
void to7_map_cart();
void to7_map_video();
void to7_map_ram_6000();
void to7_map_ram_a000();
void to7_map_rom();
void to7_map_all();

// The banks mapped at some time since the previous call (all of them before
// the first call after set-up), as bits: RAM bank n is TO7_MAPPED_RAM << n,
// cartridge bank n TO7_MAPPED_CART << n. Only a mapped bank can change (the
// processor's and the host's stores reach mapped pages alone), so a bank
// outside the result holds what it held at the previous call. The next
// count starts from the banks mapped now.
constexpr uint32_t TO7_MAPPED_RAM = 1u;
constexpr uint32_t TO7_MAPPED_CART = 1u << 8;
uint32_t to7_take_mapped_banks();

// The processor's bus callbacks, also usable by the host: the same rules as
// the processor's own accesses (I/O side effects, bank selection, redraw).
void to7_fetch(int address, uint8_t *buffer);
int  to7_read_byte(int address);
int  to7_read_word(int address);
void to7_write_byte(int address, int value);
void to7_write_word(int address, int value);

// Host stores into emulated memory (the ROM variables the traps answer in,
// disk sectors): the processor's memory rules without its side effects. RAM
// is stored; display memory is stored and its group redrawn; the cartridge
// space (bank selection included), the ROM and the I/O page ignore them.
void to7_store_byte(int address, int value);

// Host access to the mapped address space, with no I/O side effects. A poke
// writes whatever page is mapped, ROM included, and redraws nothing: for
// tests and set-up only; the machine's own host stores use to7_store_byte.
inline uint8_t to7_peek(int address) { return to7_pages[(address >> 12) & 15][address & 0xFFF]; }
inline void to7_poke(int address, uint8_t value) { to7_pages[(address >> 12) & 15][address & 0xFFF] = value; }
