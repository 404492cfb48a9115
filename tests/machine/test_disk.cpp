// Floppy drives over SAP images: loads, the trapped disk routines, real images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "io.h"
#include "machine_fixture.h"
#include "media_files.h"
#include "traps.h"

namespace {

using machine_test::machine_fixture;
using media_test::fixture;
using media_test::read_host_file;
using machine_test::write_file;

constexpr int FLAG_C = 0x01;
// Where the disk routines find their parameters, and STATUS where they answer. BUFFER is a
// two-byte address, high byte first.
constexpr int DRIVE = 0x6049, TRACK = 0x604B, SECTOR = 0x604C, STATUS = 0x604E, BUFFER = 0x604F;
constexpr int COMMAND = 0x6048;
// A 4-byte header, 256 data bytes and a 2-byte CRC.
constexpr size_t RECORD = 262;

// Bitwise CRC-16/MCRF4XX, independent of the emulator's nibble table.
uint16_t crc_mcrf4xx(const std::vector<uint8_t> &bytes) {
    // The start value is also the result for no bytes at all, which the check of a zero-length
    // call relies on.
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        // Bits go through lowest first, so the polynomial 0x1021 appears bit-reversed as 0x8408
        // and the register shifts right.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    return crc;
}

// The 66 bytes in front of the first record: one byte 0x01 and 65 characters of text. The loader
// compares them, so a change to the text makes every image built here unloadable.
std::vector<uint8_t> signature() {
    const std::string text = "SYSTEME D'ARCHIVAGE PUKALL S.A.P. (c) Alexandre PUKALL Avril 1998";
    // The whole vector is filled with 0x01, but the copy below overwrites all except the first
    // byte.
    std::vector<uint8_t> s(1 + text.size(), 0x01);
    std::copy(text.begin(), text.end(), s.begin() + 1);
    return s;
}

// Neighbouring sectors differ by 3 and neighbouring tracks by 16 at the same index, so a read from
// the wrong neighbour shows. Values wrap at 256: pattern(39, 16, 0) is 672, stored as 160. Tracks
// 16 apart share their data, so a mix-up between those would not show.
uint8_t pattern(int track, int sector, int i) { return static_cast<uint8_t>(track * 16 + sector * 3 + i); }

// One record with a correct CRC over its header and clear data.
std::vector<uint8_t> record(int track, int sector, int format = 0, int protection = 0) {
    // The header order is format, protection, track, sector; damage cases below patch bytes 2 and
    // 3 by that position.
    std::vector<uint8_t> clear = {static_cast<uint8_t>(format), static_cast<uint8_t>(protection), static_cast<uint8_t>(track),
                                  static_cast<uint8_t>(sector)};
    for (int i = 0; i < 256; ++i) clear.push_back(pattern(track, sector, i));
    // Taken before the data is XORed, over all 260 clear bytes, so a change to a header byte also
    // invalidates it.
    const uint16_t crc = crc_mcrf4xx(clear);
    std::vector<uint8_t> rec(clear.begin(), clear.begin() + 4);
    // Only the data is masked, and the header stays readable. XOR with 0xB3 undoes itself, so the
    // same step decodes: 0x00 is stored as 0xB3 and comes back as 0x00.
    for (int i = 0; i < 256; ++i) rec.push_back(clear[4 + i] ^ 0xB3);
    // The CRC is stored high byte first.
    rec.push_back(static_cast<uint8_t>(crc >> 8));
    rec.push_back(static_cast<uint8_t>(crc));
    return rec;
}

// A full image of 40 tracks with 16 sectors, numbered from 1, in the order that offset() assumes:
// 66 + 640 * 262 = 167746 bytes.
std::vector<uint8_t> sap_image() {
    std::vector<uint8_t> image = signature();
    for (int t = 0; t < 40; ++t)
        for (int s = 1; s <= 16; ++s) {
            const std::vector<uint8_t> rec = record(t, s);
            image.insert(image.end(), rec.begin(), rec.end());
        }
    return image;
}

// Byte position of a record; the sector must be at least 1. offset(5, 6) is 66 + 85 * 262 = 22336.
// By the same formula sector 0 of track 1 would land on track 0 sector 16, which is why that case
// is tried below.
size_t offset(int track, int sector) { return 66 + (16 * track + sector - 1) * RECORD; }

TEST(sap_crc, check_value_and_table_agree_with_bitwise) {
    const std::string digits = "123456789";
    const std::vector<uint8_t> bytes(digits.begin(), digits.end());
    // 0x6F91 is the well-known check value of this CRC for the digits 1 to 9. It vouches for the
    // bitwise version, which the other tests then use as their reference.
    EXPECT_EQ(crc_mcrf4xx(bytes), 0x6F91);
    EXPECT_EQ(to7_sap_crc(bytes.data(), static_cast<int>(bytes.size())), 0x6F91);
    const std::vector<uint8_t> rec = record(7, 9);
    // With a length of zero the record's bytes must not matter.
    EXPECT_EQ(to7_sap_crc(rec.data(), 0), 0xFFFF);
}

// Reads through the current memory map and wraps after 0xFFFF, so a block at 0xFF80 continues at
// 0x0000 after 128 bytes.
std::vector<uint8_t> memory(int address, int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) out.push_back(to7_peek((address + i) & 0xFFFF));
    return out;
}

// The two answers of a disk routine: the byte at 0x604E and the carry bit, which is set on
// failure.
struct status {
    int code, carry;
};

// Starts the machine and writes a good image as a.sap, but attaches nothing: each test loads the
// drives it needs. The helpers then call the trap directly with the parameters poked in memory,
// without a running program.
class disk : public machine_fixture {
protected:
    void SetUp() override {
        ASSERT_EQ(start(), 1);
        write_file("a.sap", sap_image());
    }
    // Calls the trap after the byte at `trap` with the given parameters.
    status call(int trap, int drive, int track, int sector, int buffer = 0x8000) {
        to7_poke(DRIVE, static_cast<uint8_t>(drive));
        to7_poke(TRACK, static_cast<uint8_t>(track));
        to7_poke(SECTOR, static_cast<uint8_t>(sector));
        // High byte first, as the 6809 stores its 16-bit values.
        to7_poke(BUFFER, static_cast<uint8_t>(buffer >> 8));
        to7_poke(BUFFER + 1, static_cast<uint8_t>(buffer));
        // A marker that none of the expected codes equals, so a handler that forgets to answer is
        // noticed.
        to7_poke(STATUS, 0x55);
        cpu6809_regs r{};
        // The trap expects the program counter one past the trap byte, which it uses to tell the
        // routines apart.
        r.pc = trap + 1;
        // Carry starts clear and the four upper flags set, so the check below can see whether the
        // trap disturbs anything but carry.
        r.cc = 0xF0;
        EXPECT_EQ(to7_trap(&r), 0x12);
        EXPECT_EQ(r.cc & 0xFE, 0xF0);
        return {to7_peek(STATUS), r.cc & FLAG_C};
    }
    status read(int drive, int track, int sector, int buffer = 0x8000) {
        return call(0xE202, drive, track, sector, buffer);
    }
    static std::vector<uint8_t> expected_data(int track, int sector) {
        std::vector<uint8_t> out;
        for (int i = 0; i < 256; ++i) out.push_back(pattern(track, sector, i));
        return out;
    }
    static void fill_buffer() {
        // A filler that differs from every pattern at nearly all positions, so both a missing and
        // a partial store show up.
        for (int i = 0; i < 256; ++i) to7_poke(0x8000 + i, 0xEE);
    }
};

TEST_F(disk, reads_sectors_into_memory) {
    ASSERT_TRUE(to7_load_disk(0, "a.sap"));
    // The last record: 66 + 639 * 262.
    EXPECT_EQ(offset(39, 16), 167484u);
    EXPECT_EQ(sap_image().size(), 167746u);
    // First and last sector of a track, one in the middle of the disk, and the very last record of
    // the image.
    for (auto [t, s] : {std::pair{0, 1}, {0, 16}, {20, 1}, {39, 16}}) {
        SCOPED_TRACE(t * 100 + s);
        // Refilled on every round, so data left by the previous sector cannot pass for a
        // successful read.
        fill_buffer();
        const status st = read(0, t, s);
        EXPECT_EQ(st.code, 0);
        EXPECT_EQ(st.carry, 0);
        EXPECT_EQ(memory(0x8000, 256), expected_data(t, s));
    }
}

// Sector bytes are stored by the processor's rules: RAM and display memory
// take them and the picture shows them, the ROM (the patched cassette trap
// byte at 0xF07C included), the I/O page and the cartridge space keep their
// bytes, and nothing switches a bank or reaches a register.
TEST_F(disk, sector_reads_store_like_the_processor) {
    ASSERT_TRUE(to7_load_disk(0, "a.sap"));
    uint8_t *display = to7_mem_config.ram_bank[0];
    // Written straight into the bank, which draws nothing. With bits 6 and 7 set no 8 is added to
    // either colour, leaving foreground 0 and background 7, the two palette entries compared
    // below.
    std::fill(display, display + 8000, 0xC7);   // every colour byte: black on white
    const struct {
        const char *name;
        // Three of these buffers cross a border halfway: 0x3F80 and 0xFF80 change region after 128
        // bytes, so one sector tests both a stored and a refused part or a wrap of the address.
        int buffer;
    } cases[] = {
        {"base RAM", 0x8000},
        {"form half of display memory", 0x4000},
        {"cartridge space into display memory", 0x3F80},
        {"system ROM with the cassette trap byte", 0xF000},
        {"disk ROM into the I/O page", 0xE780},
        {"ROM wrapping into the cartridge space", 0xFF80},
    };
    const std::vector<uint8_t> data = expected_data(3, 4);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken on every round, because earlier cases have changed RAM; it says what the addresses
        // that refuse the store must still hold.
        const std::vector<uint8_t> before = memory(0, 0x10000);
        const to7_mc6846_t timer = to7_mc6846;
        const to7_pia_t sys_pia = to7_sys_pia, game_pia = to7_game_pia;
        const to7_banking_t banking = to7_banking;
        // The read reports success even where the bytes are not stored: a buffer in ROM is not an
        // error.
        ASSERT_EQ(read(0, 3, 4, c.buffer).code, 0);
        for (int i = 0; i < 256; ++i) {
            const int a = (c.buffer + i) & 0xFFFF;
            // The writable range is 0x4000 to 0xDFFF. For the buffer at 0x3F80, data[128] is the
            // first byte that arrives, at 0x4000.
            const bool stored = a >= 0x4000 && a < 0xE000;
            ASSERT_EQ(to7_peek(a), stored ? data[i] : before[a]) << std::hex << a;
            // Display memory shows 8000 bytes; addresses outside them have no pixels to compare.
            if (a < 0x4000 || a >= 0x4000 + 8000) continue;
            const int group = a - 0x4000;
            for (int x = 0; x < 8; ++x) {
                const bool fg = data[i] & (0x80 >> x);
                ASSERT_EQ(to7_frame_buffer[group / 40 * 320 + group % 40 * 8 + x], to7_palette[fg ? 0 : 7])
                    << "group " << group;
            }
        }
        // The trap byte must survive, or later cassette calls would no longer be caught.
        EXPECT_EQ(to7_peek(0xF07C), 0x02);
        // Copies from before the read against the live registers: a sector byte that got through
        // to the I/O page as a register write would change one of these.
        for (auto [then, now] : {std::pair{timer.csr, to7_mc6846.csr}, {timer.pcr, to7_mc6846.pcr},
                                 {timer.pdr, to7_mc6846.pdr}, {timer.tcr, to7_mc6846.tcr},
                                 {timer.latch_msb, to7_mc6846.latch_msb}, {timer.latch_lsb, to7_mc6846.latch_lsb},
                                 {banking.cart_bank_sel, to7_banking.cart_bank_sel},
                                 {banking.video_half, to7_banking.video_half},
                                 {banking.ram_bank_a000, to7_banking.ram_bank_a000}})
            EXPECT_EQ(then, now);
        EXPECT_EQ(std::memcmp(&sys_pia, &to7_sys_pia, sizeof sys_pia), 0);   // eight ints each
        EXPECT_EQ(std::memcmp(&game_pia, &to7_game_pia, sizeof game_pia), 0);
    }
}

// Damaged images: each case patches the image, then reads one sector.
TEST_F(disk, damaged_records_fail_and_leave_the_buffer) {
    const struct {
        const char *name;
        int track, sector;
        // A plain function pointer is enough since the damage functions capture nothing; they get
        // the image before it is written to disk.
        void (*damage)(std::vector<uint8_t> &image);
        int code;
    } cases[] = {
        {"bad CRC", 5, 6, [](std::vector<uint8_t> &im) { im[offset(5, 6) + 261] ^= 1; }, 0x08},
        {"data changed", 5, 6, [](std::vector<uint8_t> &im) { im[offset(5, 6) + 100] ^= 0x80; }, 0x08},
        {"wrong track byte", 5, 6, [](std::vector<uint8_t> &im) { im[offset(5, 6) + 2] = 4; }, 0x04},
        {"wrong sector byte", 5, 6, [](std::vector<uint8_t> &im) { im[offset(5, 6) + 3] = 7; }, 0x04},
        {"format 4", 5, 6, [](std::vector<uint8_t> &im) {
             // This record is rebuilt with a matching CRC, so the format byte alone is the reason
             // for the refusal.
             const std::vector<uint8_t> r = record(5, 6, 4);
             std::copy(r.begin(), r.end(), im.begin() + static_cast<long>(offset(5, 6)));
         }, 0x04},
        {"format 5", 5, 6, [](std::vector<uint8_t> &im) {
             // Again a valid CRC around the unusable format byte.
             const std::vector<uint8_t> r = record(5, 6, 5);
             std::copy(r.begin(), r.end(), im.begin() + static_cast<long>(offset(5, 6)));
         }, 0x04},
        {"truncated image", 39, 16, [](std::vector<uint8_t> &im) { im.resize(im.size() - 1); }, 0x04},
        {"header only", 0, 1, [](std::vector<uint8_t> &im) { im.resize(66); }, 0x04},
        {"sector 0", 0, 0, [](std::vector<uint8_t> &) {}, 0x04},
        {"sector 0 of track 1", 1, 0, [](std::vector<uint8_t> &) {}, 0x04},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh image for every case, so damage does not add up.
        std::vector<uint8_t> image = sap_image();
        c.damage(image);
        write_file("d.sap", image);
        // The load must succeed in spite of the damage, even with no records at all: the loader
        // accepts the image and the fault comes out when the sector is read.
        ASSERT_TRUE(to7_load_disk(0, "d.sap"));
        fill_buffer();
        const status st = read(0, c.track, c.sector);
        // 0x08 stands for a CRC that does not match, 0x04 for a record that is missing, incomplete
        // or not the one asked for. A patched track byte breaks the CRC too, so its 0x04 shows
        // that the header is judged first.
        EXPECT_EQ(st.code, c.code);
        EXPECT_EQ(st.carry, FLAG_C);
        // The buffer must be whole, not partly filled: a sector is checked completely before its
        // first byte is stored.
        EXPECT_EQ(memory(0x8000, 256), std::vector<uint8_t>(256, 0xEE));
    }
}

TEST_F(disk, image_removed_after_load) {
    ASSERT_TRUE(to7_load_disk(0, "a.sap"));
    std::filesystem::remove("a.sap");
    EXPECT_EQ(read(0, 0, 1).code, 0x04);
    // The failed read reports 0x04, yet the drive stays attached; losing the file does not eject
    // the disk.
    EXPECT_EQ(to7_drives[0].loaded, 1);
}

// Every handler's answer to out-of-range or empty drives.
TEST_F(disk, handlers_check_their_parameters) {
    // Drive 0 is the one with a disk, which makes drives 1 and 2 the valid but empty ones in the
    // table.
    ASSERT_TRUE(to7_load_disk(0, "a.sap"));
    const int READ = 0xE202, WRITE = 0xE17D, FORMAT = 0xE347, CHECK1 = 0xE23F, CHECK2 = 0xE30C;
    // The same fault can give different codes: an empty drive answers 0x10 to a read but 0x01 to a
    // write or a format, while a drive number of 4 or more gives 0x10 everywhere. The accepted
    // write really stores the 256 bytes at 0x8000 in a.sap. The last row answers 0x44 whatever its
    // parameters are.
    const struct {
        int trap, drive, track, sector;
        status expected;
    } cases[] = {
        {READ, 2, 0, 1, {0x10, FLAG_C}},   {WRITE, 2, 0, 1, {0x01, FLAG_C}},
        {READ, 4, 0, 1, {0x10, FLAG_C}},   {READ, 0xFF, 0, 1, {0x10, FLAG_C}},
        {READ, 0, 40, 1, {0x10, FLAG_C}},  {READ, 0, 0xFF, 1, {0x10, FLAG_C}},
        {READ, 0, 0, 17, {0x10, FLAG_C}},  {WRITE, 4, 0, 1, {0x10, FLAG_C}},
        {WRITE, 0, 40, 1, {0x10, FLAG_C}}, {WRITE, 0, 0, 17, {0x10, FLAG_C}},
        {WRITE, 0, 0, 1, {0x00, 0}},       {FORMAT, 4, 0, 1, {0x10, FLAG_C}},
        {FORMAT, 1, 0, 1, {0x01, FLAG_C}}, {CHECK1, 0, 0, 0, {0x00, 0}},
        {CHECK2, 0, 0, 0, {0x00, 0}},      {CHECK1, 1, 0, 0, {0x10, FLAG_C}},
        {CHECK2, 4, 0, 0, {0x10, FLAG_C}}, {0xE12E, 9, 99, 99, {0x44, 0}},
    };
    for (const auto &c : cases) {
        // The trap address and parameters name the row, since many rows expect the same answer.
        SCOPED_TRACE(testing::Message() << std::hex << c.trap << " d" << c.drive << " t" << c.track
                                        << " s" << c.sector);
        const status st = call(c.trap, c.drive, c.track, c.sector);
        EXPECT_EQ(st.code, c.expected.code);
        EXPECT_EQ(st.carry, c.expected.carry);
    }
}

// Every record's stored CRC matches its header and clear data.
void expect_crcs_valid(const std::vector<uint8_t> &image) {
    // Guards the loop below, which would run past the end on a partial record. As an ASSERT in a
    // helper it leaves the helper, not the test that called it.
    ASSERT_EQ((image.size() - 66) % RECORD, 0u);
    for (size_t at = 66; at < image.size(); at += RECORD) {
        std::vector<uint8_t> clear(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at + 260));
        // The four header bytes are stored clear and must not be unmasked.
        for (size_t i = 4; i < clear.size(); ++i) clear[i] ^= 0xB3;
        const uint16_t crc = crc_mcrf4xx(clear);
        ASSERT_EQ(image[at + 260] << 8 | image[at + 261], crc) << "record at " << at;
    }
}

// A written sector lands in its record: header bytes kept, data stored XOR
// 0xB3, CRC recomputed; nothing else in the file changes, the read routine
// gives the data back, and the image as it was is kept once in NAME.bak.
TEST_F(disk, writes_go_into_the_image_and_the_first_keeps_a_copy) {
    std::vector<uint8_t> original = sap_image();
    // Protection byte 0x5C with a CRC that covers it; a write that rebuilt the header from zeros
    // would lose it.
    const std::vector<uint8_t> protected_record = record(3, 7, 0, 0x5C);
    std::copy(protected_record.begin(), protected_record.end(), original.begin() + static_cast<long>(offset(3, 7)));
    write_file("w.sap", original);
    // A mode set on purpose, so that the check of the copy's permissions below does not depend on
    // the default for new files.
    std::filesystem::permissions("w.sap", std::filesystem::perms(0640));
    ASSERT_TRUE(to7_load_disk(1, "w.sap"));

    const struct { int track, sector, buffer; } writes[] = {{3, 7, 0x8000}, {0, 1, 0xFF80}, {39, 16, 0x9000}};
    // Carries the effect of all writes so far, so each round also proves that the earlier sectors
    // are still in the file.
    std::vector<uint8_t> expected = original;
    int round = 0;
    for (const auto &w : writes) {
        SCOPED_TRACE(w.track * 100 + w.sector);
        for (int i = 0; i < 256; ++i) to7_poke((w.buffer + i) & 0xFFFF, static_cast<uint8_t>(i * 5 + 17 * ++round));
        // Read back rather than assumed: the buffer at 0xFF80 runs through ROM into the cartridge
        // space, and the routine must write what the processor sees there.
        const std::vector<uint8_t> data = memory(w.buffer, 256);
        const status st = call(0xE17D, 1, w.track, w.sector, w.buffer);
        EXPECT_EQ(st.code, 0);
        EXPECT_EQ(st.carry, 0);
        const size_t at = offset(w.track, w.sector);
        for (int i = 0; i < 256; ++i) expected[at + 4 + i] = data[i] ^ 0xB3;
        // The CRC covers the header as it stands in the image, protection byte included, followed
        // by the new clear data.
        std::vector<uint8_t> clear(expected.begin() + static_cast<long>(at), expected.begin() + static_cast<long>(at) + 4);
        clear.insert(clear.end(), data.begin(), data.end());
        const uint16_t crc = crc_mcrf4xx(clear);
        expected[at + 260] = static_cast<uint8_t>(crc >> 8);
        expected[at + 261] = static_cast<uint8_t>(crc);
        const std::vector<uint8_t> image = read_host_file("w.sap");
        // The whole file is compared, so a stray byte in any other record fails as well.
        ASSERT_EQ(image, expected) << "only the record changed, header bytes kept";
        expect_crcs_valid(image);
        EXPECT_EQ(image[at + 1], w.track == 3 ? 0x5C : 0) << "protection byte kept";

        // The first write used 0x8000 as its source, so without this wipe the read-back could pass
        // without storing anything.
        fill_buffer();
        const status back = read(1, w.track, w.sector);
        EXPECT_EQ(back.code, 0);
        EXPECT_EQ(memory(0x8000, 256), data);
        // Checked after each round: a copy renewed by the second write would already contain the
        // first one.
        EXPECT_EQ(read_host_file("w.sap.bak"), original) << "the copy is of the image before the first write";
    }
    EXPECT_EQ(std::filesystem::status("w.sap.bak").permissions(), std::filesystem::perms(0640))
        << "the copy has the image's mode";
    for (const auto &entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().find(".XXXXXX"), std::string::npos);

    // A copy already there is never replaced, also when the image is attached again.
    write_file("x.sap", original);
    // Three bytes that are plainly no image, so any replacement of the copy is visible.
    write_file("x.sap.bak", {1, 2, 3});
    ASSERT_TRUE(to7_load_disk(0, "x.sap"));
    EXPECT_EQ(call(0xE17D, 0, 2, 2).code, 0);
    EXPECT_EQ(read_host_file("x.sap.bak"), (std::vector<uint8_t>{1, 2, 3}));
}

// Writes that cannot be made change nothing: the file, and no copy made.
TEST_F(disk, refused_writes_leave_the_image_alone) {
    const std::vector<uint8_t> good = sap_image();
    struct refusal {
        const char *name;
        // Changes the file behind the attached drive, so the write routine has to notice the new
        // state itself; the load has already accepted a good image.
        std::function<void()> prepare;   // after the load
        int track, sector, code;
    };
    std::vector<uint8_t> wrong_numbers = good;
    // Track 9 in the place of track 4. The CRC is not renewed, yet the expected code is 0x04, so
    // the header decides.
    wrong_numbers[offset(4, 4) + 2] = 9;
    std::vector<uint8_t> unusable = good;
    const std::vector<uint8_t> format4 = record(4, 4, 4);
    // A record with a valid CRC, refused for its format byte alone.
    std::copy(format4.begin(), format4.end(), unusable.begin() + static_cast<long>(offset(4, 4)));
    // The read-only case relies on the permission bits being enforced, which POSIX systems do not
    // do for a privileged user. The image cut to 5000 bytes ends well before track 4 sector 4,
    // whose record starts at 66 + 67 * 262 = 17620.
    const refusal cases[] = {
        {"read-only file", [] { std::filesystem::permissions("r.sap", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::group_read); },
         4, 4, 0x01},
        {"record numbers wrong", [&] { write_file("r.sap", wrong_numbers); }, 4, 4, 0x04},
        {"format byte 4", [&] { write_file("r.sap", unusable); }, 4, 4, 0x04},
        {"sector 0", [] {}, 4, 0, 0x04},
        {"image removed", [] { std::filesystem::remove("r.sap"); }, 4, 4, 0x04},
        {"image now a directory", [] { std::filesystem::remove("r.sap"); std::filesystem::create_directory("r.sap"); },
         4, 4, 0x04},
        {"image cut short", [&] { write_file("r.sap", {good.begin(), good.begin() + 5000}); }, 4, 4, 0x04},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.name);
        // One case leaves a directory under this name, which has to go before the image can be
        // written again.
        std::filesystem::remove_all("r.sap");
        // Clears any copy from an earlier round, so the check at the end speaks for this case
        // alone.
        std::filesystem::remove("r.sap.bak");
        write_file("r.sap", good);
        ASSERT_TRUE(to7_load_disk(0, "r.sap"));
        c.prepare();
        // False once the image was removed or replaced by a directory; there is then no content to
        // compare.
        const bool file = std::filesystem::is_regular_file("r.sap");
        const std::vector<uint8_t> before = file ? read_host_file("r.sap") : std::vector<uint8_t>{};
        const status st = call(0xE17D, 0, c.track, c.sector);
        EXPECT_EQ(st.code, c.code);
        EXPECT_EQ(st.carry, FLAG_C);
        if (file) {
            EXPECT_EQ(read_host_file("r.sap"), before);
        }
        // The copy must not be made until the write is known to be possible, or a refused write
        // would leave one behind.
        EXPECT_FALSE(std::filesystem::exists("r.sap.bak"));
        // Gives back the rights that the read-only case took away, so the file can be replaced.
        if (file) std::filesystem::permissions("r.sap", std::filesystem::perms::owner_all);
    }
    // Formatting stays refused on a writable image.
    write_file("f.sap", good);
    ASSERT_TRUE(to7_load_disk(0, "f.sap"));
    // The same code as for an empty drive, here with a disk attached and the file writable.
    EXPECT_EQ(call(0xE347, 0, 0, 1).code, 0x01);
    EXPECT_EQ(read_host_file("f.sap"), good);
}

TEST_F(disk, format_keeps_only_command_bit_7) {
    to7_poke(COMMAND, 0xFF);
    EXPECT_EQ(call(0xE347, 0, 0, 1).code, 0x01);
    // The format call is refused, but it still masks the command byte: 0xFF & 0x80 = 0x80.
    EXPECT_EQ(to7_peek(COMMAND), 0x80);
    to7_poke(COMMAND, 0x7F);
    EXPECT_EQ(call(0xE347, 5, 0, 1).code, 0x10);
    // A drive number out of range is turned down before the masking; otherwise 0x7F would have
    // become 0x00.
    EXPECT_EQ(to7_peek(COMMAND), 0x7F);
}

TEST_F(disk, bad_loads_are_refused_and_keep_the_drive) {
    // A good disk goes in first, so that every failed load below can be checked for leaving it
    // usable.
    ASSERT_TRUE(to7_load_disk(0, "a.sap"));
    std::vector<uint8_t> one_off = sap_image();
    // One character of the signature text differs, while the length and all the records are right.
    one_off[40] ^= 0x20;
    write_file("one_off.sap", one_off);
    std::vector<uint8_t> version = sap_image();
    version[0] = 0x02;
    write_file("version.sap", version);
    const std::vector<uint8_t> sig = signature();
    // The correct signature without its last byte: what is there matches, but 65 bytes are too
    // few.
    write_file("short.sap", std::vector<uint8_t>(sig.begin(), sig.begin() + 65));
    write_file("empty.sap", {});
    const std::string garbage = fixture("k7/not_a_tape_stream.k7");
    const std::string long_path = std::string(200, 'x') + ".sap";
    // 2 + 123 + 4 = 129 characters. The file is written and valid, so its length is the one reason
    // to refuse it; the 204-character path above has no file behind it.
    const std::string path_129 = "./" + std::string(123, 'y') + ".sap";
    write_file(path_129, sap_image());
    const char *open_error = "Erreur: ouverture impossible.";
    const char *format_error = "Erreur: mauvais format de fichier.";
    // The accented letters are single Latin-1 bytes. Each escape ends where it should because the
    // character after it is not a hexadecimal digit.
    const char *device_error = "Erreur: p\xe9riph\xe9rique non support\xe9.";
    const struct {
        int drive;
        std::string path;
        const char *error;
    } cases[] = {
        {0, "missing.sap", open_error},  {0, "one_off.sap", format_error}, {0, "version.sap", format_error},
        {0, "short.sap", format_error},  {0, "empty.sap", format_error},   {0, garbage, format_error},
        {0, long_path, open_error},      {0, path_129, open_error},        {-1, "a.sap", device_error},
        {4, "a.sap", device_error},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Emptied first, so the message must come from this load and not from the case before.
        to7_error_text[0] = 0;
        EXPECT_FALSE(to7_load_disk(c.drive, c.path.c_str()));
        EXPECT_STREQ(to7_error_text, c.error);
        // Drive 0 is checked after the bad drive numbers too: a load for another drive must not
        // touch it.
        EXPECT_STREQ(to7_drives[0].path, "a.sap");
        EXPECT_EQ(read(0, 1, 2).code, 0);
        EXPECT_EQ(memory(0x8000, 256), expected_data(1, 2));
    }
    EXPECT_FALSE(to7_load_disk(0, nullptr));
    // None of the refused loads may have attached something to the next drive.
    EXPECT_EQ(to7_drives[1].loaded, 0);
    // A path of exactly 128 characters is kept whole.
    const std::string path_128 = "./" + std::string(122, 'z') + ".sap";
    write_file(path_128, sap_image());
    ASSERT_TRUE(to7_load_disk(3, path_128.c_str()));
    EXPECT_EQ(std::string(to7_drives[3].path), path_128);
    // Reading the last sector proves that the stored path still opens the file and was not cut.
    EXPECT_EQ(read(3, 39, 16).code, 0);
}

// The real images: every sector of tracks 0-39 reads with a matching CRC
// and the data of an independent decode.
TEST_F(disk, real_images_read_every_sector) {
    for (const char *name : {"widedot_vscroll_0.sap", "pulkomandy_HxCHost_AUTOBATO.SAP"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(std::string("sap/") + name);
        const std::vector<uint8_t> image = read_host_file(path);
        // 1280 records are 80 tracks of 16 sectors, twice what is read below, since the routine
        // refuses track 40 and above.
        ASSERT_EQ(image.size(), 66u + 1280u * RECORD);
        ASSERT_TRUE(to7_load_disk(1, path.c_str()));
        for (int t = 0; t < 40; ++t)
            for (int s = 1; s <= 16; ++s) {
                const status st = read(1, t, s, 0xA000);
                ASSERT_EQ(st.code, 0) << t << "/" << s;
                ASSERT_EQ(st.carry, 0);
                // The expected data is decoded here from the file's own bytes, so the emulator's
                // result is not compared with itself.
                std::vector<uint8_t> clear(image.begin() + static_cast<long>(offset(t, s)),
                                           image.begin() + static_cast<long>(offset(t, s) + 260));
                for (size_t i = 4; i < clear.size(); ++i) clear[i] ^= 0xB3;
                const uint16_t crc = crc_mcrf4xx(clear);
                // The stored CRC is checked separately, so a code of 0 cannot come from a read
                // that skipped the comparison.
                ASSERT_EQ(image[offset(t, s) + 260], crc >> 8);
                ASSERT_EQ(image[offset(t, s) + 261], crc & 0xFF);
                ASSERT_EQ(memory(0xA000, 256), std::vector<uint8_t>(clear.begin() + 4, clear.end()));
            }
    }
}

}  // namespace

namespace {

// The machine is not started here, because each test first picks the program that runs in it.
class disk_program : public machine_fixture {
protected:
    static void fill_buffer_at(int address) {
        for (int i = 0; i < 256; ++i) to7_poke(address + i, 0xEE);
    }
};

// roms/disk_read.asm asks the disk ROM for track 20 sector 1 of drive 0
// (the directory of a Thomson disk) into 0xA000 and keeps the condition
// codes at 0x7000.
TEST_F(disk_program, rom_call_reads_a_sector) {
    rom = machine_test::rom_image::load("disk_read");
    ASSERT_EQ(start(), 1);
    const std::string path = fixture("sap/widedot_vscroll_0.sap");
    ASSERT_TRUE(to7_load_disk(0, path.c_str()));
    // All bits set beforehand, so a clear carry can only come from the condition codes the program
    // saved.
    to7_poke(0x7000, 0xFF);
    to7_poke(STATUS, 0x55);
    // One frame is enough for the program to make its call and store the result.
    run_frames(1);
    EXPECT_EQ(to7_peek(0x7000) & FLAG_C, 0);
    EXPECT_EQ(to7_peek(STATUS), 0);
    std::vector<uint8_t> expected = read_host_file(path);
    // The record starts at 66 + 320 * 262 = 83906; its data begins 4 bytes later and ends before
    // the CRC.
    expected = std::vector<uint8_t>(expected.begin() + static_cast<long>(offset(20, 1) + 4),
                                    expected.begin() + static_cast<long>(offset(20, 1) + 260));
    for (uint8_t &b : expected) b ^= 0xB3;
    EXPECT_EQ(memory(0xA000, 256), expected);
}

// roms/disk_picture.asm reads track 1 sectors 1 and 2 straight into the
// colour and form halves of display memory: the picture shows them.
TEST_F(disk_program, sector_read_into_display_memory_is_shown) {
    rom = machine_test::rom_image::load("disk_picture");
    ASSERT_EQ(start(), 1);
    write_file("title.sap", sap_image());
    ASSERT_TRUE(to7_load_disk(0, "title.sap"));
    // Both sector reads keep their own condition codes, so a failure of either is seen before the
    // picture is compared.
    to7_poke(0x7000, 0xFF);
    to7_poke(0x7001, 0xFF);
    run_frames(1);
    ASSERT_EQ(to7_peek(0x7000) & FLAG_C, 0);
    ASSERT_EQ(to7_peek(0x7001) & FLAG_C, 0);
    // A sector fills 256 groups: six full lines of 40 and the first 16 groups of the seventh.
    for (int group = 0; group < 256; ++group) {
        const int colour = pattern(1, 1, group), form = pattern(1, 2, group);
        // Each colour has three bits plus a separate bit that adds 8 when it is clear. Group 0 has
        // colour byte 0x13, giving foreground 2 + 8 = 10 and background 3 + 8 = 11; its form byte
        // 0x16 puts the foreground on pixels 3, 5 and 6.
        const int fg = ((colour >> 3) & 7) + (colour & 0x40 ? 0 : 8);
        const int bg = (colour & 7) + (colour & 0x80 ? 0 : 8);
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(to7_frame_buffer[group / 40 * 320 + group % 40 * 8 + x], to7_palette[form & (0x80 >> x) ? fg : bg])
                << "group " << group << " pixel " << x;
    }
}

// roms/disk_write.asm writes a pattern to track 5 sector 3 of drive 0 through
// the ROM's write routine and reads it back through the read routine. On a
// copy of a real image: the sector is in the file, every CRC stays valid,
// the copy beside it is the image as it was, and a new machine (the program
// started again) reads the sector back.
TEST_F(disk_program, rom_call_writes_a_sector_that_survives_a_restart) {
    const std::vector<uint8_t> original = read_host_file(fixture("sap/widedot_vscroll_0.sap"));
    // The test writes into this copy, so the fixture itself stays as it is for the other tests.
    write_file("real.sap", original);
    std::vector<uint8_t> pattern_data;
    // XOR with a constant gives 256 different values, so a shifted or repeated byte cannot go
    // unnoticed.
    for (int i = 0; i < 256; ++i) pattern_data.push_back(static_cast<uint8_t>(i ^ 0x5A));

    rom = machine_test::rom_image::load("disk_write");
    ASSERT_EQ(start(), 1);
    ASSERT_TRUE(to7_load_disk(0, "real.sap"));
    // The program's result bytes start as 0xFF, which fails the checks below unless the program
    // replaces them.
    for (int a : {0x7000, 0x7001, 0x7002}) to7_poke(a, 0xFF);
    run_frames(1);
    EXPECT_EQ(to7_peek(0x7000) & FLAG_C, 0);
    EXPECT_EQ(to7_peek(0x7002), 0);
    EXPECT_EQ(to7_peek(0x7001) & FLAG_C, 0);
    // The data has gone through the file and back into a second buffer.
    EXPECT_EQ(memory(0xA100, 256), pattern_data);

    const std::vector<uint8_t> image = read_host_file("real.sap");
    ASSERT_EQ(image.size(), original.size());
    expect_crcs_valid(image);
    // Decoded from the host file directly, so an error made alike in writing and reading would
    // still be caught.
    std::vector<uint8_t> stored(image.begin() + static_cast<long>(offset(5, 3) + 4),
                                image.begin() + static_cast<long>(offset(5, 3) + 260));
    for (uint8_t &b : stored) b ^= 0xB3;
    EXPECT_EQ(stored, pattern_data);
    EXPECT_EQ(read_host_file("real.sap.bak"), original);

    to7_release();   // the program ends; a new one starts
    rom = machine_test::rom_image::load("disk_read");
    ASSERT_EQ(start(), 1);
    // A new machine starts with empty drives; the image has to be attached again.
    EXPECT_EQ(to7_drives[0].loaded, 0);
    ASSERT_TRUE(to7_load_disk(0, "real.sap"));
    to7_poke(DRIVE, 0);
    // The new machine's buffer is given a known filler, so the data must come from the file and
    // not from memory left by the first run.
    fill_buffer_at(0xA100);
    cpu6809_regs r{};
    to7_poke(TRACK, 5);
    to7_poke(SECTOR, 3);
    to7_poke(BUFFER, 0xA1);
    to7_poke(BUFFER + 1, 0x00);
    // The trap is called directly, as no frame has been run on this machine. The parameters had to
    // be poked after start().
    r.pc = 0xE202 + 1;
    EXPECT_EQ(to7_trap(&r), 0x12);
    EXPECT_EQ(r.cc & FLAG_C, 0);
    EXPECT_EQ(memory(0xA100, 256), pattern_data);
}

}  // namespace
