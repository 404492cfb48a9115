// Disassembler lines and lengths.
#include "cpu6809.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds instruction bytes to cpu6809_disassemble and checks the text it writes and the length it
// returns. Table rows flow through the parameterised test, which compares both results exactly,
// down to trailing spaces. A separate sweep over the first two byte values checks only limits and
// so reaches sequences that have no row. No processor or bus is set up, so rows don't depend on
// each other.
struct ListingCase {
    // The two rows that expect "--" hold five and six bytes for a length of 1, because that text
    // depends on what follows the first prefix.
    std::vector<uint8_t> bytes;
    // Relative branches are resolved from it: 20 FE at E000 gives E000 + 2 - 2 = E000.
    int address;
    // With format 2 the raw bytes fill a 16-column field between address and mnemonic, enough for
    // five bytes and two spaces.
    const char *line;   // format 2 unless noted
    int length;
    int format = 2;
};

// Declared beside the type so that argument-dependent lookup can find it.
std::string PrintToString(const ListingCase &c) { return c.line; }

// Offsets are signed hexadecimal: F0 is -16 and prints as -10. Branch targets count from the end
// of the instruction, prefix included, so 10 20 12 34 at 1000 gives 1004 + 1234 = 2238. Register
// lists follow stacking order, which is why postbyte 36 reads Y,X,B,A for a push and A,B,X,Y for a
// pull.
const ListingCase cases[] = {
    {{0xA6, 0x88, 0xF0}, 0xE000, "E000  A6 88 F0        LDA  -10,X", 3},
    {{0x34, 0x36}, 0xE000, "E000  34 36           PSHS Y,X,B,A", 2},
    {{0x35, 0x36}, 0xE000, "E000  35 36           PULS A,B,X,Y", 2},
    {{0x10, 0x8E, 0x12, 0x34}, 0xE000, "E000  10 8E 12 34     LDY  #1234", 4},
    {{0x20, 0xFE}, 0xE000, "E000  20 FE           BRA  >E000", 2},
    {{0xAD, 0x9F, 0xFF, 0xFE}, 0xE000, "E000  AD 9F FF FE     JSR  [FFFE]", 4},
    {{0x96, 0x10}, 0xE000, "E000  96 10           LDA  .10", 2},
    {{0x12}, 0xE000, "E000  12              NOP  ", 1},
    {{0xA6, 0x88, 0xF0}, 0xE000, "E000  LDA  -10,X", 3, 0},
    {{0x12}, 0x0000, "0000  NOP  ", 1, 1},
    // Undocumented opcodes: marked "*", with the operand of their mode.
    {{0x05, 0x12}, 0x0000, "0000  *LSR .12", 2, 0},
    {{0x01, 0x00}, 0x0000, "0000  *NEG .00", 2, 0},
    {{0x61, 0x88, 0x10}, 0x0000, "0000  *NEG 10,X", 3, 0},
    {{0x71, 0x12, 0x34}, 0x0000, "0000  *NEG >1234", 3, 0},
    {{0x45}, 0x0000, "0000  *LSRA ", 1, 0},
    {{0x42}, 0x0000, "0000  *XNCA ", 1, 0},
    {{0x62, 0x84}, 0x0000, "0000  *XNC ,X", 2, 0},
    {{0x0B, 0x40}, 0x0000, "0000  *XDEC .40", 2, 0},
    {{0x5B}, 0x0000, "0000  *XDECB ", 1, 0},
    {{0x4E}, 0x0000, "0000  *XCLRA ", 1, 0},
    {{0x1B}, 0x0000, "0000  *NOP ", 1, 0},
    {{0x18}, 0x0000, "0000  *X18 ", 1, 0},
    {{0x38, 0xEF}, 0x0000, "0000  *ANDC #EF", 2, 0},
    {{0x3E}, 0xE000, "E000  3E              *RESET ", 1},
    {{0x87, 0x12}, 0x0000, "0000  *XSTA #12", 2, 0},
    {{0xCF, 0x12, 0x34}, 0x0000, "0000  *XSTU #1234", 3, 0},
    {{0x14}, 0x0000, "0000  *HCF ", 1, 0},
    {{0xCD}, 0x0000, "0000  *HCF ", 1, 0},
    // Prefixed: the page's own undocumented entries, then page-1 twins.
    {{0x10, 0x20, 0x12, 0x34}, 0x1000, "1000  *LBRA >2238", 4, 0},
    {{0x11, 0x8D, 0xFF, 0xFC}, 0x0000, "0000  *LBSR >0000", 4, 0},
    {{0x10, 0xC3, 0x12, 0x34}, 0x0000, "0000  *XADDD #1234", 4, 0},
    {{0x11, 0xE3, 0x89, 0x01, 0x00}, 0x0000, "0000  11 E3 89 01 00  *XADDU 0100,X", 5},
    {{0x10, 0x3E}, 0x0000, "0000  *XSWI2 ", 2, 0},
    {{0x11, 0x3E}, 0x0000, "0000  *XFIRQ ", 2, 0},
    {{0x10, 0x8F, 0x12, 0x34}, 0x0000, "0000  *XSTY #1234", 4, 0},
    {{0x11, 0x8F, 0x12, 0x34}, 0x0000, "0000  *XSTX #1234", 4, 0},
    {{0x10, 0x86, 0x42}, 0x0000, "0000  *LDA #42", 3, 0},
    {{0x11, 0x20, 0xFE}, 0x0000, "0000  *BRA >0001", 3, 0},
    {{0x10, 0x1F, 0x89}, 0x0000, "0000  *TFR A,B", 3, 0},
    {{0x11, 0x34, 0x06}, 0x0000, "0000  *PSHS B,A", 3, 0},
    {{0x10, 0x6B, 0x84}, 0x0000, "0000  *XDEC ,X", 3, 0},
    {{0x10, 0x02}, 0x0000, "0000  ??   ", 2, 0},   // the trap, prefixed
    // Extra prefixes: the first picks the page; one that would outgrow 5
    // bytes is listed alone.
    {{0x10, 0x10, 0x8E, 0x12, 0x34}, 0xE000, "E000  10 10 8E 12 34  *LDY #1234", 5},
    {{0x10, 0x11, 0x3F}, 0x0000, "0000  *SWI2 ", 3, 0},
    {{0x10, 0x10, 0xA6, 0x89, 0x12, 0x34}, 0x0000, "0000  --   ", 1, 0},
    {{0x11, 0x10, 0x11, 0x10, 0x11}, 0x0000, "0000  --   ", 1, 0},
    {{0x11, 0x3F}, 0x0000, "0000  SWI3 ", 2, 0},
    {{0x20, 0xFD}, 0x0000, "0000  BRA  >FFFF", 2, 0},
    {{0x10, 0x27, 0x80, 0x00}, 0x1000, "1000  LBEQ >9004", 4, 0},
    {{0x17, 0xFF, 0xFD}, 0x0000, "0000  LBSR >0000", 3, 0},
    {{0xA6, 0x10}, 0x0000, "0000  LDA  -10,X", 2, 0},
    {{0xA6, 0x00}, 0x0000, "0000  LDA  0,X", 2, 0},
    {{0xA6, 0x6F}, 0x0000, "0000  LDA  f,S", 2, 0},
    {{0xA6, 0x8C, 0x80}, 0x0000, "0000  LDA  -80,PC", 3, 0},
    {{0xA6, 0x9D, 0x01, 0x00}, 0x0000, "0000  LDA  [0100,PC]", 4, 0},
    {{0xA6, 0xA9, 0xFF, 0x00}, 0x0000, "0000  LDA  -0100,Y", 4, 0},
    {{0xA6, 0xC1}, 0x0000, "0000  LDA  ,U++", 2, 0},
    {{0xA6, 0xF3}, 0x0000, "0000  LDA  [,--S]", 2, 0},
    {{0xA6, 0x82}, 0x0000, "0000  LDA  ,-X", 2, 0},
    {{0xA6, 0x85}, 0x0000, "0000  LDA  B,X", 2, 0},
    {{0xA6, 0x96}, 0x0000, "0000  LDA  [A,X]", 2, 0},
    {{0xA6, 0x8B}, 0x0000, "0000  LDA  D,X", 2, 0},
    {{0xA6, 0x97}, 0x0000, "0000  LDA  []", 2, 0},
    {{0xA6, 0x8F, 0x12, 0x34}, 0x0000, "0000  LDA  1234", 4, 0},
    {{0x35, 0xFF}, 0x0000, "0000  PULS CC,A,B,DP,X,Y,U,PC", 2, 0},
    {{0x36, 0xFF}, 0x0000, "0000  PSHU PC,S,Y,X,DP,B,A,CC", 2, 0},
    {{0x34, 0x00}, 0x0000, "0000  PSHS ", 2, 0},
    {{0x1F, 0x8A}, 0x0000, "0000  TFR  A,CC", 2, 0},
    {{0x1E, 0x6B}, 0x0000, "0000  EXG  ?,DP", 2, 0},
    {{0x1C, 0xEF}, 0x0000, "0000  ANDC #EF", 2, 0},
    {{0x8E, 0xBE, 0xEF}, 0x0000, "0000  LDX  #BEEF", 3, 0},
    {{0x58}, 0x0000, "0000  LSLB ", 1, 0},
    {{0x48}, 0x0000, "0000  ASLA ", 1, 0},
    {{0x24, 0x00}, 0x0000, "0000  BCC  >0002", 2, 0},
    {{0x10, 0x25, 0x00, 0x00}, 0x0000, "0000  LBLO >0004", 4, 0},
    {{0x02}, 0x0000, "0000  ??   ", 1, 0},
    {{0xFF, 0xAB, 0xCD}, 0xFFFF, "FFFF  FF AB CD        STU  >ABCD", 3},
    {{0x10, 0xAE, 0xB9, 0x12, 0x34}, 0x0000, "0000  10 AE B9 12 34  LDY  [1234,Y]", 5},
};

class Listing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(Listing, FormatsLine)
{
    const ListingCase &c = GetParam();
    // The copy has its own heap block, so a memory checker can notice a read beyond the row's last
    // byte; a padded array would hide it.
    const std::vector<uint8_t> bytes = c.bytes;   // exactly the instruction: no reads past it
    char line[64];
    // This call fills line, so it must precede the text check. EXPECT lets the text be compared
    // even when the length is wrong.
    EXPECT_EQ(cpu6809_disassemble(line, bytes.data(), c.address, c.format), c.length);
    EXPECT_STREQ(line, c.line);
}

// Without a name generator the cases are numbered by position, so inserting a row renames those
// after it.
INSTANTIATE_TEST_SUITE_P(Cpu6809, Listing, ::testing::ValuesIn(cases));

// Every byte sequence gives a terminated line of bounded size and a length
// of 1 to 5.
TEST(Cpu6809Listing, AllOpcodesAndPostbytesStayBounded)
{
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            // After a prefix the third byte can be a postbyte; 9F takes two address bytes, so 10
            // AE 9F FF FF reaches the five-byte limit.
            for (int third : {0x00, 0x9F, 0xFF}) {
                const uint8_t bytes[5] = {uint8_t(first), uint8_t(second), uint8_t(third), 0xFF, 0xFF};
                char line[64];
                // At FFFF the address after the instruction passes the 16-bit end, and format 2
                // adds the byte column to the line.
                const int length = cpu6809_disassemble(line, bytes, 0xFFFF, 2);
                ASSERT_GE(length, 1);
                ASSERT_LE(length, 5);
                // A size below 64 puts the terminator inside the array.
                ASSERT_LT(std::string(line).size(), sizeof line);
            }
        }
    }
}

} // namespace
