// The free monitor built into the program, on the machine layer with no
// "to770.rom": start-up state, the entry points with their registers and
// direct-page effects, the start screen's command line typed on the
// keyboard, LOADM from tapes made here, the timer hook, the cartridge start
// and the warm start.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../src/cpu/cpu6809.h"
#include "machine_fixture.h"
#include "to7.h"

namespace {

using machine_test::write_file;

// Entry points and direct-page variables of the TO7/70 monitor.
enum entry : int {
    INIT = 0xE800, PUTC = 0xE803, GETC = 0xE806, KTST = 0xE809, DRAW = 0xE80C, PLOT = 0xE80F,
    K7CO = 0xE815, GETL = 0xE818, LPIN = 0xE81B, NOTE = 0xE81E, GETP = 0xE821, JOYS = 0xE827,
    DKCO = 0xE82A, MENU = 0xE82D, KBIN = 0xE830, CHPL = 0xE833,
};
constexpr int STATUS = 0x6019, RANG = 0x601B, COLN = 0x6020, TIMEPT = 0x6027, K7OPC = 0x6029,
              K7STA = 0x602A, SWIPT = 0x602F, FORME = 0x6038, COLOUR = 0x603B, PLOTX = 0x603D,
              PLOTY = 0x603F, DKOPC = 0x6048, DKSTA = 0x604E, SCRPT = 0x605A, PTGENE = 0x60CF,
              TSTRST = 0x60FE;
constexpr int IRQPT = 0x6021;

// Keys of the machine's key table (index in to7_keys).
constexpr int KEY_A = 40, KEY_Q = 56, KEY_SHIFT = 38, KEY_RETURN = 67, KEY_CNT = 36;
constexpr int KEY_LEFT = 72;

constexpr int HALT = 0x9F00;   // BRA * : where a called entry point returns

int peek(int address) { return to7_peek(address); }
int peek_word(int address) { return peek(address) << 8 | peek(address + 1); }
void poke(int address, int value) { to7_pages[address >> 12][address & 0xFFF] = static_cast<uint8_t>(value); }
void poke_word(int address, int value) {
    poke(address, value >> 8);
    poke(address + 1, value & 0xFF);
}

uint8_t form_byte(int offset) { return to7_mem_config.ram_bank[0][8192 + offset]; }
uint8_t colour_byte(int offset) { return to7_mem_config.ram_bank[0][offset]; }

// The colour byte for foreground fg and background bg (0-15).
int colour_of(int fg, int bg) {
    return (fg & 7) << 3 | (bg & 7) | (fg < 8 ? 0x40 : 0) | (bg < 8 ? 0x80 : 0);
}

std::vector<uint8_t> read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A test program of programs/ (the bytes of 0x8000-0x8FFF).
std::vector<uint8_t> program(const char *name) {
    std::vector<uint8_t> bytes = read_bytes(std::string(FIRMWARE_PROGRAMS) + "/" + name + ".bin");
    EXPECT_EQ(bytes.size(), 0x1000u) << name;
    return bytes;
}

// A .k7 tape stream: ten $FF, $01 $3C, type, length, data, checksum.
void add_block(std::vector<uint8_t> &tape, int type, const std::vector<uint8_t> &data) {
    tape.insert(tape.end(), 10, 0xFF);
    tape.push_back(0x01);
    tape.push_back(0x3C);
    tape.push_back(static_cast<uint8_t>(type));
    tape.push_back(static_cast<uint8_t>(data.size()));
    int sum = type + static_cast<int>(data.size());
    for (uint8_t b : data) {
        tape.push_back(b);
        sum += b;
    }
    tape.push_back(static_cast<uint8_t>(sum));
}

// A file: its header block (name, extension, file type, mode), its data in
// blocks of up to 128 bytes, its end block.
void add_file(std::vector<uint8_t> &tape, const char *name, const char *ext, int file_type,
              const std::vector<uint8_t> &data) {
    std::vector<uint8_t> header(20, 0);
    char padded[12];
    std::snprintf(padded, sizeof padded, "%-8.8s%-3.3s", name, ext);
    std::memcpy(header.data(), padded, 11);
    header[11] = static_cast<uint8_t>(file_type);
    header[12] = 0x00;
    header[13] = 0xFF;
    add_block(tape, 0x00, header);
    for (size_t at = 0; at < data.size(); at += 128)
        add_block(tape, 0x01, {data.begin() + static_cast<long>(at),
                               data.begin() + static_cast<long>(std::min(data.size(), at + 128))});
    add_block(tape, 0xFF, {});
}

// A binary file's data: one record per (address, bytes), then the exec address.
std::vector<uint8_t> bin_file(const std::vector<std::pair<int, std::vector<uint8_t>>> &records, int exec) {
    std::vector<uint8_t> out;
    for (const auto &[address, bytes] : records) {
        out.push_back(0x00);
        out.push_back(static_cast<uint8_t>(bytes.size() >> 8));
        out.push_back(static_cast<uint8_t>(bytes.size()));
        out.push_back(static_cast<uint8_t>(address >> 8));
        out.push_back(static_cast<uint8_t>(address));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    for (int b : {0xFF, 0x00, 0x00, exec >> 8, exec & 0xFF}) out.push_back(static_cast<uint8_t>(b));
    return out;
}

class free_monitor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(to7_init(4), 1) << to7_error_text;
        ASSERT_STRNE(to7_warning_text, "");   // says the free monitor stands in
        to7_build_palette();
        to7_cold_reset();
    }
    void TearDown() override { to7_release(); }

    void run_frames(int count) {
        for (int i = 0; i < count; ++i) {
            to7_run_frame();
            to7_sound_end_frame();
        }
    }
    // Boots to the command line.
    void boot() {
        run_frames(100);
        ASSERT_TRUE(screen_has("Ready")) << screen_text();
    }

    cpu6809_regs regs() {
        cpu6809_regs r;
        cpu6809_get_regs(&r);
        return r;
    }
    // Calls entry point `address` with the registers r (S is set to a free
    // stack whose return address is HALT) and runs until it returns; the
    // registers on return.
    cpu6809_regs call(int address, cpu6809_regs r, int max_frames = 200) {
        poke(HALT, 0x20);
        poke(HALT + 1, 0xFE);
        r.s = 0x9E00 - 2;
        poke_word(r.s, HALT);
        r.pc = address;
        if (r.dp == 0) r.dp = 0x60;
        cpu6809_set_regs(&r, CPU6809_REGS_PROCESSOR);
        for (int i = 0; i < max_frames * 20000 && regs().pc != HALT; ++i) cpu6809_step(1);
        cpu6809_regs out = regs();
        EXPECT_EQ(out.pc, HALT) << "entry point 0x" << std::hex << address << " did not return";
        return out;
    }
    cpu6809_regs call(int address) {
        cpu6809_regs r{};
        r.cc = 0x50;
        return call(address, r);
    }
    cpu6809_regs call_b(int address, int b) {
        cpu6809_regs r{};
        r.cc = 0x50;
        r.b = b;
        return call(address, r);
    }
    void print(const std::string &text) {
        for (unsigned char c : text) call_b(PUTC, c);
    }

    // The character shown at (column, row), by the monitor's font; '\0'
    // when the cell matches no glyph.
    char char_at(int column, int row) {
        const int font = peek_word(PTGENE);
        for (int c = 0x20; c < 0x7F; ++c) {
            bool same = true;
            for (int line = 0; line < 8 && same; ++line)
                same = form_byte((row * 8 + line) * 40 + column) == peek(font + c * 8 + line);
            if (same) return static_cast<char>(c);
        }
        return '\0';
    }
    std::string row_text(int row) {
        std::string s;
        for (int column = 0; column < 40; ++column) {
            const char c = char_at(column, row);
            s += c ? c : '#';
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    std::string screen_text() {
        std::string s;
        for (int row = 0; row < 25; ++row) s += row_text(row) + "\n";
        return s;
    }
    bool screen_has(const std::string &text) { return screen_text().find(text) != std::string::npos; }

    // Presses and releases keys as the auto-type does, five frames each.
    void tap(const std::vector<int> &keys) {
        for (int k : keys) to7_key_event(k, 1);
        run_frames(5);
        for (int k : keys) to7_key_event(k, 0);
        run_frames(5);
    }

    machine_test::scoped_temp_dir dir;
};

TEST_F(free_monitor, StartUpState) {
    boot();
    EXPECT_EQ(peek(0xFFF0), 1);            // TO7/70
    EXPECT_LT(peek(0xFFF2), 0x80);         // a TO machine's vectors
    EXPECT_EQ(peek_word(TSTRST), 0xA55A);  // the next reset is a warm start
    const cpu6809_regs r = regs();
    EXPECT_EQ(r.dp, 0x60);
    EXPECT_EQ(r.cc & 0x10, 0);             // interrupts on
    EXPECT_LE(r.s, 0x60CC);
    EXPECT_GE(r.s, 0x608B);
    EXPECT_TRUE(screen_has("Thomson TO7/70 - free monitor")) << screen_text();
}

// The key indices that type a text on the command line, as the menu's
// auto-type does (letters unshifted, '"' shifted).
std::vector<std::vector<int>> keys_for(const std::string &text) {
    std::vector<std::vector<int>> out;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') {
            static constexpr int letters[26] = {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52,
                                                53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65};
            out.push_back({letters[c - 'A']});
        } else if (c == '"') {
            out.push_back({19});
        } else if (c == ',') {
            out.push_back({15});
        } else if (c == ':') {
            out.push_back({31});
        } else if (c == ' ') {
            out.push_back({66});
        } else if (c == '\n') {
            out.push_back({KEY_RETURN});
        }
    }
    return out;
}

class free_monitor_tape : public free_monitor {
protected:
    void type(const std::string &text) {
        for (const auto &keys : keys_for(text)) tap(keys);
    }
    void load_tape(const std::vector<uint8_t> &tape) { ASSERT_TRUE(to7_load_k7_data(tape)) << to7_error_text; }
    // The first `size` bytes of a test program, as a binary file at 0x8000.
    static std::vector<uint8_t> program_file(const char *name, size_t size, int exec = 0x8000) {
        std::vector<uint8_t> bytes = program(name);
        bytes.resize(size);
        return bin_file({{0x8000, bytes}}, exec);
    }
};

TEST_F(free_monitor, PutcPrintsAndMovesTheCursor) {
    boot();
    print("\x0c");
    EXPECT_EQ(peek(RANG), 0);
    EXPECT_EQ(peek(COLN), 0);
    EXPECT_EQ(row_text(0), "");
    print("AB");
    EXPECT_EQ(row_text(0), "AB");
    EXPECT_EQ(peek(COLN), 2);
    EXPECT_EQ(peek_word(SCRPT), 0x4002);
    print("\x1f\x45\x4a" "C");   // locate row 5, column 10
    EXPECT_EQ(char_at(10, 5), 'C');
    EXPECT_EQ(peek(RANG), 5);
    EXPECT_EQ(peek(COLN), 11);
    EXPECT_EQ(peek_word(SCRPT), 0x4000 + 5 * 320 + 11);
    print("\r\nD");                 // carriage return, line feed
    EXPECT_EQ(char_at(0, 6), 'D');
    print("\x08\x08" "E");          // left twice: to the end of the row above
    EXPECT_EQ(char_at(39, 5), 'E');
    print("\x1e" "F");               // home
    EXPECT_EQ(char_at(0, 0), 'F');

    // Colours: ESC $40+c foreground, $50+c background.
    print("\x1b\x41\x1b\x54" "G");
    EXPECT_EQ(colour_byte(1), colour_of(1, 4));
    EXPECT_EQ(peek(COLOUR), colour_of(1, 4));
    EXPECT_EQ(char_at(1, 0), 'G');
    print("\x1f\x4a\x40" "\x1b\x5d" "J" "\x1b\x5c" "K");   // inverse video, then normal
    EXPECT_EQ(colour_byte(10 * 320), colour_of(4, 1));
    EXPECT_EQ(colour_byte(10 * 320 + 1), colour_of(1, 4));
    print("\x1f\x40\x42");   // back after the "G"
    // Double width takes two columns; normal size again.
    print("\x1b\x4e" "H" "\x1b\x4c" "I");
    EXPECT_EQ(peek(COLN), 5);
    EXPECT_EQ(char_at(4, 0), 'I');

    // Past the last row the screen scrolls up.
    print("\x0c" "top");
    for (int i = 0; i < 25; ++i) print("\r\n");
    print("bottom");
    EXPECT_EQ(row_text(23), "");
    EXPECT_EQ(row_text(24), "bottom");
    EXPECT_FALSE(screen_has("top")) << screen_text();
    EXPECT_EQ(peek(RANG), 24);

    // Control codes leave the registers as they were.
    cpu6809_regs r{};
    r.cc = 0x50;
    r.a = 0x12, r.b = '\r', r.x = 0x1234, r.y = 0x5678, r.u = 0x9ABC;
    const cpu6809_regs out = call(PUTC, r);
    EXPECT_EQ(out.a, 0x12);
    EXPECT_EQ(out.b, '\r');
    EXPECT_EQ(out.x, 0x1234);
    EXPECT_EQ(out.y, 0x5678);
    EXPECT_EQ(out.u, 0x9ABC);
}

TEST_F(free_monitor, PutcSizesAndTheScrollWindow) {
    boot();
    print("\x0c");
    const int font = peek_word(PTGENE);
    // Double height: the glyph's lines twice, over the cursor's row and the
    // one above.
    print("\x1f\x43\x40" "\x1b\x4d" "A" "\x1b\x4c");
    for (int line = 0; line < 8; ++line) {
        SCOPED_TRACE(line);
        EXPECT_EQ(form_byte((16 + 2 * line) * 40), peek(font + 'A' * 8 + line));
        EXPECT_EQ(form_byte((17 + 2 * line) * 40), peek(font + 'A' * 8 + line));
    }
    EXPECT_EQ(peek(COLN), 1);

    // Teletel mode ($0E): videotex mosaics, 2 x 3 blocks; $0F ends it.
    print("\x1f\x4a\x40" "\x0e" "\x21" "\x7f" "A" "\x0f" "A");
    const int cell = 10 * 320;
    for (int line = 0; line < 8; ++line) {
        SCOPED_TRACE(line);
        EXPECT_EQ(form_byte(cell + line * 40), line < 3 ? 0xF0 : 0x00);   // top left block
        EXPECT_EQ(form_byte(cell + line * 40 + 1), 0xFF);                  // all six
    }
    EXPECT_EQ(char_at(2, 10), 'A');   // capitals stay letters
    EXPECT_EQ(char_at(3, 10), 'A');
    EXPECT_EQ(peek(STATUS) & 0x80, 0);

    // A window of columns 10-19, rows 5-7: text wraps and scrolls inside it.
    print("\x1f\x45\x40" "outside");
    poke(0x601C, 10), poke(0x601D, 5), poke(0x601E, 19), poke(0x601F, 7);
    print("\x0c");
    EXPECT_EQ(peek(RANG), 5);
    EXPECT_EQ(peek(COLN), 10);
    EXPECT_EQ(row_text(5), "outside");   // outside the window: kept
    print("0123456789abc");               // wraps to the window's next row
    EXPECT_EQ(char_at(10, 6), 'a');
    print("\r\nline3\r\nline4");
    EXPECT_EQ(row_text(5).substr(10), "abc");   // scrolled up once
    EXPECT_EQ(row_text(6).substr(10), "line3");
    EXPECT_EQ(row_text(7).substr(10), "line4");
    EXPECT_EQ(row_text(5).substr(0, 7), "outside");
}

TEST_F(free_monitor, KeyboardEntryPoints) {
    boot();
    EXPECT_EQ(call(KTST).cc & 1, 0);
    EXPECT_EQ(call(GETC).b, 0);
    const struct {
        const char *label;
        std::vector<int> keys;
        int code;
    } cases[] = {
        {"a", {KEY_A}, 'a'},
        {"SHIFT A", {KEY_SHIFT, KEY_A}, 'A'},
        {"CNT Q", {KEY_CNT, KEY_Q}, 'Q' - 64},
        {"RETURN", {KEY_RETURN}, 0x0D},
        {"LEFT", {KEY_LEFT}, 0x08},
        {"\"", {19}, '"'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        for (int k : c.keys) to7_key_event(k, 1);
        EXPECT_EQ(call(KTST).cc & 1, 1);
        const cpu6809_regs first = call(GETC);
        EXPECT_EQ(first.b, c.code);
        EXPECT_EQ(first.cc & 0x05, 0x01);   // C set, Z clear
        EXPECT_EQ(call(GETC).b, 0);          // once until it repeats
        for (int k : c.keys) to7_key_event(k, 0);
        EXPECT_EQ(call(KTST).cc & 1, 0);
        const cpu6809_regs none = call(GETC);
        EXPECT_EQ(none.b, 0);
        EXPECT_EQ(none.cc & 0x05, 0x04);    // C clear, Z set
    }
    // A key held repeats once the timer has counted about half a second
    // (GETC polled with interrupts on for 0.8 s: the first press, then
    // repeats every 75 ms after the first half second).
    to7_key_event(KEY_A, 1);
    cpu6809_regs r{};
    int seen = 0;
    const uint64_t start = cpu6809_get_cycles();
    while (cpu6809_get_cycles() - start < 800000)
        if (call(GETC, r).b == 'a') ++seen;
    to7_key_event(KEY_A, 0);
    EXPECT_GE(seen, 3);
    EXPECT_LE(seen, 6);
}

TEST_F(free_monitor, GraphicsEntryPoints) {
    boot();
    print("\x0c");
    poke(FORME, 2);
    cpu6809_regs r{};
    r.cc = 0x50;
    r.x = 10, r.y = 20;
    call(PLOT, r);
    EXPECT_EQ(peek_word(PLOTX), 10);
    EXPECT_EQ(peek_word(PLOTY), 20);
    EXPECT_EQ(form_byte(20 * 40 + 1), 0x20);
    EXPECT_EQ(call(GETP, r).b, 2);
    r.x = 11;
    EXPECT_EQ(call(GETP, r).b, 0);   // the background

    // A line from (PLOTX, PLOTY) to (X, Y).
    poke_word(PLOTX, 0), poke_word(PLOTY, 100);
    r.x = 15, r.y = 100;
    call(DRAW, r);
    EXPECT_EQ(form_byte(100 * 40), 0xFF);
    EXPECT_EQ(form_byte(100 * 40 + 1), 0xFF);
    EXPECT_EQ(form_byte(100 * 40 + 2), 0x00);
    EXPECT_EQ(peek_word(PLOTX), 15);
    poke_word(PLOTX, 200), poke_word(PLOTY, 0);
    r.x = 200, r.y = 7;
    call(DRAW, r);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(form_byte(y * 40 + 25), 0x80) << y;

    // CHPL: a character at a cell; the cursor stays.
    poke(0x6041, 'Z');
    const int row = peek(RANG), column = peek(COLN);
    r.x = 3, r.y = 4;
    call(CHPL, r);
    EXPECT_EQ(char_at(3, 4), 'Z');
    EXPECT_EQ(peek(RANG), row);
    EXPECT_EQ(peek(COLN), column);
}

TEST_F(free_monitor, JoysticksLightPenAndDisk) {
    boot();
    cpu6809_regs r{};
    r.cc = 0x50;
    r.a = 0;
    EXPECT_EQ(call(JOYS, r).b, 0);
    EXPECT_EQ(call(JOYS, r).cc & 1, 0);
    to7_key_event(76, 1);   // JOY_UP
    to7_key_event(80, 1);   // JOY_FIRE
    EXPECT_EQ(call(JOYS, r).b, 1);
    EXPECT_EQ(call(JOYS, r).cc & 1, 1);
    to7_key_event(76, 0);
    to7_key_event(79, 1);   // JOY_RIGHT
    EXPECT_EQ(call(JOYS, r).b, 3);
    r.a = 1;                // the other joystick is idle
    EXPECT_EQ(call(JOYS, r).b, 0);
    to7_release_keys();

    r.x = 0x1234, r.y = 0x5678, r.cc = 0x51;
    const cpu6809_regs pen = call(GETL, r);
    EXPECT_EQ(pen.x, 0);
    EXPECT_EQ(pen.y, 0);
    EXPECT_EQ(pen.cc & 1, 0);
    EXPECT_EQ(call(LPIN).cc & 1, 0);

    poke(DKOPC, 0x02);      // read a sector: no disk in the drive
    poke(0x6049, 0);
    EXPECT_EQ(call(DKCO).cc & 1, 1);
    EXPECT_EQ(peek(DKSTA), 0x10);
}

TEST_F(free_monitor, NotePlaysOnTheBuzzerForItsLength) {
    boot();
    poke(0x6031, 5);          // TEMPO
    poke_word(0x6033, 24);    // DUREE
    poke_word(0x6036, 4);     // OCTAVE
    const uint64_t start = cpu6809_get_cycles();
    call_b(NOTE, 10);         // LA
    const uint64_t cycles = cpu6809_get_cycles() - start;
    EXPECT_GT(cycles, 450000u);   // 24 x 5 x 4 ms = 480 ms, the timer's interrupts aside
    EXPECT_LT(cycles, 560000u);
}

TEST_F(free_monitor, TheTapeThroughK7co) {
    boot();
    ASSERT_TRUE(to7_load_k7_data({0x42, 0x43}));
    poke(K7OPC, 0x01);
    EXPECT_EQ(call(K7CO).cc & 1, 0);
    poke(K7OPC, 0x02);
    EXPECT_EQ(call(K7CO).b, 0x42);
    EXPECT_EQ(call(K7CO).b, 0x43);
    call(K7CO);
    EXPECT_EQ(call(K7CO).cc & 1, 1);   // past the end
    EXPECT_EQ(peek(K7STA), 0x80);
}

TEST_F(free_monitor, SwiGoesThroughItsPointer) {
    boot();
    const std::vector<uint8_t> code = program("swi");
    for (size_t i = 0; i < 64; ++i) poke(0x8000 + static_cast<int>(i), code[i]);
    cpu6809_regs r = regs();
    r.pc = 0x8000;
    cpu6809_set_regs(&r, CPU6809_REG_PC);
    run_frames(2);
    EXPECT_EQ(peek(0x8F20), 0x20);
    EXPECT_EQ(peek(0x8F21), 0x21);
    EXPECT_NE(peek_word(SWIPT), 0);
}

TEST_F(free_monitor, IrqGoesThroughIrqpt) {
    boot();
    // A handler of its own: counts at 0x8F30, acknowledges the timer, RTI.
    const uint8_t handler[] = {0x7C, 0x8F, 0x30, 0xB6, 0xE7, 0xC6, 0x3B};
    for (size_t i = 0; i < sizeof handler; ++i) poke(0x8100 + static_cast<int>(i), handler[i]);
    poke(0x8F30, 0);
    poke_word(IRQPT, 0x8100);
    run_frames(10);   // 12500-cycle timer: 16 interrupts
    EXPECT_GE(peek(0x8F30), 14);
    EXPECT_LE(peek(0x8F30), 17);
}

TEST_F(free_monitor, ACartridgeWithAValidHeaderStartsAtItsColdStart) {
    std::vector<uint8_t> cart(16384, 0);
    const char name[] = " TEST CART";
    std::memcpy(cart.data(), name, sizeof name - 1);
    cart[sizeof name - 1] = 0x04;
    int sum = 0x55;
    for (int i = 0; i < 0x1A; ++i) sum += cart[static_cast<size_t>(i)];
    cart[0x1A] = static_cast<uint8_t>(sum);
    cart[0x1E] = 0x01, cart[0x1F] = 0x00;   // cold start 0x0100
    const uint8_t code[] = {0x86, 0x5A, 0xB7, 0x8F, 0x10, 0x20, 0xFE};   // LDA #$5A, STA $8F10, BRA *
    std::memcpy(cart.data() + 0x100, code, sizeof code);
    write_file("cart.m7", cart);
    ASSERT_TRUE(to7_load_memo7("cart.m7"));
    to7_cold_reset();
    run_frames(20);
    EXPECT_EQ(peek(0x8F10), 0x5A);
    EXPECT_EQ(regs().pc, 0x0105);

    // A wrong checksum: the start screen instead.
    cart[0x1A] ^= 1;
    write_file("cart.m7", cart);
    ASSERT_TRUE(to7_load_memo7("cart.m7"));
    poke(0x8F10, 0);
    to7_cold_reset();
    run_frames(100);
    EXPECT_EQ(peek(0x8F10), 0);
    EXPECT_TRUE(screen_has("Ready")) << screen_text();
}

TEST_F(free_monitor_tape, LoadmRunsTheProgramWithItsTimerHookAndQuitsOnAKey) {
    std::vector<uint8_t> tape;
    add_file(tape, "PROG", "BAS", 0x00, {0x01, 0x02, 0x03});   // a BASIC file first: skipped
    add_file(tape, "HELLO", "BIN", 0x02, program_file("hello", 300));
    load_tape(tape);
    boot();
    type("LOADM\"CASS:\",,R\n");
    run_frames(20);
    EXPECT_TRUE(screen_has("HELLO")) << screen_text();
    EXPECT_EQ(char_at(5, 2), 'H');
    // Its timer routine runs, with A = STATUS.
    const int ticks = peek(0x8F00);
    run_frames(10);
    EXPECT_GE((peek(0x8F00) - ticks) & 0xFF, 14);
    EXPECT_EQ(peek(0x8F02) & 0x20, 0x20);
    // Keys reach it through GETC; "q" leaves it through the reset vector:
    // a warm start, back to the start screen, the hook dropped.
    type("Z");
    EXPECT_EQ(peek(0x8F01), 'z');
    type("Q");
    run_frames(30);
    EXPECT_TRUE(screen_has("Ready")) << screen_text();
    EXPECT_EQ(peek_word(TIMEPT), 0);
    EXPECT_EQ(peek(STATUS) & 0x20, 0);
}

TEST_F(free_monitor_tape, AProgramThatStopsAtAnyKeyDoesNotSeeTheReturnThatRanIt) {
    std::vector<uint8_t> tape;
    add_file(tape, "ANYKEY", "BIN", 0x02, program_file("anykey", 32));
    load_tape(tape);
    boot();
    type("LOADM\"\",,R\n");
    run_frames(10);
    EXPECT_EQ(peek(0x8000), 0x7F);   // loaded (CLR extended)
    EXPECT_EQ(peek(0x8F40), 0);      // and waiting
    tap({KEY_A});
    EXPECT_EQ(peek(0x8F40), 1);
}

TEST_F(free_monitor_tape, LoadmFindsItsFileAndReportsWhatItCannotDo) {
    std::vector<uint8_t> tape;
    add_file(tape, "OTHER", "BIN", 0x02, bin_file({{0x8F10, {0x11}}}, 0x8000));
    add_file(tape, "ret", "BIN", 0x02, program_file("returns", 16));   // found as RET
    load_tape(tape);
    boot();
    // By name, not run (no ",R"): the program is in memory, the prompt back.
    type("LOADM\"RET\"\n");
    run_frames(20);
    EXPECT_EQ(peek(0x8000), 0x86);
    EXPECT_EQ(peek(0x8F10), 0);
    // Run: it returns with RTS to the command line.
    to7_rewind_k7();
    type("LOADM\"RET\",,R\n");
    run_frames(20);
    EXPECT_EQ(peek(0x8F10), 0x5A);
    // A name the tape lacks.
    to7_rewind_k7();
    type("LOADM\"NONE\"\n");
    run_frames(20);
    EXPECT_TRUE(screen_has("No binary file found on the tape")) << screen_text();
    // BASIC's commands.
    type("RUN\"\"\n");
    run_frames(5);
    EXPECT_TRUE(screen_has("BASIC needs the maker's cartridge")) << screen_text();
}

TEST_F(free_monitor, ResetIsAWarmStartOnceRunning) {
    boot();
    poke_word(TIMEPT, 0x8100);
    poke(STATUS, 0x20);
    poke(0x8123, 0x77);
    to7_soft_reset();
    run_frames(100);
    EXPECT_TRUE(screen_has("Ready")) << screen_text();
    EXPECT_EQ(peek_word(TSTRST), 0xA55A);
    EXPECT_EQ(peek_word(TIMEPT), 0);
    EXPECT_EQ(peek(0x8123), 0x77);   // memory outside the direct page kept
}

// The undocumented opcode 0x3E goes through the reset vector, as programs
// that use it to leave expect: a warm start back to the start screen.
TEST_F(free_monitor, TheResetOpcodeIsAWarmStart) {
    boot();
    print("\x0c");
    poke(0x8000, 0x3E);
    cpu6809_regs r = regs();
    r.pc = 0x8000;
    cpu6809_set_regs(&r, CPU6809_REG_PC);
    run_frames(60);
    EXPECT_TRUE(screen_has("Ready")) << screen_text();
    EXPECT_EQ(peek_word(TSTRST), 0xA55A);
    EXPECT_EQ(regs().dp, 0x60);
}

TEST_F(free_monitor, MenuAndInitFromAProgram) {
    boot();
    print("\x1b\x41" "abc");
    call(INIT);
    EXPECT_EQ(row_text(0), "");
    EXPECT_EQ(peek(RANG), 0);
    EXPECT_EQ(peek(COLN), 0);
    EXPECT_EQ(peek(COLOUR), colour_of(7, 0));
    cpu6809_regs r = regs();
    r.pc = MENU;
    cpu6809_set_regs(&r, CPU6809_REG_PC);
    run_frames(60);
    EXPECT_TRUE(screen_has("Ready")) << screen_text();
    EXPECT_LE(regs().s, 0x60CC);
}

}  // namespace
