// TO7/70 address space: banks, page mapping, bus callbacks, set-up, resets.
#include "memory.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "../cpu/cpu6809.h"
#include "display.h"
#include "host_file.h"
#include "io.h"
#include "to7.h"
#include "traps.h"

to7_mem_config_t to7_mem_config;
to7_banking_t    to7_banking;
uint8_t         *to7_pages[16];
int              to7_ready;
char             to7_error_text[128];
char             to7_warning_text[256];

namespace {

constexpr const char *error_texts[] = {
    "Erreur: initialisation multiple de l'\xE9" "mulateur.",
    "Erreur: allocation d'espace impossible.",
    "Erreur: impossible de trouver ",
    "Erreur: ouverture impossible.",
    "Erreur: mauvais format de fichier.",
    "Erreur: p\xE9" "riph\xE9" "rique non support\xE9" ".",
};

// Selectable cartridge banks by bank count: with four banks only 0 and 2.
constexpr int cart_bank_mask[5] = {0, 0, 1, 2, 2};

// What each 4 KB page of the address space holds, and the selector whose
// mapper points it into a bank. The stores, the processor's shortcut tables
// and the mappers all work from this table.
enum class page_kind : uint8_t {
    cartridge,   // cartridge ROM; stores below cart_select_end select the bank
    display,     // the mapped half of display memory: stores redraw
    ram,         // base RAM and the switched extension
    io,          // ROM holding the I/O registers io_first-io_last
    rom,
};
enum class page_map : uint8_t { cart, video, ram_6000, ram_a000, rom };

struct page_t {
    page_kind kind;
    page_map map;
};

using K = page_kind;
using M = page_map;
constexpr page_t page_table[16] = {
    {K::cartridge, M::cart}, {K::cartridge, M::cart},     // 0x0000-0x1FFF
    {K::cartridge, M::cart}, {K::cartridge, M::cart},     // 0x2000-0x3FFF
    {K::display, M::video}, {K::display, M::video},       // 0x4000-0x5FFF
    {K::ram, M::ram_6000}, {K::ram, M::ram_6000},         // 0x6000-0x7FFF
    {K::ram, M::ram_6000}, {K::ram, M::ram_6000},         // 0x8000-0x9FFF
    {K::ram, M::ram_a000}, {K::ram, M::ram_a000},         // 0xA000-0xBFFF
    {K::ram, M::ram_a000}, {K::ram, M::ram_a000},         // 0xC000-0xDFFF
    {K::io, M::rom}, {K::rom, M::rom},                    // 0xE000-0xFFFF
};

// The pages of a kind or of a selector, worked out from the table at
// compile time, so that the hot stores test a page with one range
// comparison and a mapper rewrites only its own pages.
struct page_span {
    int first, count;
    bool consecutive;
};

template <auto member, class Value>
constexpr page_span span_of(Value value) {
    page_span span{-1, 0, true};
    for (int page = 0; page < 16; ++page) {
        if (page_table[page].*member != value) continue;
        if (span.first < 0) span.first = page;
        else if (span.first + span.count != page) span.consecutive = false;
        ++span.count;
    }
    return span;
}

constexpr bool holds(page_span span, int page) {
    return static_cast<unsigned>(page - span.first) < static_cast<unsigned>(span.count);
}

constexpr page_span cart_pages = span_of<&page_t::kind>(K::cartridge);
constexpr page_span display_pages = span_of<&page_t::kind>(K::display);
constexpr page_span ram_pages = span_of<&page_t::kind>(K::ram);
static_assert(cart_pages.consecutive && display_pages.consecutive && ram_pages.consecutive);

// By page_map, in its order.
constexpr page_span map_spans[] = {
    span_of<&page_t::map>(M::cart), span_of<&page_t::map>(M::video), span_of<&page_t::map>(M::ram_6000),
    span_of<&page_t::map>(M::ram_a000), span_of<&page_t::map>(M::rom),
};
static_assert(std::all_of(std::begin(map_spans), std::end(map_spans), [](page_span s) { return s.consecutive; }));

constexpr int cart_select_end = 0x2000;
constexpr int io_first = 0xE7C0;
constexpr int io_last = 0xE7FF;
constexpr int io_read_last = 0xE7E7;   // 0xE7E8-0xE7FF read the ROM

static_assert(page_table[io_first >> 12].kind == K::io && page_table[io_last >> 12].kind == K::io);

// Cartridge space with no cartridge (and every page after release).
uint8_t blank_area[TO7_CART_BANK_SIZE];

// Selectors after a reset: cartridge bank 0, form half at 0x4000, base RAM
// at 0x6000, extension bank 2 at 0xA000, the single ROM bank.
void set_reset_selectors() {
    to7_banking_t &b = to7_banking;
    b.cart_bank_sel = 0;
    b.video_half = 1;
    b.ram_bank_6000 = 1;
    b.ram_bank_a000 = 2;
    b.rom_bank_sel = 0;
}

bool at_exit_registered;

// Banks each mapper has mapped now (a bit of to7_take_mapped_banks, 0 for
// the blank area), and every bank mapped since the last take.
uint32_t mapped_now[4];
uint32_t mapped_since = ~0u;

enum mapper_slot : int { cart_slot, video_slot, ram_6000_slot, ram_a000_slot };

void note_mapped(mapper_slot slot, uint32_t bit) {
    mapped_now[slot] = bit;
    mapped_since |= bit;
}

void sync_page_tables(page_span span);

// Points the pages of a selector at consecutive 4 KB parts of a bank.
template <page_map map>
void map_pages(uint8_t *bank) {
    constexpr page_span span = map_spans[static_cast<int>(map)];
    for (int i = 0; i < span.count; ++i) to7_pages[span.first + i] = bank + i * 4096;
    sync_page_tables(span);
}

void point_pages_at_blank() {
    map_pages<M::cart>(blank_area);
    map_pages<M::video>(blank_area);
    map_pages<M::ram_6000>(blank_area);
    map_pages<M::ram_a000>(blank_area);
    map_pages<M::rom>(blank_area);
}

void free_all_banks() {
    to7_mem_config_t &m = to7_mem_config;
    for (uint8_t *&bank : m.cart_bank) { std::free(bank); bank = nullptr; }
    for (uint8_t *&bank : m.ram_bank) { std::free(bank); bank = nullptr; }
    for (uint8_t *&bank : m.rom_bank) { std::free(bank); bank = nullptr; }
    m.cart_count = 0;
    point_pages_at_blank();
    to7_ready = 0;
    mapped_since = ~0u;
    to7_timeline_clear();
}

// Adds a line to to7_warning_text.
void add_warning(const char *line) {
    const size_t used = std::strlen(to7_warning_text);
    std::snprintf(to7_warning_text + used, sizeof to7_warning_text - used, "%s%s", used ? "\n" : "", line);
}

// False only when nothing at all has that name: a directory, a pipe or an
// empty file of the name is there, and is refused as no ROM.
bool name_exists(const char *name) {
    struct stat st;
    return ::stat(name, &st) == 0 || errno != ENOENT;
}

// Reads up to `size` bytes of a ROM file into `dest`; false when there is
// no regular file of that name or it is empty (nothing that could be the
// ROM). Bytes the file does not cover keep their 0xFF. A file of another
// size is loaded all the same and adds a line to to7_warning_text.
bool load_rom_part(const char *name, uint8_t *dest, int size) {
    long long file_size = 0;
    to7_file f = to7_open_regular(name, &file_size);
    if (!f || file_size <= 0) return false;
    (void)std::fread(dest, 1, static_cast<size_t>(size), f.get());
    if (file_size != size) {
        char line[128];
        std::snprintf(line, sizeof line, "Attention: %s fait %lld octets au lieu de %d.", name, file_size, size);
        add_warning(line);
    }
    return true;
}

bool in_io_page(int address) { return static_cast<unsigned>(address - io_first) <= io_last - io_first; }

// Redraws the groups of count display offsets from offset on, those that
// are part of the picture, after stores into either half.
inline void redraw(int offset, int count) {
    const uint8_t *display = to7_mem_config.ram_bank[0];
    if (display) to7_draw_groups(display, offset, std::min(offset + count, TO7_GROUPS));
}

// A store into display memory (0x4000-0x5FFF) and the redraw of its group.
inline void store_display(int address, int value) {
    to7_pages[address >> 12][address & 0xFFF] = static_cast<uint8_t>(value);
    const int offset = address & 0x1FFF;
    const uint8_t *display = to7_mem_config.ram_bank[0];
    if (offset < TO7_GROUPS && display) to7_draw_group(offset, display[offset + 8192], display[offset]);
}

// A word store as two byte stores, each by its own address's rule; the
// second wraps to 0x0000. Kept out of line, off the display path.
[[gnu::noinline]] void write_word_bytes(int address, int value) {
    to7_write_byte(address, (value >> 8) & 0xFF);
    to7_write_byte((address + 1) & 0xFFFF, value & 0xFF);
}

// The processor's report of a push it stored into display memory.
void display_pushed(int address, int count) { redraw(address & 0x1FFF, count); }

// RAM and display memory; false for the other pages, which these stores
// leave alone.
bool store_memory(int address, int value) {
    const int page = address >> 12;
    if (holds(ram_pages, page)) {
        to7_pages[page][address & 0xFFF] = static_cast<uint8_t>(value);
        return true;
    }
    if (!holds(display_pages, page)) return false;
    store_display(address, value);
    return true;
}

// The processor's shortcuts for plain memory, kept in step with to7_pages
// by every mapper: loads from every page but the one of the I/O registers,
// stores into the RAM pages (cartridge bank selection, ROM and I/O stay
// with the callbacks), and pushes into display memory, which the processor
// reports for the redraw.
uint8_t *read_pages[16];
uint8_t *write_pages[16];
uint8_t *push_pages[16];

// Brings the shortcuts of the pages of `span` in step with to7_pages.
void sync_page_tables(page_span span) {
    for (int page = span.first; page < span.first + span.count; ++page) {
        const page_kind kind = page_table[page].kind;
        read_pages[page] = kind == K::io ? nullptr : to7_pages[page];
        write_pages[page] = kind == K::ram ? to7_pages[page] : nullptr;
        push_pages[page] = kind == K::display ? to7_pages[page] : nullptr;
    }
}

constexpr cpu6809_interface bus = {
    to7_fetch, to7_read_byte, to7_read_word, to7_write_byte, to7_write_word, to7_trap,
    to7_pages, read_pages, write_pages, push_pages, display_pushed,
};

}  // namespace

bool to7_set_error(int number, const char *name) {
    const char *text = (number >= 0 && number < static_cast<int>(std::size(error_texts))) ? error_texts[number] : "";
    std::snprintf(to7_error_text, sizeof to7_error_text, "%s%s", text, name ? name : "");
    return false;
}

void to7_map_cart() {
    const to7_mem_config_t &m = to7_mem_config;
    const int sel = to7_banking.cart_bank_sel;
    if (m.cart_count > 0 && sel >= 0 && sel < m.cart_count && m.cart_bank[sel]) {
        map_pages<M::cart>(m.cart_bank[sel]);
        note_mapped(cart_slot, TO7_MAPPED_CART << sel);
    } else {
        map_pages<M::cart>(blank_area);
        note_mapped(cart_slot, 0);
    }
}

void to7_map_video() {
    if (uint8_t *display = to7_mem_config.ram_bank[0]) {
        map_pages<M::video>(display + (to7_banking.video_half & 1) * 8192);
        note_mapped(video_slot, TO7_MAPPED_RAM);
    }
}

void to7_map_ram_6000() {
    const int sel = to7_banking.ram_bank_6000 & 7;
    if (uint8_t *bank = to7_mem_config.ram_bank[sel]) {
        map_pages<M::ram_6000>(bank);
        note_mapped(ram_6000_slot, TO7_MAPPED_RAM << sel);
    }
}

void to7_map_ram_a000() {
    const int sel = to7_banking.ram_bank_a000 & 7;
    if (uint8_t *bank = to7_mem_config.ram_bank[sel]) {
        map_pages<M::ram_a000>(bank);
        note_mapped(ram_a000_slot, TO7_MAPPED_RAM << sel);
    }
}

uint32_t to7_take_mapped_banks() {
    const uint32_t since = mapped_since;
    mapped_since = mapped_now[0] | mapped_now[1] | mapped_now[2] | mapped_now[3];
    return since;
}

void to7_map_rom() {
    // A single ROM bank: any selector maps it.
    if (uint8_t *bank = to7_mem_config.rom_bank[0]) map_pages<M::rom>(bank);
}

void to7_map_all() {
    to7_map_cart();
    to7_map_video();
    to7_map_ram_6000();
    to7_map_ram_a000();
    to7_map_rom();
}

void to7_fetch(int address, uint8_t *buffer) {
    const int offset = address & 0xFFF;
    if (offset <= 0xFFB) {
        std::memcpy(buffer, to7_pages[address >> 12] + offset, 5);
        return;
    }
    for (int i = 0; i < 5; ++i) {
        const int a = (address + i) & 0xFFFF;
        buffer[i] = to7_pages[a >> 12][a & 0xFFF];
    }
}

int to7_read_byte(int address) {
    // The frame flag first: programs poll it in their display loops.
    if (address == 0xE7E7) return to7_frame_window();
    if (static_cast<unsigned>(address - io_first) <= io_read_last - io_first) return to7_io_read(address);
    return to7_pages[address >> 12][address & 0xFFF];
}

int to7_read_word(int address) {
    // Each byte by its own address's rule: a word from 0xE7BF ends in the
    // I/O page, one from 0xE7E7 begins in it.
    if (static_cast<unsigned>(address - (io_first - 1)) <= io_read_last - (io_first - 1))
        return to7_read_byte(address) << 8 | to7_read_byte(address + 1);
    const int next = (address + 1) & 0xFFFF;
    return to7_pages[address >> 12][address & 0xFFF] << 8 | to7_pages[next >> 12][next & 0xFFF];
}

void to7_store_byte(int address, int value) { store_memory(address & 0xFFFF, value & 0xFF); }

void to7_write_byte(int address, int value) {
    const int page = address >> 12;
    if (holds(display_pages, page)) {   // display memory, the most frequent store here
        store_display(address, value);
        return;
    }
    if (store_memory(address, value)) return;
    if (holds(cart_pages, page)) {
        // Cartridge ROM: stores into its first 8 KB select the bank.
        if (address < cart_select_end) {
            const int count = to7_mem_config.cart_count;
            to7_banking.cart_bank_sel = address & (count >= 0 && count <= 4 ? cart_bank_mask[count] : 0);
            to7_map_cart();
        }
    } else if (in_io_page(address)) {
        to7_io_write(address, value);
    }
}

void to7_write_word(int address, int value) {
    const int page = address >> 12;
    if (holds(display_pages, page) && (address & 0xFFF) != 0xFFF) {
        // Both bytes in display memory: stored, then both groups redrawn, as
        // two byte stores would leave them.
        uint8_t *byte = to7_pages[page] + (address & 0xFFF);
        byte[0] = static_cast<uint8_t>(value >> 8);
        byte[1] = static_cast<uint8_t>(value);
        redraw(address & 0x1FFF, 2);
        return;
    }
    write_word_bytes(address, value);
}

bool to7_init(int config) {
    if (to7_ready) return to7_set_error(TO7_ERR_MULTIPLE_INIT, nullptr);

    cpu6809_init(&bus);
    to7_cycle_target = 0;
    to7_warning_text[0] = 0;

    to7_mem_config_t &m = to7_mem_config;
    free_all_banks();
    m = to7_mem_config_t{};
    m.cart_size = TO7_CART_BANK_SIZE;
    m.ram_count = TO7_RAM_BANKS;
    m.ram_size = TO7_RAM_BANK_SIZE;
    m.rom_count = 1;
    m.rom_size = TO7_ROM_BANK_SIZE;
    if (config == TO7_CONFIG_DISK)
        std::snprintf(m.ext_rom_file, sizeof m.ext_rom_file, "%s", "cd90-640.rom");
    else if (config != TO7_CONFIG_NO_DISK)
        return to7_set_error(TO7_ERR_UNSUPPORTED, nullptr);
    std::snprintf(m.sys_rom_file, sizeof m.sys_rom_file, "%s", "to770.rom");
    to7_banking = to7_banking_t{};
    std::memset(blank_area, 0xFF, sizeof blank_area);
    point_pages_at_blank();

    for (uint8_t *&bank : m.ram_bank) {
        bank = static_cast<uint8_t *>(std::calloc(1, TO7_RAM_BANK_SIZE));
        if (!bank) {
            free_all_banks();
            return to7_set_error(TO7_ERR_ALLOC, nullptr);
        }
    }
    uint8_t *rom = m.rom_bank[0] = static_cast<uint8_t *>(std::malloc(TO7_ROM_BANK_SIZE));
    if (!rom) {
        free_all_banks();
        return to7_set_error(TO7_ERR_ALLOC, nullptr);
    }
    std::memset(rom, 0xFF, TO7_ROM_BANK_SIZE);

    if (m.ext_rom_file[0] && !load_rom_part(m.ext_rom_file, rom, TO7_EXT_ROM_SIZE)) {
        free_all_banks();
        return to7_set_error(TO7_ERR_NOT_FOUND, m.ext_rom_file);
    }
    if (!name_exists(m.sys_rom_file)) {
        std::memcpy(rom + TO7_EXT_ROM_SIZE, to7_free_firmware, TO7_SYS_ROM_SIZE);
        char line[128];
        std::snprintf(line, sizeof line, "Attention: pas de %s, le moniteur libre de Septante le remplace.",
                      m.sys_rom_file);
        add_warning(line);
    } else if (!load_rom_part(m.sys_rom_file, rom + TO7_EXT_ROM_SIZE, TO7_SYS_ROM_SIZE)) {
        free_all_banks();
        return to7_set_error(TO7_ERR_NOT_FOUND, m.sys_rom_file);
    }

    // Map every page before the patches so that host stores reach the banks.
    set_reset_selectors();
    to7_map_all();
    to7_apply_patches();

    to7_ready = 1;
    if (!at_exit_registered) {
        at_exit_registered = true;
        std::atexit(to7_release);
    }
    return true;
}

void to7_release() {
    if (!to7_ready) return;
    to7_k7_end_recording();
    free_all_banks();
}

void to7_cold_reset_keeping_tape() {
    if (!to7_ready) return;
    to7_k7_end_recording();   // the program that recorded is gone; the tape stays where it is
    to7_io_reset();
    set_reset_selectors();
    to7_map_all();
    for (int address : {0x60D1, 0x60FE, 0x60FF}) to7_store_byte(address, 0);
    cpu6809_reset();
    to7_timeline_clear();
}

// Both resets start the program over, from the tape's start.
void to7_cold_reset() {
    if (!to7_ready) return;
    to7_cold_reset_keeping_tape();
    to7_rewind_k7();
}

void to7_soft_reset() {
    if (!to7_ready) return;
    cpu6809_reset();
    to7_rewind_k7();
    to7_timeline_clear();
}
