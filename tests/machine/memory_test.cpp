// Machine set-up, the bus rules and bank switching.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../src/cpu/cpu6809.h"
#include "io.h"
#include "machine_fixture.h"
#include "mc6846.h"
#include "memory.h"
#include "to7.h"

namespace {

using namespace machine_test;

const std::string not_found = "Erreur: impossible de trouver ";

struct setup_case {
    const char *label;
    bool disk_rom, system_rom;
    int config;
    int result;
    std::string text;   // to7_error_text after a failure
};

const setup_case setup_cases[] = {
    {"both ROMs, with disk", true, true, 5, 1, ""},
    {"both ROMs, without disk", true, true, 4, 1, ""},
    {"no disk ROM, with disk", false, true, 5, 0, not_found + "cd90-640.rom"},
    {"no disk ROM, without disk", false, true, 4, 1, ""},
    {"no system ROM, with disk", true, false, 5, 1, ""},
    {"no system ROM, without disk", true, false, 4, 1, ""},
    {"no ROM at all, with disk", false, false, 5, 0, not_found + "cd90-640.rom"},
    {"no ROM at all, without disk", false, false, 4, 1, ""},
    {"unknown configuration", true, true, 3, 0, "Erreur: p\xE9riph\xE9rique non support\xE9."},
};

TEST(MachineSetUp, ResultsAndErrorTexts) {
    for (const setup_case &c : setup_cases) {
        SCOPED_TRACE(c.label);
        scoped_temp_dir dir;
        rom_image rom;
        rom.write(c.disk_rom);
        if (!c.system_rom) std::remove("to770.rom");
        to7_error_text[0] = 0;
        ASSERT_EQ(to7_init(c.config), c.result);
        EXPECT_EQ(to7_ready, c.result);
        if (c.result && c.system_rom) {
            EXPECT_STREQ(to7_warning_text, "");   // both ROMs of their size
        }
        if (c.result && !c.system_rom) {
            // The built-in free monitor stands in for the missing system ROM, and says so.
            EXPECT_STREQ(to7_warning_text, "Attention: pas de to770.rom, le moniteur libre de Septante le remplace.");
            EXPECT_EQ(0, std::memcmp(to7_mem_config.rom_bank[0] + TO7_EXT_ROM_SIZE + 0x1800 - 16,
                                     to7_free_firmware + TO7_SYS_ROM_SIZE - 16, 16));   // its vectors
        }
        if (!c.result) {
            EXPECT_EQ(std::string(to7_error_text), c.text);
            // A failed set-up leaves nothing behind: a later one succeeds.
            rom.write(true);
            EXPECT_EQ(to7_init(4), 1);
        }
        to7_release();
        EXPECT_EQ(to7_ready, 0);
    }
}

// A name that cannot be the ROM (an empty file, a directory, a named pipe)
// is refused as a missing file; start-up then tries without the disk ROM.
TEST(MachineSetUp, RomNamesThatAreNoRomAreMissing) {
    enum kind { empty, directory, pipe };
    const struct {
        const char *label;
        const char *name;
        kind what;
        bool works_without_disk;
    } cases[] = {
        {"empty system ROM", "to770.rom", empty, false},
        {"system ROM directory", "to770.rom", directory, false},
        {"system ROM pipe", "to770.rom", pipe, false},
        {"empty disk ROM", "cd90-640.rom", empty, true},
        {"disk ROM directory", "cd90-640.rom", directory, true},
        {"disk ROM pipe", "cd90-640.rom", pipe, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        scoped_temp_dir dir;
        rom_image().write();
        std::remove(c.name);
        std::unique_ptr<scoped_fifo> fifo;
        if (c.what == empty) {
            write_file(c.name, {});
        } else if (c.what == directory) {
            ASSERT_TRUE(std::filesystem::create_directory(c.name));
        } else {
            fifo = std::make_unique<scoped_fifo>(c.name);   // a plain open would wait for a writer
        }
        EXPECT_EQ(to7_init(5), 0);
        EXPECT_EQ(std::string(to7_error_text), not_found + c.name);
        EXPECT_EQ(to7_init(4), c.works_without_disk ? 1 : 0);
        to7_release();
    }
}

TEST(MachineSetUp, ErrorTextsAreLatin1) {
    const char *texts[] = {
        "Erreur: initialisation multiple de l'\xE9mulateur.",
        "Erreur: allocation d'espace impossible.",
        "Erreur: impossible de trouver ",
        "Erreur: ouverture impossible.",
        "Erreur: mauvais format de fichier.",
        "Erreur: p\xE9riph\xE9rique non support\xE9.",
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(to7_set_error(i, nullptr));
        EXPECT_STREQ(to7_error_text, texts[i]) << i;
    }
    to7_set_error(TO7_ERR_NOT_FOUND, "x.rom");
    EXPECT_STREQ(to7_error_text, "Erreur: impossible de trouver x.rom");
    // An overlong name is cut to the buffer, never written past it.
    const std::string long_name(300, 'n');
    to7_set_error(TO7_ERR_NOT_FOUND, long_name.c_str());
    EXPECT_EQ(std::strlen(to7_error_text), sizeof to7_error_text - 1);
}

class MachineTest : public machine_fixture {};

TEST_F(MachineTest, SecondInitFailsAndChangesNothing) {
    ASSERT_EQ(start(), 1);
    to7_poke(0x7000, 0x5A);
    uint8_t *bank1 = to7_mem_config.ram_bank[1];
    EXPECT_EQ(to7_init(5), 0);
    EXPECT_STREQ(to7_error_text, "Erreur: initialisation multiple de l'\xE9mulateur.");
    EXPECT_EQ(to7_ready, 1);
    EXPECT_EQ(to7_mem_config.ram_bank[1], bank1);
    EXPECT_EQ(to7_peek(0x7000), 0x5A);
}

TEST_F(MachineTest, RomFilesFillTheirPartOnly) {
    // A short system ROM and an overlong disk ROM.
    rom.put(0xE000, {0x11}).put(0xE7FF, {0x22});
    write_file("cd90-640.rom", [&] {
        std::vector<uint8_t> v(0x1000, 0x33);   // beyond its 2 KB: never loaded
        std::copy(rom.bytes.begin(), rom.bytes.begin() + 0x800, v.begin());
        return v;
    }());
    write_file("to770.rom", {0x44, 0x55, 0x66});
    ASSERT_EQ(to7_init(5), 1);
    // Start-up prints these lines: each file of another size than its part.
    EXPECT_STREQ(to7_warning_text,
                 "Attention: cd90-640.rom fait 4096 octets au lieu de 2048.\n"
                 "Attention: to770.rom fait 3 octets au lieu de 6144.");
    const uint8_t *r = to7_mem_config.rom_bank[0];
    EXPECT_EQ(r[0x0000], 0x11);
    EXPECT_EQ(r[0x07FF], 0x22);
    EXPECT_EQ(r[0x0800], 0x44);
    EXPECT_EQ(r[0x0802], 0x66);
    EXPECT_EQ(r[0x0803], 0xFF);
    EXPECT_EQ(r[0x1FFF], 0xFF);
    to7_release();

    // Configuration 4 leaves the disk ROM part blank; an overlong system
    // ROM loads its 6144 bytes.
    std::vector<uint8_t> sys(0x2000, 0x77);
    sys[0x17FE] = 0xF8;
    sys[0x17FF] = 0x01;
    sys[0x1800] = 0x99;
    write_file("to770.rom", sys);
    ASSERT_EQ(to7_init(4), 1);
    EXPECT_STREQ(to7_warning_text, "Attention: to770.rom fait 8192 octets au lieu de 6144.");
    r = to7_mem_config.rom_bank[0];
    EXPECT_EQ(r[0x0000], 0xFF);
    EXPECT_EQ(r[0x07FF], 0xFF);
    EXPECT_EQ(r[0x0800], 0x77);
    to7_cold_reset();
    EXPECT_EQ(to7_read_word(0xFFFE), 0xF801);
}

TEST_F(MachineTest, ReleaseAndInitRepeat) {
    rom.write();
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(to7_init(i % 2 ? 4 : 5), 1);
        to7_cold_reset();
        to7_run_frame();
        to7_release();
        to7_release();   // harmless when not set up
        EXPECT_EQ(to7_ready, 0);
    }
}

TEST_F(MachineTest, ColdResetMapsAndKeepsMemory) {
    ASSERT_EQ(start(), 1);
    uint8_t *display = to7_mem_config.ram_bank[0];
    display[8192] = 0xA5;   // form byte 0
    display[0] = 0x3C;      // colour byte 0
    for (int a : {0x6000, 0x60D1, 0x60FE, 0x60FF, 0x6100}) to7_poke(a, 0x5A);
    to7_banking.ram_bank_a000 = 5;   // leave a selector changed
    to7_map_ram_a000();
    EXPECT_EQ(to7_pages[10], to7_mem_config.ram_bank[5]);
    to7_cold_reset();
    EXPECT_EQ(to7_read_byte(0x4000), 0xA5);
    EXPECT_EQ(to7_read_byte(0x6000), 0x5A);
    EXPECT_EQ(to7_read_byte(0x6100), 0x5A);
    for (int a : {0x60D1, 0x60FE, 0x60FF}) EXPECT_EQ(to7_read_byte(a), 0) << std::hex << a;
    EXPECT_EQ(to7_pages[10], to7_mem_config.ram_bank[2]);
    EXPECT_EQ(to7_pages[6], to7_mem_config.ram_bank[1]);
    EXPECT_EQ(to7_pages[14], to7_mem_config.rom_bank[0]);
}

TEST_F(MachineTest, SoftResetRestartsOnlyTheProcessor) {
    rom.vector(0xFFFE, 0xF800);
    ASSERT_EQ(start(), 1);
    to7_write_byte(0xE7C2, 0xFF);
    to7_write_byte(0xE7C3, 0x00);
    to7_poke(0x60D1, 0x5A);
    to7_mc6846.csr = 0x81;
    to7_mc6846_drive_irq();
    to7_soft_reset();
    cpu6809_regs regs;
    cpu6809_get_regs(&regs);
    EXPECT_EQ(regs.pc, 0xF800);
    EXPECT_EQ(cpu6809_irq_line, 1);   // still held by the MC6846, whose status stays
    EXPECT_EQ(to7_mc6846.csr, 0x81);
    EXPECT_EQ(to7_banking.video_half, 0);
    EXPECT_EQ(to7_peek(0x60D1), 0x5A);
}

TEST_F(MachineTest, BusEdges) {
    rom.put(0xE7BF, {0xAB}).put(0xE7C0, {0xCD}).put(0xE7E8, {0x5A}).put(0xFFFF, {0x12});
    ASSERT_EQ(start(), 1);
    to7_poke(0x0000, 0x34);   // host store into the blank cartridge space
    // Each byte of a word read by its own address's rule.
    to7_mc6846.csr = 0x81;
    const struct {
        int address, word;
    } word_reads[] = {
        {0xFFFF, 0x1234},   // wraps to 0x0000
        {0xE7BF, 0xAB81},   // ROM, then the MC6846's status at 0xE7C0
        {0xE7C0, 0x8100},   // status, then the port control register
        {0xE7E7, 0x005A},   // the frame flag outside a frame, then ROM
    };
    for (const auto &w : word_reads) EXPECT_EQ(to7_read_word(w.address), w.word) << std::hex << w.address;
    // Instruction fetches wrap at 0xFFFF and never see I/O registers.
    uint8_t buffer[5];
    to7_fetch(0xFFFE, buffer);
    EXPECT_EQ(buffer[1], 0x12);
    EXPECT_EQ(buffer[2], 0x34);
    to7_fetch(0xE7BF, buffer);
    EXPECT_EQ(buffer[1], 0xCD);
    // Stores into ROM change nothing; a word store at 0xFFFF wraps, and its
    // second byte follows the rule of 0x0000 (bank selection, the blank
    // space unchanged).
    to7_write_word(0xFFFF, 0x5678);
    to7_write_byte(0xF800, 0x00);
    EXPECT_EQ(to7_read_byte(0xFFFF), 0x12);
    EXPECT_EQ(to7_read_byte(0x0000), 0x34);
    EXPECT_EQ(to7_read_byte(0xF800), 0xFF);
    // Processor stores never change the blank cartridge space.
    to7_write_byte(0x0000, 0x99);
    to7_write_byte(0x2000, 0x99);
    EXPECT_EQ(to7_read_byte(0x0000), 0x34);
    EXPECT_EQ(to7_read_byte(0x2000), 0xFF);
    // RAM word stores.
    to7_write_word(0x9FFF, 0xBEEF);
    EXPECT_EQ(to7_read_byte(0x9FFF), 0xBE);
    EXPECT_EQ(to7_read_byte(0xA000), 0xEF);
}

TEST_F(MachineTest, WordStoreAtTheTopSelectsTheCartridgeBank) {
    ASSERT_EQ(start(), 1);
    write_file("two.m7", cartridge_image(32768));
    ASSERT_TRUE(to7_load_memo7("two.m7"));
    to7_write_byte(0x0001, 0);
    ASSERT_EQ(to7_banking.cart_bank_sel, 1);
    to7_write_word(0xFFFF, 0x1234);   // the low byte lands at 0x0000
    EXPECT_EQ(to7_banking.cart_bank_sel, 0);
}

struct ram_bank_case {
    int value;   // written to 0xE7C9 with port B as outputs
    int bank;    // RAM bank then at 0xA000
    int row;     // keyboard row on port A
};

const ram_bank_case ram_bank_cases[] = {
    {0xF3, 2, 3}, {0xE8, 3, 0}, {0x18, 4, 0}, {0x9D, 5, 5},
    {0x58, 6, 0}, {0xDF, 7, 7}, {0x07, 7, 7}, {0x00, 7, 0},
};

TEST_F(MachineTest, RamBankAndKeyboardRowSelection) {
    ASSERT_EQ(start(), 1);
    for (int i = 0; i < 8; ++i) to7_key_rows[i] = 0xF0 | i;
    to7_write_byte(0xE7C9, 0xFF);   // data direction: all outputs
    to7_write_byte(0xE7CB, 0x04);   // port B output register
    to7_write_byte(0xE7CA, 0x04);   // port A pins
    for (const ram_bank_case &c : ram_bank_cases) {
        SCOPED_TRACE(c.value);
        to7_write_byte(0xE7C9, c.value);
        to7_write_byte(0xA000, c.value);
        EXPECT_EQ(to7_mem_config.ram_bank[c.bank][0], c.value);
        EXPECT_EQ(to7_banking.ram_bank_a000, c.bank);
        EXPECT_EQ(to7_read_byte(0xE7C8), 0xF0 | c.row);
    }
    for (int i = 0; i < 8; ++i) to7_key_rows[i] = 0xFF;
}

struct cart_select_case {
    int banks;
    int address;
    int bank;   // selected afterwards
};

const cart_select_case cart_select_cases[] = {
    {1, 0x0001, 0}, {2, 0x0001, 1}, {2, 0x1FFE, 0}, {3, 0x0003, 2}, {3, 0x0001, 0},
    {4, 0x0003, 2}, {4, 0x0001, 0}, {4, 0x1FFF, 2},
};

TEST_F(MachineTest, CartridgeBankSelection) {
    ASSERT_EQ(start(), 1);
    for (const cart_select_case &c : cart_select_cases) {
        SCOPED_TRACE(testing::Message() << c.banks << " banks, store at " << c.address);
        write_file("cart.m7", cartridge_image(static_cast<size_t>(c.banks) * 16384));
        ASSERT_TRUE(to7_load_memo7("cart.m7"));
        to7_cold_reset();
        EXPECT_EQ(to7_read_byte(0x3FFF), 1);
        to7_write_byte(c.address, 0);
        EXPECT_EQ(to7_read_byte(0x0000), c.bank + 1);
        EXPECT_EQ(to7_read_byte(0x3FFF), c.bank + 1);
        // 0x2000-0x3FFF: neither the bytes nor the bank change.
        to7_write_byte(0x2000, 0);
        to7_write_byte(0x3FFF, 0);
        EXPECT_EQ(to7_read_byte(0x2000), c.bank + 1);
        EXPECT_EQ(to7_read_byte(0x3FFF), c.bank + 1);
    }
}

TEST_F(MachineTest, ShrinkingTheCartridgeNeverLeavesAFreedBankMapped) {
    ASSERT_EQ(start(), 1);
    write_file("four.m7", cartridge_image(65536));
    write_file("one.m7", cartridge_image(16384));
    ASSERT_TRUE(to7_load_memo7("four.m7"));
    to7_cold_reset();
    to7_write_byte(0x0002, 0);   // bank 2
    ASSERT_EQ(to7_read_byte(0x0000), 3);
    ASSERT_TRUE(to7_load_memo7("one.m7"));
    EXPECT_EQ(to7_read_byte(0x0000), 0xFF);   // blank until the reset
    to7_cold_reset();
    EXPECT_EQ(to7_read_byte(0x0000), 1);
}

}  // namespace
