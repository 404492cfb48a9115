// Machine snapshots: layout, round trips that continue identically, and
// refused files that leave the machine exactly as it was.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "durable_file.h"
#include "io.h"
#include "machine_fixture.h"
#include "media_files.h"
#include "traps.h"

namespace {

using machine_test::cartridge_image;
using machine_test::machine_fixture;
using machine_test::state_content;
using media_test::fixture;
using media_test::read_host_file;
using machine_test::write_file;

// Everything a snapshot restores, compared as a whole.
struct machine_copy {
    // Raw bytes of the processor, chips, banks and the mapped address space, in the order
    // copy_machine appends them. The order is private to this test and is not the file's layout.
    std::vector<uint8_t> bytes;
    // One 16-bit value per pixel, 320 x 200, kept apart from the bytes so that a difference can be
    // reported as a pixel number.
    std::vector<uint16_t> frame;
    bool operator==(const machine_copy &) const = default;
};

// Where two copies first differ, for readable failures ("same" when equal).
std::string difference(const machine_copy &a, const machine_copy &b) {
    // The shared length is compared first, so when one copy has more cartridge banks than the
    // other the message still names the first byte that differs, if there is one. The size is
    // reported after that.
    for (size_t i = 0; i < std::min(a.bytes.size(), b.bytes.size()); ++i)
        if (a.bytes[i] != b.bytes[i]) return "state byte " + std::to_string(i);
    if (a.bytes.size() != b.bytes.size()) return "state size";
    // The frames need no length check of their own: copy_machine gives both copies 64000 pixels.
    for (size_t i = 0; i < a.frame.size(); ++i)
        if (a.frame[i] != b.frame[i]) return "pixel " + std::to_string(i);
    return "same";
}

// Appends the value's bytes as they lie in memory, in the host's byte order. That is enough here
// because copies are compared with other copies made in the same run and are not read back. T must
// be a type whose plain bytes carry its whole value, so no pointers to owned data.
template <class T>
void append(std::vector<uint8_t> &out, const T &value) {
    const auto *p = reinterpret_cast<const uint8_t *>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// Gathers the state straight from the emulator's globals and accessors, not through a save. A
// field that both save and load left out would therefore still show up as a difference. New
// machine state that a snapshot has to restore should be added here too.
machine_copy copy_machine() {
    machine_copy c;
    cpu6809_regs r;
    cpu6809_get_regs(&r);
    for (int32_t v : {r.cc, r.dp, r.a, r.b, r.x, r.y, r.u, r.s, r.pc}) append(c.bytes, v);
    append(c.bytes, r.cycles);
    append(c.bytes, r.event_cycle);
    append(c.bytes, cpu6809_irq_line);
    const to7_mc6846_t &t = to7_mc6846;
    for (int v : {t.csr, t.pcr, t.ddr, t.pdr, t.wmask, t.tcr, t.latch_msb, t.latch_lsb, t.prescale})
        append(c.bytes, v);
    append(c.bytes, t.expiry);
    append(c.bytes, to7_sys_pia);
    append(c.bytes, to7_game_pia);
    append(c.bytes, to7_gate_array);
    append(c.bytes, to7_banking);
    append(c.bytes, to7_cycle_target);
    append(c.bytes, to7_key_rows);
    for (int v : {to7_joy1_dir, to7_joy1_prev, to7_joy2_dir, to7_joy2_prev}) append(c.bytes, v);
    const to7_mem_config_t &m = to7_mem_config;
    for (int v : {m.cart_count, m.cart_size, m.ram_count, m.ram_size, m.rom_count, m.rom_size}) append(c.bytes, v);
    // The number of cartridge banks varies, so the byte index of what follows depends on
    // cart_count. The count was appended just above, so copies with different cartridges differ
    // there first.
    for (int i = 0; i < m.cart_count; ++i) c.bytes.insert(c.bytes.end(), m.cart_bank[i], m.cart_bank[i] + 16384);
    for (int i = 0; i < 8; ++i) c.bytes.insert(c.bytes.end(), m.ram_bank[i], m.ram_bank[i] + 16384);
    c.bytes.insert(c.bytes.end(), m.rom_bank[0], m.rom_bank[0] + 8192);
    // Reading through the map catches a load that restores the banks and selectors but leaves the
    // pages pointing at the banks used before. The bank contents alone would look right in that
    // case.
    for (int a = 0; a < 0x10000; ++a) c.bytes.push_back(to7_peek(a));   // what the pages map
    c.frame.assign(to7_frame_buffer, to7_frame_buffer + 320 * 200);
    return c;
}

// Returns the decompressed content, or the bytes as they are if the file is not gzip. A file that
// cannot be opened gives an empty vector, and a read error ends the loop with what was decoded so
// far, so callers check the size or the content.
std::vector<uint8_t> gunzip(const std::string &path) {
    std::vector<uint8_t> out;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[8192];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    gzclose(f);
    return out;
}

// Returns void because the ASSERT macros need it. A failed assertion leaves this helper alone, and
// the calling test runs on.
void gzip(const std::string &path, const std::vector<uint8_t> &bytes) {
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // gzwrite returns 0 for an error as well as for no bytes, so an empty vector skips it. Closing
    // then leaves a gzip stream with no content, which the "empty" layout case relies on.
    if (!bytes.empty()) {
        ASSERT_EQ(gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    }
    ASSERT_EQ(gzclose(f), Z_OK);
}

// Reads four bytes, lowest first; the caller makes sure that at + 4 is within the vector. The top
// byte is made unsigned before the shift, since a byte of 0x80 or more moved up by 24 would reach
// the sign bit of an int.
uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// The low word comes first, then the high word. The high one is widened before the shift, because
// moving a 32-bit value by 32 is undefined.
uint64_t le64(const std::vector<uint8_t> &b, size_t at) { return le32(b, at) | uint64_t{le32(b, at + 4)} << 32; }
// Overwrites four bytes in place and does not grow the vector. 0xF818 is stored as 18 F8 00 00.
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put64(std::vector<uint8_t> &b, size_t at, uint64_t v) {
    put32(b, at, static_cast<uint32_t>(v));
    put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

// Offsets of the headerless layout.
constexpr size_t OFF_TCR = 20, OFF_PRESCALE = 32, OFF_EXPIRY = 36, OFF_GAME_INA = 76 + 12;
// The bank selectors are 4-byte fields from 124 on: 44 bytes of MC6846, two PIAs of 32 and 16
// bytes of gate array come before them, and 44 + 32 + 32 + 16 = 124.
constexpr size_t OFF_CART_SEL = 124, OFF_VIDEO_HALF = 128, OFF_RAM_A000 = 136, OFF_ROM_SEL = 140;
// The target takes 8 bytes, so the processor's block starts at 152. PC lies 32 bytes into it, at
// 184. The two 64-bit counters follow at 188 and 196, then the IRQ line at 204.
constexpr size_t OFF_TARGET = 144, OFF_PC = 184, OFF_CYCLES = 188, OFF_EVENT = 196, OFF_IRQ = 204;
constexpr size_t OFF_CART_COUNT = 208, OFF_CART_SIZE = 212, OFF_RAM_COUNT = 216, OFF_RAM_SIZE = 220;
// The bank contents start here: cartridge banks, eight RAM banks, then the ROM. With no cartridge,
// RAM bank 0 is at 232, and each cartridge bank moves it, the ROM, the frame and the keys up by
// 16384.
constexpr size_t OFF_ROM_COUNT = 224, OFF_ROM_SIZE = 228, OFF_BANKS = 232;

// Starts the machine with a program that keeps changing state, so that a field lost by a save or a
// load has a chance to show. Tests begin without a cartridge and call insert_cartridge when they
// need one.
class snapshot : public machine_fixture {
protected:
    // roms/snapshot_busy.asm keeps the timer interrupt, display memory, RAM
    // and the sound converter busy; its loop starts at 0xF818.
    void SetUp() override {
        // The ROM image has to be in place before start() brings the machine up with it.
        rom = machine_test::rom_image::load("snapshot_busy");
        ASSERT_EQ(start(), 1);
    }
    // Takes a size in whole 16384-byte banks: 32768 gives two. The tests count on bank 0 being
    // filled with 1 and bank 1 with 2, so one byte tells which bank is mapped. The cold reset
    // restarts the program, so frames run earlier no longer count.
    void insert_cartridge(size_t size) {
        write_file("c.m7", cartridge_image(size));
        ASSERT_TRUE(to7_load_memo7("c.m7"));
        to7_cold_reset();
    }
    // The machine's state in the headerless layout (as files were saved
    // before they had a header), to be damaged by a test; base.stz holds
    // the same state as saved now.
    std::vector<uint8_t> saved_bytes() {
        // EXPECT and not ASSERT, because a function that returns a value cannot use the fatal
        // form.
        EXPECT_TRUE(to7_save_state("base.stz"));
        return state_content();
    }
};

// Checks what the other tests take for granted: the ROM runs and takes interrupts. If this one
// fails, look at it before the round trips.
TEST_F(snapshot, program_runs) {
    run_frames(3);
    EXPECT_GT(to7_peek(0x6081), 0);   // timer interrupts were taken
    EXPECT_NE(to7_peek(0x6080), 0);
}

TEST_F(snapshot, round_trip_continues_identically) {
    insert_cartridge(32768);
    // The frames come before the input and the bank switch, so the state to be saved differs from
    // the one just after a reset.
    run_frames(5);
    to7_key_event(40, 1);
    to7_joystick_player = 1;
    to7_key_event(77, 1);
    to7_joystick_player = 0;
    to7_key_event(78, 1);
    to7_write_byte(0x0001, 0);   // select cartridge bank 1
    ASSERT_EQ(to7_banking.cart_bank_sel, 1);
    run_frames(1);
    // Two reference points are taken: the state at the save, and the state seven frames later
    // without any load in between. After the load the machine has to match both.
    const machine_copy at_save = copy_machine();
    ASSERT_TRUE(to7_save_state("s.stz"));
    EXPECT_FALSE(std::filesystem::exists("s.stz.tmp"));
    EXPECT_EQ(difference(copy_machine(), at_save), "same");   // saving changes nothing
    run_frames(7);
    const machine_copy later = copy_machine();
    // If seven frames changed nothing, the comparison at the end would pass without proving
    // anything.
    ASSERT_NE(later, at_save);

    // Disturb the machine, then restore.
    to7_release_keys();
    to7_cold_reset();
    run_frames(2);
    ASSERT_TRUE(to7_load_state("s.stz"));
    EXPECT_EQ(difference(copy_machine(), at_save), "same");
    // Running on finds state that copy_machine does not see: if such a value were not restored,
    // the seven frames would be likely to drift away from the first run.
    run_frames(7);
    EXPECT_EQ(difference(copy_machine(), later), "same");
}

// A save that fails at any step (the disk full, the card pulled) says so
// and leaves the state saved before, which still loads.
TEST_F(snapshot, failed_save_keeps_the_old_state) {
    run_frames(3);
    ASSERT_TRUE(to7_save_state("kept.stz"));
    const std::vector<uint8_t> before = read_host_file("kept.stz");
    // The machine moves on, so a save that did get through would write other content than the kept
    // file holds.
    run_frames(5);
    for (to7_write_step failing : {to7_write_step::open, to7_write_step::write, to7_write_step::fsync,
                                   to7_write_step::rename}) {
        // Static, so that the hook's lambda can read it without a capture and can still be passed
        // as a plain function.
        static to7_write_step fail_at;
        fail_at = failing;
        to7_set_write_hook([](to7_write_step step) { return step == fail_at ? ENOSPC : 0; });
        // Cleared on each pass, or the message from the step before would satisfy the check below.
        to7_error_text[0] = 0;
        EXPECT_FALSE(to7_save_state("kept.stz"));
        // The hook is global. It is taken out before the checks so that it cannot fail the load at
        // the end or the saves of later tests.
        to7_set_write_hook(nullptr);
        EXPECT_STREQ(to7_error_text, "Erreur: ouverture impossible.");
        EXPECT_EQ(read_host_file("kept.stz"), before);
        EXPECT_FALSE(std::filesystem::exists("kept.stz.tmp"));
    }
    EXPECT_TRUE(to7_load_state("kept.stz"));
}

// Pins the offsets and widths of the fields against the live machine. Other tests damage files at
// these same offsets, so a shifted field should be found here first.
TEST_F(snapshot, headerless_layout_is_little_endian_fields) {
    insert_cartridge(16384);
    run_frames(2);
    cpu6809_regs r;
    cpu6809_get_regs(&r);
    const std::vector<uint8_t> b = saved_bytes();
    // 232 bytes of fields, 16384 of cartridge, 131072 of RAM, 8192 of ROM, 128000 of pixels and 48
    // of keys make 283928.
    ASSERT_EQ(b.size(), 283928u);
    EXPECT_EQ(le32(b, OFF_TCR), static_cast<uint32_t>(to7_mc6846.tcr));
    EXPECT_EQ(le32(b, OFF_TCR), 0x42u);
    EXPECT_EQ(le32(b, OFF_PRESCALE), 1u);
    EXPECT_EQ(le64(b, OFF_EXPIRY), to7_mc6846.expiry);
    EXPECT_EQ(le32(b, OFF_GAME_INA), 0xFFu);
    EXPECT_EQ(le32(b, OFF_VIDEO_HALF), 1u);
    EXPECT_EQ(le32(b, OFF_RAM_A000), 2u);
    EXPECT_EQ(le64(b, OFF_TARGET), to7_cycle_target);
    EXPECT_EQ(le32(b, OFF_PC), static_cast<uint32_t>(r.pc));
    EXPECT_EQ(le64(b, OFF_CYCLES), r.cycles);
    EXPECT_EQ(le64(b, OFF_EVENT), r.event_cycle);
    // Count and bank size for cartridge, RAM and ROM in turn, six 4-byte fields from 208 to 231.
    const uint32_t counts[] = {1, 16384, 8, 16384, 1, 8192};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(le32(b, OFF_CART_COUNT + 4 * i), counts[i]);
    EXPECT_EQ(b[OFF_BANKS], 1);                                     // cartridge bank 0
    // Skips the cartridge bank and RAM bank 0. RAM bank 1 is seen from 0x6000, so 0x6080 is its
    // byte 0x80, at 232 + 16384 + 16384 + 128 = 33128 in the file.
    EXPECT_EQ(b[OFF_BANKS + 16384 + 16384 + 0x80], to7_peek(0x6080));   // RAM bank 1
    const size_t rom = OFF_BANKS + 16384 + 8 * 16384;
    // The ROM is mapped from 0xE000, so offset 0x107C is address 0xF07C.
    EXPECT_EQ(b[rom + 0x107C], 0x02);                               // the patched cassette routine
    const size_t frame = rom + 8192;
    EXPECT_EQ(b[frame] | b[frame + 1] << 8, to7_frame_buffer[0]);
    // 320 x 200 pixels of two bytes take 128000. The 48 bytes left are twelve 4-byte words, and
    // the offsets 32 and 40 below are words 8 and 10.
    const size_t keys = frame + 128000;
    EXPECT_EQ(le32(b, keys), 0xFFu);
    EXPECT_EQ(le32(b, keys + 32), 0x0Fu);
    EXPECT_EQ(le32(b, keys + 40), 0xF0u);
}

// The IRQ line after a load is the MC6846's, as its restored status says,
// whatever the stored line (a file saved right after a soft reset of the
// build before holds a low line beside a set IRQ flag).
TEST_F(snapshot, irq_line_follows_the_restored_status) {
    // Both stored lines are tried with a set and with a clear status, so expected depends on csr
    // alone.
    const struct {
        uint32_t csr, line;
        int expected;
    } cases[] = {{0x81, 0, 1}, {0x81, 1, 1}, {0x00, 1, 0}, {0x00, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.csr * 10 + c.line);
        std::vector<uint8_t> b = saved_bytes();
        // The status register is the first field of the layout, hence offset 0.
        put32(b, 0, c.csr);
        put32(b, OFF_IRQ, c.line);
        write_file("irq.stz", b);
        ASSERT_TRUE(to7_load_state("irq.stz"));
        EXPECT_EQ(cpu6809_irq_line, c.expected);
        // A soft reset must keep the line in step with the status as well.
        to7_soft_reset();
        EXPECT_EQ(cpu6809_irq_line, c.expected);
    }
}

// A file built outside the emulator, field by field, loads.
TEST_F(snapshot, hand_built_file_loads) {
    std::vector<uint8_t> b = saved_bytes();
    ASSERT_EQ(b.size(), 267544u);   // no cartridge
    // 0xF818 is the top of the ROM program's loop, so the edited PC points at a real instruction.
    put32(b, OFF_PC, 0xF818);
    put32(b, OFF_RAM_A000, 5);
    // Bank 5 is selected at 0xA000 by the line above, so 0xA123 is its byte 0x123. In the file
    // that is 232 + 5 * 16384 + 291 = 82443, with no cartridge bank to skip.
    b[OFF_BANKS + 5 * 16384 + 0x123] = 0xA5;   // RAM bank 5 at 0xA123
    const size_t frame = OFF_BANKS + 8 * 16384 + 8192;
    // Pixel 1 starts two bytes into the frame, low byte first, so 34 12 reads back as 0x1234.
    b[frame + 2] = 0x34;
    b[frame + 3] = 0x12;
    put32(b, frame + 128000 + 4 * 3, 0x7F);
    // The stream is read as zlib reads it: compressed, or stored as it is.
    for (bool compressed : {true, false}) {
        SCOPED_TRACE(compressed);
        // Without the reset the second pass could succeed on values that the first one loaded.
        to7_cold_reset();
        if (compressed)
            gzip("hand.stz", b);
        else
            write_file("hand.stz", b);
        ASSERT_TRUE(to7_load_state("hand.stz"));
        cpu6809_regs r;
        cpu6809_get_regs(&r);
        EXPECT_EQ(r.pc, 0xF818);
        EXPECT_EQ(to7_banking.ram_bank_a000, 5);
        EXPECT_EQ(to7_peek(0xA123), 0xA5);
        EXPECT_EQ(to7_frame_buffer[1], 0x1234);
        EXPECT_EQ(to7_key_rows[3], 0x7F);
    }
}

TEST_F(snapshot, cartridge_count_follows_the_file) {
    insert_cartridge(32768);
    to7_write_byte(0x0001, 0);
    run_frames(1);
    ASSERT_TRUE(to7_save_state("two.stz"));
    const machine_copy two = copy_machine();

    // One bank is now inserted and bank 1 is no longer there, so the load has to grow the
    // cartridge to two banks before the saved selection can map bank 1.
    insert_cartridge(16384);
    ASSERT_TRUE(to7_load_state("two.stz"));
    EXPECT_EQ(to7_mem_config.cart_count, 2);
    EXPECT_EQ(to7_banking.cart_bank_sel, 1);
    EXPECT_EQ(to7_peek(0x0000), 2);   // bank 1 is filled with 2
    EXPECT_EQ(difference(copy_machine(), two), "same");

    // A file saved with no cartridge removes it.
    ASSERT_TRUE(to7_cart_resize(0));
    to7_cold_reset();
    ASSERT_TRUE(to7_save_state("none.stz"));
    // The reverse case: a larger cartridge is present and the load has to take it out. Address 0
    // then reads 0xFF and not a byte of the old cartridge.
    insert_cartridge(65536);
    ASSERT_TRUE(to7_load_state("none.stz"));
    EXPECT_EQ(to7_mem_config.cart_count, 0);
    EXPECT_EQ(to7_peek(0x0000), 0xFF);
}

TEST_F(snapshot, media_stay_attached_after_a_load) {
    write_file("t.k7", {1, 2, 3, 4, 5});
    ASSERT_TRUE(to7_load_k7("t.k7"));
    const std::string sap = fixture("sap/widedot_vscroll_0.sap");
    ASSERT_TRUE(to7_load_disk(1, sap.c_str()));
    // Saved before the first tape byte is read. The tape position is not part of the snapshot: the
    // read after the load gives byte 2, not byte 1 again.
    ASSERT_TRUE(to7_save_state("s.stz"));
    to7_poke(0x6029, 2);
    cpu6809_regs r{};
    r.pc = 0xF07D;
    to7_trap(&r);
    ASSERT_EQ(r.b, 1);
    ASSERT_TRUE(to7_load_state("s.stz"));
    // The load brought back the RAM from before the first poke, so the value has to be set again
    // for the second call of the trap.
    to7_poke(0x6029, 2);
    to7_trap(&r);
    EXPECT_EQ(r.b, 2);
    EXPECT_EQ(to7_drives[1].loaded, 1);
    EXPECT_EQ(std::string(to7_drives[1].path), sap);
}

// Every damaged file is refused with error 4 and changes nothing.
TEST_F(snapshot, damaged_files_are_refused) {
    insert_cartridge(16384);
    run_frames(3);
    // The uncompressed headerless content, for edits at known offsets. good_gz is the compressed
    // file exactly as the save wrote it, for damage to the gzip stream itself.
    const std::vector<uint8_t> good = saved_bytes();
    ASSERT_EQ(good.size(), 283928u);
    const std::vector<uint8_t> good_gz = read_host_file("base.stz");
    using edit = std::function<void(std::vector<uint8_t> &)>;
    // Makes an edit that overwrites one 32-bit field. The values are captured by copy because the
    // edit runs long after this call has returned. On a 64-bit counter, offset + 4 reaches the
    // high word, so writing 1 there sets the counter about 2^32 cycles away.
    auto field = [](size_t at, uint32_t v) { return edit([=](std::vector<uint8_t> &b) { put32(b, at, v); }); };
    const struct {
        const char *name;
        edit damage;
    } layout_cases[] = {
        {"truncated by one byte", [](std::vector<uint8_t> &b) { b.pop_back(); }},
        {"cut inside the registers", [](std::vector<uint8_t> &b) { b.resize(OFF_PC); }},
        {"empty", [](std::vector<uint8_t> &b) { b.clear(); }},
        {"one byte of trailing data", [](std::vector<uint8_t> &b) { b.push_back(0); }},
        {"a second copy appended", [&](std::vector<uint8_t> &b) { b.insert(b.end(), good.begin(), good.end()); }},
        {"cartridge count 5", field(OFF_CART_COUNT, 5)},
        {"cartridge count -1", field(OFF_CART_COUNT, 0xFFFFFFFF)},
        {"cartridge count 2, one bank stored", field(OFF_CART_COUNT, 2)},
        {"cartridge count 0, one bank stored", field(OFF_CART_COUNT, 0)},
        {"cartridge size 8192", field(OFF_CART_SIZE, 8192)},
        {"RAM count 7", field(OFF_RAM_COUNT, 7)},
        {"RAM count 9", field(OFF_RAM_COUNT, 9)},
        {"RAM size 32768", field(OFF_RAM_SIZE, 32768)},
        {"ROM count 2", field(OFF_ROM_COUNT, 2)},
        {"ROM size 16384", field(OFF_ROM_SIZE, 16384)},
        // A target this far ahead of the counter would keep the first slice running for hours.
        {"cycle target 2^32 cycles ahead", field(OFF_TARGET + 4, 1)},
        {"cycle counter 2^32 cycles ahead of the target", field(OFF_CYCLES + 4, 1)},
    };
    // These cases write the file themselves because the damage is to the stream, not to the
    // content it carries.
    const struct {
        const char *name;
        std::function<void()> write;
    } file_cases[] = {
        {"compressed stream cut in half",
         [&] { write_file("bad.stz", std::vector<uint8_t>(good_gz.begin(), good_gz.begin() + good_gz.size() / 2)); }},
        {"gzip trailer missing",
         [&] { write_file("bad.stz", std::vector<uint8_t>(good_gz.begin(), good_gz.end() - 8)); }},
        {"gzip CRC wrong",
         [&] {
             std::vector<uint8_t> b = good_gz;
             // A gzip file ends with a 4-byte CRC and a 4-byte length, so the eighth byte from the
             // end is the first of the CRC.
             b[b.size() - 8] ^= 0xFF;
             write_file("bad.stz", b);
         }},
        {"compressed data damaged",
         [&] {
             std::vector<uint8_t> b = good_gz;
             // Bytes 100 to 119 lie beyond the gzip header, in the compressed data.
             for (size_t i = 100; i < 120; ++i) b[i] ^= 0x5A;
             write_file("bad.stz", b);
         }},
        {"garbage", [&] { write_file("bad.stz", read_host_file(fixture("k7/not_a_tape_stream.k7"))); }},
        {"empty file", [&] { write_file("bad.stz", {}); }},
    };
    // Taken once for both tables: since no refused file may change anything, the same copy has to
    // hold after every case.
    const machine_copy before = copy_machine();
    auto expect_refused = [&](const char *name) {
        SCOPED_TRACE(name);
        to7_error_text[0] = 0;
        EXPECT_FALSE(to7_load_state("bad.stz"));
        EXPECT_STREQ(to7_error_text, "Erreur: mauvais format de fichier.");
        EXPECT_EQ(difference(copy_machine(), before), "same");
    };
    for (const auto &c : layout_cases) {
        // Each case damages a fresh copy and compresses it correctly, so the layout is the one
        // thing wrong with the file.
        std::vector<uint8_t> b = good;
        c.damage(b);
        gzip("bad.stz", b);
        expect_refused(c.name);
    }
    for (const auto &c : file_cases) {
        c.write();
        expect_refused(c.name);
    }
    // A file that is not there gives the open error, not the format error.
    EXPECT_FALSE(to7_load_state("missing.stz"));
    EXPECT_STREQ(to7_error_text, "Erreur: ouverture impossible.");
    EXPECT_EQ(difference(copy_machine(), before), "same");
    // The good file still loads after all that.
    EXPECT_TRUE(to7_load_state("base.stz"));
}

// Damaged counters neither freeze nor hang the frame loop: a file is either
// refused (the machine goes on as it was) or loaded, and either way the next
// frame completes and the program moves on in it.
TEST_F(snapshot, damaged_counters_neither_freeze_nor_hang) {
    run_frames(2);
    const std::vector<uint8_t> good = saved_bytes();
    const uint64_t cycles = le64(good, OFF_CYCLES), target = le64(good, OFF_TARGET);
    ASSERT_LE(target, cycles);   // saved at a frame's end: the counter has reached the target
    // One frame is 19968 cycles, and top is the largest 64-bit value, 2^64 - 1.
    const uint64_t frame = 19968, top = ~uint64_t{0};
    // The cases put the limits on both sides: a target a full frame ahead loads, while one frame
    // and a cycle behind is refused. An event time may be far off in either direction. Counters as
    // high as 2^62 are refused even when counter and target agree.
    const struct {
        const char *name;
        uint64_t cycles, target, event;
        bool loads;
    } cases[] = {
        {"as saved", cycles, target, le64(good, OFF_EVENT), true},
        {"target half a frame behind", cycles, cycles - frame / 2, le64(good, OFF_EVENT), true},
        {"target a frame ahead", cycles, cycles + frame, le64(good, OFF_EVENT), true},
        {"event far ahead", cycles, target, top - 1, true},
        {"event long past", cycles, target, 1, true},
        {"target just over a frame behind", cycles, cycles - frame - 1, le64(good, OFF_EVENT), false},
        {"target far behind", cycles, 0, le64(good, OFF_EVENT), false},
        {"counters a few cycles short of 2^64", top - 20, top - 20, top, false},
        {"counter short of 2^64, target wrapped", top - 20, 5, top, false},
        {"counters at 2^62", uint64_t{1} << 62, uint64_t{1} << 62, top, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = good;
        put64(b, OFF_CYCLES, c.cycles);
        put64(b, OFF_TARGET, c.target);
        put64(b, OFF_EVENT, c.event);
        gzip("counters.stz", b);
        // The counter to expect after a refusal, when the machine must go on from where it was.
        const uint64_t before = cpu6809_get_cycles();
        EXPECT_EQ(to7_load_state("counters.stz"), c.loads);
        EXPECT_EQ(cpu6809_get_cycles(), c.loads ? c.cycles : before);
        const int level = to7_peek(0x6080);
        run_frames(1);
        EXPECT_NE(to7_peek(0x6080), level);   // the program's loop went round
        EXPECT_GT(cpu6809_get_cycles(), c.loads ? c.cycles : before);
        // Brings the undamaged state back, so a case does not start from the counters of the one
        // before.
        ASSERT_TRUE(to7_load_state("base.stz"));
    }
}

// Odd values in a well-formed file load and run without harm.
TEST_F(snapshot, odd_values_load_safely) {
    // One bank, so that the selection of bank 3 in the table points past the cartridge.
    insert_cartridge(16384);
    run_frames(2);
    const std::vector<uint8_t> good = saved_bytes();
    const struct {
        const char *name;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"prescaler 0", OFF_PRESCALE, 0},           {"timer control 0x142", OFF_TCR, 0x142},
        {"cartridge bank 3 of 1", OFF_CART_SEL, 3}, {"video half 2", OFF_VIDEO_HALF, 2},
        {"RAM bank -1", OFF_RAM_A000, 0xFFFFFFFF}, {"ROM bank 1", OFF_ROM_SEL, 1},
        {"IRQ line 7", OFF_IRQ, 7},                 {"PC 0x12345", OFF_PC, 0x12345},
        {"key row 0x100", good.size() - 48, 0x100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = good;
        // One 32-bit field is changed per case. For the key row, 48 bytes before the end is the
        // first of the twelve words, at 283880.
        put32(b, c.at, c.value);
        gzip("odd.stz", b);
        ASSERT_TRUE(to7_load_state("odd.stz"));
        cpu6809_regs r;
        cpu6809_get_regs(&r);
        EXPECT_LE(r.pc, 0xFFFF);
        // The load alone may not touch the odd value. Two frames let the processor, timer and
        // display run with it.
        run_frames(2);
    }
}

// Whatever an earlier save left under the temporary's name is replaced: the
// save neither writes through a link nor waits for a pipe's reader.
TEST_F(snapshot, leftover_temporary_is_replaced) {
    run_frames(1);
    write_file("other.bin", {1, 2, 3});
    enum kind { file, link, pipe };
    for (kind k : {file, link, pipe}) {
        SCOPED_TRACE(k);
        // Removed first, so the file checked below must come from this pass's save.
        std::filesystem::remove("s.stz");
        // Declared outside the ifs so that the pipe's helper lives until the end of the pass,
        // through the save and the checks.
        std::unique_ptr<machine_test::scoped_fifo> fifo;
        if (k == file) write_file("s.stz.tmp", {9, 9});
        if (k == link) std::filesystem::create_symlink("other.bin", "s.stz.tmp");
        if (k == pipe) fifo = std::make_unique<machine_test::scoped_fifo>("s.stz.tmp", machine_test::scoped_fifo::side::write);
        ASSERT_TRUE(to7_save_state("s.stz"));
        // symlink_status does not follow links, so a link moved into place under the final name
        // would be reported as a link and fail here.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("s.stz")));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("s.stz.tmp")));
        EXPECT_EQ(read_host_file("other.bin"), (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_TRUE(to7_load_state("s.stz"));
    }
}

TEST_F(snapshot, failed_save_keeps_the_previous_file) {
    run_frames(1);
    // A directory under the final name lets the temporary be written but makes the last step, the
    // replacement, fail. The temporary must then be cleared away.
    std::filesystem::create_directory("slot.stz");
    EXPECT_FALSE(to7_save_state("slot.stz"));   // cannot replace a directory
    EXPECT_TRUE(std::filesystem::is_directory("slot.stz"));
    EXPECT_FALSE(std::filesystem::exists("slot.stz.tmp"));
    EXPECT_FALSE(to7_save_state("no/such/dir/s.stz"));

    ASSERT_TRUE(to7_save_state("good.stz"));
    const std::vector<uint8_t> previous = read_host_file("good.stz");
    std::filesystem::create_directory("good.stz.tmp");   // the temporary cannot be created
    EXPECT_FALSE(to7_save_state("good.stz"));
    EXPECT_EQ(read_host_file("good.stz"), previous);
}

// A file's sections: its tags and contents in file order.
struct section {
    // Four characters; shorter names are padded with a space, as in "CPU ".
    std::string tag;
    std::vector<uint8_t> bytes;
};
// Eight bytes of magic and a 4-byte version. The first section follows at once.
constexpr size_t HEADER_SIZE = 12;
// In the order of the file: the tests compare by index and index_of looks positions up here.
const char *const SECTION_TAGS[] = {"MC46", "SPIA", "GPIA", "GATE", "BANK", "TIME", "CPU ",
                                    "MEMC", "CART", "RAM ", "ROM ", "SCRN", "KEYS"};

// Walks the sections: a 4-byte tag, a 4-byte size, then that many bytes. It stops quietly at a
// tail too short for a section or at a size that runs past the end, so callers have to check that
// nothing was left over.
std::vector<section> sections_of(const std::vector<uint8_t> &content) {
    std::vector<section> out;
    for (size_t at = HEADER_SIZE; at + 8 <= content.size();) {
        const size_t size = le32(content, at + 4);
        // The loop condition ensures at + 8 is within the content, so the subtraction cannot wrap,
        // whatever size the file claims.
        if (size > content.size() - at - 8) break;
        out.push_back({std::string(content.begin() + at, content.begin() + at + 4),
                       {content.begin() + at + 8, content.begin() + at + 8 + size}});
        at += 8 + size;
    }
    return out;
}

// The reverse of sections_of. Sizes are taken from the contents, so a section that a test made
// longer or shorter still has a correct size field, and its length is what the loader must object
// to.
std::vector<uint8_t> with_header(const std::vector<section> &sections, uint32_t version = 1) {
    std::vector<uint8_t> out = {'T', 'O', '7', 'S', 'T', 'A', 'T', 'E', 0, 0, 0, 0};
    put32(out, 8, version);
    for (const section &s : sections) {
        out.insert(out.end(), s.tag.begin(), s.tag.end());
        out.resize(out.size() + 4);
        put32(out, out.size() - 4, static_cast<uint32_t>(s.bytes.size()));
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    }
    return out;
}

// Drops the header, tags and sizes. With the sections in the order of a save, the result is the
// headerless layout.
std::vector<uint8_t> joined(const std::vector<section> &sections) {
    std::vector<uint8_t> out;
    for (const section &s : sections) out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    return out;
}

// A save writes the header, then the fields in their sections, in the order
// of the headerless layout.
TEST_F(snapshot, file_holds_a_header_and_sized_sections) {
    insert_cartridge(32768);
    run_frames(2);
    ASSERT_TRUE(to7_save_state("s.stz"));
    const std::vector<uint8_t> content = gunzip("s.stz");
    ASSERT_GE(content.size(), HEADER_SIZE);
    EXPECT_EQ(std::string(content.begin(), content.begin() + 8), "TO7STATE");
    EXPECT_EQ(le32(content, 8), 1u);
    const std::vector<section> sections = sections_of(content);
    ASSERT_EQ(sections.size(), std::size(SECTION_TAGS));
    // The first six add up to 152 and the next two to 80, which gives the 232 bytes that come
    // before the banks in the headerless layout.
    const size_t sizes[] = {44, 32, 32, 16, 20, 8, 56, 24, 2 * 16384, 8 * 16384, 8192, 128000, 48};
    for (size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(sections[i].tag, SECTION_TAGS[i]);
        EXPECT_EQ(sections[i].bytes.size(), sizes[i]) << SECTION_TAGS[i];
    }
    // sections_of ignores a tail it cannot parse, so building the file again and comparing it
    // whole is what shows that there is none.
    EXPECT_EQ(with_header(sections), content);   // nothing after the last section
    EXPECT_EQ(joined(sections), state_content());
}

// The state a build before headers saved (tests/machine/states/README.md)
// loads as it did, byte for byte, and so does the same state with a header.
TEST_F(snapshot, states_saved_by_earlier_builds_load_byte_for_byte) {
    const std::string headerless = std::string(SEPTANTE_TEST_STATES) + "/busy_headerless.stz";
    const std::string version1 = std::string(SEPTANTE_TEST_STATES) + "/busy_v1.stz";
    const std::vector<uint8_t> expected = gunzip(headerless);
    // Two cartridge banks: 16384 more than the 283928 bytes of a state with one.
    ASSERT_EQ(expected.size(), 300312u);
    const std::vector<uint8_t> expected_v1 = gunzip(version1);
    ASSERT_EQ(std::string(expected_v1.begin(), expected_v1.begin() + 8), "TO7STATE");
    for (const std::string &path : {headerless, version1}) {
        SCOPED_TRACE(path);
        // Moves the machine away from the stored state, so the comparison after the load cannot
        // pass by chance.
        run_frames(3);
        ASSERT_TRUE(to7_load_state(path.c_str())) << to7_error_text;
        EXPECT_EQ(to7_mem_config.cart_count, 2);
        EXPECT_TRUE(state_content() == expected);
        // Saved again, it is the state with a header, as this build writes it.
        ASSERT_TRUE(to7_save_state("again.stz"));
        // The decompressed contents are compared, so the result does not depend on how zlib packs
        // the data.
        EXPECT_TRUE(gunzip("again.stz") == expected_v1);
        const int level = to7_peek(0x6080);
        run_frames(1);
        EXPECT_NE(to7_peek(0x6080), level);   // the program runs on
        // Takes the cartridge out, so the second file has to bring both banks back by itself.
        ASSERT_TRUE(to7_cart_resize(0));
        to7_cold_reset();
    }
}

// Files with a header: damaged ones are refused with error 4 and change
// nothing; sections in another order and unknown sections that may be
// skipped load as the file saved.
TEST_F(snapshot, damaged_headers_and_sections_are_refused) {
    insert_cartridge(16384);
    run_frames(3);
    ASSERT_TRUE(to7_save_state("good.stz"));
    const std::vector<uint8_t> good = gunzip("good.stz");
    const std::vector<section> parts = sections_of(good);
    ASSERT_EQ(parts.size(), std::size(SECTION_TAGS));
    const machine_copy saved = copy_machine();
    using edit = std::function<std::vector<uint8_t>()>;
    // Turns a change to the section list into a file builder. Each call starts from an untouched
    // copy of the saved sections and writes matching sizes, so the change is the one difference.
    auto edited = [&](std::function<void(std::vector<section> &)> change) {
        return edit([=] {
            std::vector<section> p = parts;
            change(p);
            return with_header(p);
        });
    };
    // Must be given a tag from the list: any other gives 0, which is the index of "MC46".
    auto index_of = [](const char *tag) {
        for (size_t i = 0; i < std::size(SECTION_TAGS); ++i)
            if (std::string(SECTION_TAGS[i]) == tag) return i;
        return size_t{0};
    };
    // Cuts the uncompressed content. HEADER_SIZE + 5, for example, leaves the first section's tag
    // and one byte of its size.
    auto cut = [&](size_t size) { return edit([=] { return std::vector<uint8_t>(good.begin(), good.begin() + size); }); };
    // "Xtra" is refused here, while "xtra", "tape" and "zzzz" load further down: a capital first
    // letter marks a section that a loader must know.
    const struct {
        const char *name;
        edit content;
    } refused[] = {
        {"magic damaged", [&] { std::vector<uint8_t> b = good; b[3] = 'T'; return b; }},
        {"version 0", [&] { return with_header(parts, 0); }},
        {"version 2", [&] { return with_header(parts, 2); }},
        {"version 2^32-1", [&] { return with_header(parts, 0xFFFFFFFF); }},
        {"header alone", cut(HEADER_SIZE)},
        {"magic alone", cut(8)},
        {"cut inside a section's header", cut(HEADER_SIZE + 5)},
        {"cut inside a section", cut(HEADER_SIZE + 8 + 10)},
        {"cut inside the last section", cut(good.size() - 1)},
        {"section size past the end",
         [&] { std::vector<uint8_t> b = good; put32(b, HEADER_SIZE + 4, 0xFFFFFFFF); return b; }},
        {"trailing bytes after the last section", [&] { std::vector<uint8_t> b = good; b.push_back(0); return b; }},
        {"a section one byte longer", edited([&](std::vector<section> &p) { p[index_of("MC46")].bytes.push_back(0); })},
        {"a section one byte shorter", edited([&](std::vector<section> &p) { p[index_of("KEYS")].bytes.pop_back(); })},
        {"a section empty", edited([&](std::vector<section> &p) { p[index_of("CPU ")].bytes.clear(); })},
        {"a section twice", edited([&](std::vector<section> &p) { p.push_back(p[index_of("TIME")]); })},
        {"a section missing", edited([&](std::vector<section> &p) { p.erase(p.begin() + index_of("SCRN")); })},
        {"unknown section that must be understood", edited([&](std::vector<section> &p) { p.push_back({"Xtra", {1, 2}}); })},
        {"two cartridge banks for a count of one",
         edited([&](std::vector<section> &p) {
             std::vector<uint8_t> &cart = p[index_of("CART")].bytes;
             cart.insert(cart.end(), cart.begin(), cart.end());
         })},
        {"cartridge count 2, one bank stored",
         edited([&](std::vector<section> &p) { put32(p[index_of("MEMC")].bytes, 0, 2); })},
        {"cycle target 2^32 cycles ahead",
         edited([&](std::vector<section> &p) { p[index_of("TIME")].bytes[4] ^= 1; })},
    };
    // The machine is moved away from the state in the files, so a refused load that had applied
    // some sections would show up as a difference.
    to7_cold_reset();
    run_frames(1);
    const machine_copy before = copy_machine();
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        gzip("bad.stz", c.content());
        to7_error_text[0] = 0;
        EXPECT_FALSE(to7_load_state("bad.stz"));
        EXPECT_STREQ(to7_error_text, "Erreur: mauvais format de fichier.");
        EXPECT_EQ(difference(copy_machine(), before), "same");
    }

    const struct {
        const char *name;
        edit content;
    } accepted[] = {
        {"sections in reverse order", edited([](std::vector<section> &p) { std::reverse(p.begin(), p.end()); })},
        {"unknown sections that may be skipped",
         edited([](std::vector<section> &p) {
             // Unknown sections go to the front, between known ones and to the end. After the
             // first insertion, position 5 is just before "BANK".
             p.insert(p.begin(), {"xtra", {1, 2, 3}});
             // An empty section moves the reader on by its 8 header bytes alone.
             p.insert(p.begin() + 5, {"tape", {}});
             // Longer than 64 KiB, so skipping it takes a size that does not fit in 16 bits.
             p.push_back({"zzzz", std::vector<uint8_t>(70000, 0xAA)});
         })},
    };
    for (const auto &c : accepted) {
        SCOPED_TRACE(c.name);
        // Resets first, so a match with the saved copy has to come from the file.
        to7_cold_reset();
        gzip("other.stz", c.content());
        ASSERT_TRUE(to7_load_state("other.stz")) << to7_error_text;
        EXPECT_EQ(difference(copy_machine(), saved), "same");
    }
}

}  // namespace

namespace {

using machine_test::machine_fixture;

// roms/snapshot_wait.asm waits for the timer interrupt in a subroutine, in
// CWAI or (MODE 0x6000 not 0) in SYNC, and counts its returns.
constexpr int MODE = 0x6000, RETURNS = 0x6001, BROKEN = 0x6003;
// Addresses of the two waiting instructions in the ROM. They have to change with the program, and
// SetUp checks them.
constexpr int CWAI_AT = 0xF835, SYNC_AT = 0xF83A;

// Does not start the machine in SetUp, since its test starts and releases it once per waiting
// instruction.
class snapshot_wait : public machine_fixture {
protected:
    void SetUp() override {
        rom = machine_test::rom_image::load("snapshot_wait");
        // 0x3C is the 6809's opcode for CWAI and 0x13 the one for SYNC. The ROM starts at 0xE000,
        // so 0xF835 is byte 0x1835 of the image. If the program moved, this fails at once and not
        // as a puzzling PC later.
        ASSERT_EQ(rom.bytes[CWAI_AT - 0xE000], 0x3C);
        ASSERT_EQ(rom.bytes[SYNC_AT - 0xE000], 0x13);
    }
};

// Saved in the middle of the wait, then loaded the browser's way (cold
// reset, load): the program runs on exactly as if it had not been saved.
TEST_F(snapshot_wait, state_saved_in_a_wait_runs_on) {
    const struct {
        const char *name;
        int mode, wait_at;
    } cases[] = {{"CWAI", 0, CWAI_AT}, {"SYNC", 1, SYNC_AT}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(start(), 1);
        // Written after the start and before the first frame, so the program finds the mode when
        // it comes to choose its wait.
        to7_poke(MODE, static_cast<uint8_t>(c.mode));
        run_frames(3);
        cpu6809_regs r;
        cpu6809_get_regs(&r);
        ASSERT_EQ(r.pc, c.wait_at);   // the frame ended in the wait
        // S is 0x9EFE. CWAI stacks the whole register set for the interrupt, and here that has not
        // reached the stack, so the state is saved with the instruction still pending.
        ASSERT_EQ(r.s, 0x9F00 - 2);   // the return address of WAIT only
        ASSERT_TRUE(to7_save_state("wait.stz"));
        run_frames(10);
        // The run without a load is the reference for the one after it. Both are ten frames from
        // the same save.
        const machine_copy later = copy_machine();
        const int returns = to7_peek(RETURNS);
        // At least twelve returns, so the wait has ended many times and the comparison covers more
        // than one sleeping processor.
        ASSERT_GE(returns, 3 * 4);

        to7_cold_reset();
        ASSERT_TRUE(to7_load_state("wait.stz"));
        run_frames(10);
        EXPECT_EQ(to7_peek(BROKEN), 0);
        EXPECT_EQ(to7_peek(RETURNS), returns);
        EXPECT_EQ(difference(copy_machine(), later), "same");
        // Undoes this pass's start(), so the next instruction is tried on a newly started machine.
        to7_release();
    }
}

}  // namespace
