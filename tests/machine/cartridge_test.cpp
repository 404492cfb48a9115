// Memo7 cartridge images: accepted sizes and refused files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_fixture.h"
#include "memory.h"
#include "to7.h"

namespace {

using namespace machine_test;

// Loads Memo7 cartridge images from files into a started machine and checks the bank table, the
// bytes behind it and what the processor reads at 0x0000. Each test writes its own files with
// write_file, loads them through to7_load_memo7 and inspects to7_mem_config. The machine is kept
// between loads within a test, so later cases also show how one load replaces or preserves the
// state left by the one before.
class CartridgeTest : public machine_fixture {
protected:
    void SetUp() override { ASSERT_EQ(start(), 1); }
};

struct good_case {
    size_t size;
    int banks;
};

// A started 16384-byte bank counts as a whole one: 20480 is 16384 + 4096 and gives 2 banks, 36864
// is 2 * 16384 + 4096 and gives 3.
const good_case good_cases[] = {{4096, 1}, {16384, 1}, {20480, 2}, {36864, 3}, {65536, 4}};

TEST_F(CartridgeTest, BankCountAndZeroFill) {
    for (const good_case &c : good_cases) {
        SCOPED_TRACE(c.size);
        write_file("cart.m7", cartridge_image(c.size));
        ASSERT_TRUE(to7_load_memo7("cart.m7"));
        ASSERT_EQ(to7_mem_config.cart_count, c.banks);
        // These stay assertions because the last bank is dereferenced below.
        for (int b = 0; b < c.banks; ++b) ASSERT_NE(to7_mem_config.cart_bank[b], nullptr);
        for (int b = c.banks; b < 4; ++b) EXPECT_EQ(to7_mem_config.cart_bank[b], nullptr);
        // The last bank holds the file's tail, then zeros.
        const uint8_t *last = to7_mem_config.cart_bank[c.banks - 1];
        // For 36864 bytes this is 36864 - 2 * 16384 = 4096, so last[4095] must be 3 and last[4096]
        // must be 0.
        const size_t filled = c.size - static_cast<size_t>(c.banks - 1) * 16384;
        EXPECT_EQ(last[filled - 1], c.banks);
        // A full bank has no padding, and last[16384] would lie outside it.
        if (filled < 16384) {
            EXPECT_EQ(last[filled], 0);
            EXPECT_EQ(last[16383], 0);
        }
        to7_cold_reset();
        EXPECT_EQ(to7_read_byte(0x0001), 0x20);
        EXPECT_EQ(to7_read_byte(0x0000), 1);
    }
}

struct bad_case {
    const char *label;
    std::vector<uint8_t> content;   // written as "bad.m7" unless `path` is given
    const char *path;
    const char *text;
};

// The 0x41 filler contains no 0x20, so with_space alone decides whether the image holds a space.
std::vector<uint8_t> sized(size_t size, bool with_space) {
    std::vector<uint8_t> v(size, 0x41);
    if (with_space && size > 0) v[size / 2] = 0x20;
    return v;
}

const char format_error[] = "Erreur: mauvais format de fichier.";
const char open_error[] = "Erreur: ouverture impossible.";

TEST_F(CartridgeTest, RefusedFilesKeepThePreviousCartridge) {
    std::vector<uint8_t> late_space = sized(69632, false);
    // The size is refused too, as in the "over 64 KB" case, whose space lies early at offset
    // 34816.
    late_space[65536] = 0x20;   // the 65537th byte: too late
    const bad_case cases[] = {
        {"empty", {}, nullptr, format_error},
        {"no space", sized(4096, false), nullptr, format_error},
        {"not a multiple of 4096", sized(4097, true), nullptr, format_error},
        {"short of 4096", sized(100, true), nullptr, format_error},
        {"over 64 KB", sized(69632, true), nullptr, format_error},
        {"space after 64 KB", late_space, nullptr, format_error},
        {"missing file", {}, "no/such/file.m7", open_error},
        {"a directory", {}, ".", open_error},
    };
    write_file("good.m7", cartridge_image(32768));
    ASSERT_TRUE(to7_load_memo7("good.m7"));
    to7_cold_reset();
    // Reading 2 at 0x0000 in the loop then shows that a refused load also leaves the bank
    // selection alone.
    to7_write_byte(0x0001, 0);   // bank 1 selected and mapped
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.path) write_file("bad.m7", c.content);
        EXPECT_FALSE(to7_load_memo7(c.path ? c.path : "bad.m7"));
        EXPECT_STREQ(to7_error_text, c.text);
        EXPECT_EQ(to7_mem_config.cart_count, 2);
        EXPECT_EQ(to7_read_byte(0x0000), 2);
        EXPECT_EQ(to7_mem_config.cart_bank[0][0], 1);
        EXPECT_EQ(to7_mem_config.cart_bank[1][16383], 2);
    }
}

TEST_F(CartridgeTest, ResizeFreesAndAllocatesTheDifference) {
    write_file("four.m7", cartridge_image(65536));
    write_file("one.m7", cartridge_image(4096));
    ASSERT_TRUE(to7_load_memo7("four.m7"));
    // Compared after the smaller load, and read through to check that the old image's bytes past
    // 4096 were cleared.
    uint8_t *bank0 = to7_mem_config.cart_bank[0];
    ASSERT_TRUE(to7_load_memo7("one.m7"));
    EXPECT_EQ(to7_mem_config.cart_count, 1);
    EXPECT_EQ(to7_mem_config.cart_bank[0], bank0);   // kept, rewritten
    EXPECT_EQ(to7_mem_config.cart_bank[1], nullptr);
    EXPECT_EQ(bank0[4096], 0);
    ASSERT_TRUE(to7_load_memo7("four.m7"));
    EXPECT_EQ(to7_mem_config.cart_count, 4);
    EXPECT_EQ(to7_mem_config.cart_bank[3][0], 4);
    // Four banks is the limit; a refused resize must leave the count unchanged.
    EXPECT_FALSE(to7_cart_resize(5));
    EXPECT_EQ(to7_mem_config.cart_count, 4);
}

}  // namespace
