// Assembler tests: a round trip through the processor's disassembler over
// every opcode and every indexed postbyte, the encodings a standard assembler
// picks, the error cases, and a small program checked against a hand
// assembled listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "asm6809_lib.h"
#include "cpu6809.h"
#include "cpu6809_tables.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Assembles src placed at org into an image of exactly size bytes, so that
// an encoding longer than expected fails with "outside the image".
asm6809_result assemble_at(const std::string &src, int org, int size)
{
    asm6809_options opt;
    opt.from = org;
    // The upper bound is inclusive: 3 bytes at $1000 give the range $1000-$1002.
    opt.to = org + size - 1;
    char head[32];
    std::snprintf(head, sizeof head, "\tORG\t$%04X\n", org);
    return asm6809_assemble_text(head + src + "\n", "test.asm", opt);
}

std::string trim(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    size_t b = s.find_first_not_of(' ');
    // Only spaces are trimmed, never tabs. A blank string is already empty here, and substr would
    // throw on npos, hence the separate case.
    return b == std::string::npos ? "" : s.substr(b);
}

// The disassembler's compact operand notation in assembler syntax: hex
// numbers get "$"; direct ".nn" becomes "<$nn", extended ">nnnn" ">$nnnn",
// a branch target ">nnnn" "$nnnn"; an indexed offset of 1 digit is forced to
// 5 bits with "<<", one of 4 digits to 16 bits with ">" (2-digit ones get
// their width from their value); "ANDC" is ANDCC; an empty register list is
// "#0".
std::string to_source(const std::string &line, int mode, bool stack_op)
{
    // The disassembler's line has fixed columns: the mnemonic takes four characters from column 6
    // and the operand starts five characters after it. An instruction without an operand may end
    // earlier, where substr would throw, so the size is tested first.
    std::string text = line.substr(6);
    std::string mnemonic = trim(text.substr(0, 4));
    std::string operand = text.size() > 5 ? trim(text.substr(5)) : "";
    if (mnemonic == "ANDC")
        mnemonic = "ANDCC";
    // Each substr(1) drops the disassembler's own mark before the "$" goes in. The size signs keep
    // the mode: a plain address of $0010 would be assembled as direct, so an extended operand has
    // to carry ">".
    switch (mode) {
    case CPU6809_DIRECT:    operand = "<$" + operand.substr(1); break;
    case CPU6809_EXTENDED:  operand = ">$" + operand.substr(1); break;
    case CPU6809_RELATIVE:  operand = "$" + operand.substr(1); break;
    case CPU6809_IMMEDIATE:
        // A register list is already in assembler syntax and passes unchanged.
        if (!stack_op) operand = "#$" + operand.substr(1);
        else if (operand.empty()) operand = "#0";
        break;
    case CPU6809_INDEXED: {
        // The brackets come off here so that direct and indirect operands share the offset
        // handling, and go back on at the end.
        bool indirect = operand[0] == '[';
        std::string inner = indirect ? operand.substr(1, operand.size() - 2) : operand;
        size_t comma = inner.find(',');
        // Without a comma there is no index register: this is the extended indirect form, so
        // [8001] becomes [$8001].
        if (comma == std::string::npos) {
            inner = "$" + inner;
        } else {
            std::string left = inner.substr(0, comma);
            bool negative = !left.empty() && left[0] == '-';
            std::string digits = negative ? left.substr(1) : left;
            // Empty offsets and accumulator offsets are not numbers and stay as they are.
            if (!digits.empty() && digits != "A" && digits != "B" && digits != "D" && digits[0] != '-') {
                // Without a forced width the assembler takes its preferred form: "0,X" becomes
                // postbyte $84 with no offset, while "<<0,X" gives the $00 that was disassembled.
                // In the same way a small offset held in 16 bits would shrink without ">".
                const char *force = digits.size() >= 4 ? ">" : digits.size() == 1 ? "<<" : "";
                // The minus sign has to stand before the "$", so "-80,X" turns into "-$80,X".
                inner = force + std::string(negative ? "-" : "") + "$" + digits + inner.substr(comma);
            }
        }
        operand = indirect ? "[" + inner + "]" : inner;
        break;
    }
    default: break;
    }
    return "\t" + mnemonic + "\t" + operand;
}

bool is_stack_op(const std::string &mnemonic)
{
    // rfind with position 0 can match only at the start, which makes it a prefix test; it covers
    // PSHS, PSHU, PULS and PULU.
    return mnemonic.rfind("PSH", 0) == 0 || mnemonic.rfind("PUL", 0) == 0;
}

// $10 and $11 are page prefixes, so the opcode proper is the second byte after them and the first
// byte otherwise.
size_t index_of_opcode(const Bytes &b) { return (b[0] == 0x10 || b[0] == 0x11) ? 1 : 0; }

// Disassembles bytes at 0xE000, turns the text into source, assembles it
// back and expects the same bytes.
void round_trip(const Bytes &bytes)
{
    Bytes buf = bytes;
    // The padding gives the disassembler room to read ahead of a short instruction without leaving
    // the buffer; the returned length still has to match the unpadded bytes.
    buf.resize(8, 0);
    char line[80];
    int len = cpu6809_disassemble(line, buf.data(), 0xE000, 0);
    // A failed ASSERT leaves only this helper. The calling loop goes on with its next instruction
    // and counts this one as tested all the same.
    ASSERT_EQ(len, static_cast<int>(bytes.size())) << line;
    // The tables hold three blocks of 256 entries, one per page. The bytes $10 $27 give 256 + $27
    // = 295.
    int index = (bytes[0] == 0x10 ? 256 : bytes[0] == 0x11 ? 512 : 0) + bytes[index_of_opcode(bytes)];
    // A table name is taken as exactly four characters, then freed of its padding, so that it can
    // be compared with plain names.
    std::string mnemonic = trim(std::string(cpu6809_mnemonic_table[index], 4));
    std::string src = to_source(line, cpu6809_mode_table[index], is_stack_op(mnemonic));
    // The image is exactly as long as the original instruction, so a longer encoding is an error
    // and not just a mismatch.
    asm6809_result r = assemble_at(src, 0xE000, len);
    ASSERT_TRUE(r.ok) << line << " -> " << src << ": " << r.error;
    EXPECT_EQ(r.image, bytes) << line << " -> " << src;
    char again[80];
    Bytes image = r.image;
    image.resize(8, 0);
    cpu6809_disassemble(again, image.data(), 0xE000, 0);
    // This still runs after a byte mismatch, and then shows whether the two encodings at least
    // read the same.
    EXPECT_STREQ(again, line);
}

// Builds one instruction for each named table entry, with operand bytes suited to its addressing
// mode, and sends it through round_trip. The tables drive the loop, so the lengths and modes they
// hold are tested along with the assembler.
TEST(AsmRoundTrip, EveryOpcodeOfTheThreePages)
{
    int tested = 0;
    for (int index = 0; index < CPU6809_TABLE_SIZE; index++) {
        std::string mnemonic = trim(std::string(cpu6809_mnemonic_table[index], 4));
        if (mnemonic == "??" || mnemonic == "--")
            continue;
        Bytes bytes;
        // Index 295 lies in the second block and yields $10 $27; from 512 on the prefix is $11.
        if (index >= 256)
            bytes.push_back(index >= 512 ? 0x11 : 0x10);
        bytes.push_back(static_cast<uint8_t>(index & 0xFF));
        // The table length includes the prefix and the opcode. A length of 4 with two bytes
        // already pushed leaves two operand bytes.
        int operand = cpu6809_length_table[index] - static_cast<int>(bytes.size());
        switch (cpu6809_mode_table[index]) {
        case CPU6809_INDEXED:
            // Indexed instructions do not use the computed count, because their size depends on
            // the postbyte: this one takes a 16-bit offset, three bytes in all.
            bytes.insert(bytes.end(), {0x89, 0x12, 0x34});          // $1234,X
            break;
        case CPU6809_INHERENT:
            // The operand byte of such an instruction is a register pair, and both halves must
            // name existing registers of the same size. The general filler $36 would not do, as 6
            // is no register code.
            if (operand == 1)
                bytes.push_back(0x89);                              // A,B
            break;
        default:
            // A single byte is $36, which as a stack list means A, B, X and Y. Two bytes are $12
            // and $34, different from each other so that a swapped order shows.
            for (int k = 0; k < operand; k++)
                bytes.push_back(k == 0 && operand == 1 ? 0x36 : static_cast<uint8_t>(0x12 + 0x22 * k));
            break;
        }
        SCOPED_TRACE(mnemonic);
        round_trip(bytes);
        tested++;
    }
    // The lower bound catches a table change that makes the loop skip instructions and pass with
    // little tested.
    EXPECT_GT(tested, 260);   // the MC6809 has 268 defined opcodes with the 3 pages
}

// Postbytes that have one standard spelling. Not: the undefined forms 7, 10
// and 14, [,R+] and [,-R], forms 12, 13 and 15 with nonzero register bits,
// and the non-indirect form 15.
bool canonical(int pb)
{
    // With bit 7 clear the postbyte holds a 5-bit offset and a register, and all 128 combinations
    // are distinct.
    if (!(pb & 0x80))
        return true;
    // The low four bits are the form, bit 4 marks indirection and bits 5 and 6 ($60) select the
    // register.
    int form = pb & 0x0F;
    bool indirect = pb & 0x10;
    if (form == 7 || form == 10 || form == 14)
        return false;
    if (indirect && (form == 0 || form == 2))
        return false;
    // These forms use no index register, so $8C, $AC, $CC and $EC mean the same and the assembler
    // writes only $8C. For form 15 just $9F remains.
    if (form == 12 || form == 13 || form == 15)
        return (pb & 0x60) == 0 && (form != 15 || indirect);
    return true;
}

// Tries each canonical postbyte behind one opcode, letting the disassembler say how many offset
// bytes belong to it.
TEST(AsmRoundTrip, EveryIndexedPostbyte)
{
    int tested = 0;
    for (int pb = 0; pb < 256; pb++) {
        if (!canonical(pb))
            continue;
        Bytes bytes = {0xA6, static_cast<uint8_t>(pb)};             // LDA
        char line[80];
        // The offset bytes are chosen to need their width: $80 is -128, too far for 5 bits, and
        // $8001 is too far for 8. Smaller values could come back in a shorter form and fail the
        // comparison.
        Bytes probe = {0xA6, static_cast<uint8_t>(pb), 0x80, 0x01, 0, 0};
        int len = cpu6809_disassemble(line, probe.data(), 0, 0);
        // Only the bytes that belong to the instruction are kept: postbyte $88 takes $80, $89
        // takes $80 $01 and $84 takes none.
        for (int k = 2; k < len; k++)
            bytes.push_back(probe[k]);
        SCOPED_TRACE(pb);
        round_trip(bytes);
        tested++;
    }
    // 128 five-bit offsets; for each of 4 registers 10 direct and 8 indirect forms; forms 12 and
    // 13, direct and indirect; and $9F. That makes 205.
    EXPECT_EQ(tested, 32 * 4 + 4 * (10 + 8) + 4 + 1);
}

// One source text, of one or more lines, and the bytes it must give. The number of bytes also sets
// the image size, so a case must list each byte of its range, including $FF where nothing is
// written, as after RMB.
struct EncodingCase {
    const char *src;
    Bytes bytes;
};

// Assembled at ORG $1000.
const EncodingCase ENCODINGS[] = {
    {"\tLDA\t,X", {0xA6, 0x84}},
    {"\tLDA\t0,X", {0xA6, 0x84}},
    {"\tLDA\t1,Y", {0xA6, 0x21}},
    {"\tLDA\t-16,U", {0xA6, 0x50}},
    {"\tLDA\t15,S", {0xA6, 0x6F}},
    {"\tLDA\t16,X", {0xA6, 0x88, 0x10}},
    {"\tLDA\t-17,X", {0xA6, 0x88, 0xEF}},
    {"\tLDA\t127,X", {0xA6, 0x88, 0x7F}},
    {"\tLDA\t-128,X", {0xA6, 0x88, 0x80}},
    {"\tLDA\t128,X", {0xA6, 0x89, 0x00, 0x80}},
    {"\tLDA\t-129,X", {0xA6, 0x89, 0xFF, 0x7F}},
    {"\tLDA\t$E000,X", {0xA6, 0x89, 0xE0, 0x00}},
    {"\tLDA\t<1,X", {0xA6, 0x88, 0x01}},
    {"\tLDA\t>1,X", {0xA6, 0x89, 0x00, 0x01}},
    {"\tLDA\t<<0,X", {0xA6, 0x00}},
    {"\tLDA\t<<-16,Y", {0xA6, 0x30}},
    {"\tLDA\t[,X]", {0xA6, 0x94}},
    {"\tLDA\t[0,X]", {0xA6, 0x94}},
    {"\tLDA\t[5,X]", {0xA6, 0x98, 0x05}},
    {"\tLDA\t[300,Y]", {0xA6, 0xB9, 0x01, 0x2C}},
    {"\tLDA\t,X+", {0xA6, 0x80}},
    {"\tLDA\t,Y++", {0xA6, 0xA1}},
    {"\tLDA\t,-U", {0xA6, 0xC2}},
    {"\tLDA\t,--S", {0xA6, 0xE3}},
    {"\tLDA\t[,X++]", {0xA6, 0x91}},
    {"\tLDA\t[,--X]", {0xA6, 0x93}},
    {"\tLDA\tA,X", {0xA6, 0x86}},
    {"\tlda\tb,y", {0xA6, 0xA5}},
    {"\tLDA\tD,U", {0xA6, 0xCB}},
    {"\tLDA\t[D,S]", {0xA6, 0xFB}},
    {"\tLDA\t[$1234]", {0xA6, 0x9F, 0x12, 0x34}},
    {"\tLEAX\t*,PCR", {0x30, 0x8C, 0xFD}},
    {"\tLEAX\t*+3+127,PCR", {0x30, 0x8C, 0x7F}},
    {"\tLEAX\t*+3-128,PCR", {0x30, 0x8C, 0x80}},
    {"\tLEAX\t*+3+128,PCR", {0x30, 0x8D, 0x00, 0x7F}},
    {"\tLEAX\t[*,PCR]", {0x30, 0x9C, 0xFD}},
    {"\tLEAX\t5,PC", {0x30, 0x8C, 0x05}},
    {"\tLEAX\t>5,PC", {0x30, 0x8D, 0x00, 0x05}},
    {"\tLEAX\tfwd,PCR\nfwd\tNOP", {0x30, 0x8D, 0x00, 0x00, 0x12}},
    {"\tLDA\t$10", {0x96, 0x10}},
    {"\tLDA\t$1010", {0xB6, 0x10, 0x10}},
    {"\tLDA\t<$10", {0x96, 0x10}},
    {"\tLDA\t>$10", {0xB6, 0x00, 0x10}},
    {"\tSETDP\t$10\n\tLDA\t$1020", {0x96, 0x20}},
    {"\tSETDP\t$10\n\tLDA\t$20", {0xB6, 0x00, 0x20}},
    {"\tSETDP\t$10\n\tLDA\tfwd\nfwd\tFCB\t1", {0xB6, 0x10, 0x03, 0x01}},
    {"back\tFCB\t1\n\tSETDP\t$10\n\tLDA\tback", {0x01, 0x96, 0x00}},
    {"\tLDA\tfwd,X\nfwd\tEQU\t1", {0xA6, 0x89, 0x00, 0x01}},
    {"one\tEQU\t1\n\tLDA\tone,X", {0xA6, 0x01}},
    {"\tFDB\ttwo\ntwo\tEQU\tone+1\none\tEQU\t1", {0x00, 0x02}},
    {"here\tEQU\t*\n\tFDB\there,*", {0x10, 0x00, 0x10, 0x00}},
    {"\tJSR\t[$FFFE]", {0xAD, 0x9F, 0xFF, 0xFE}},
    {"\tJMP\t,X", {0x6E, 0x84}},
    {"\tCLR\t$20", {0x0F, 0x20}},
    {"\tLDA\t#-1", {0x86, 0xFF}},
    {"\tLDD\t#$1234", {0xCC, 0x12, 0x34}},
    {"\tLDA\t#'A", {0x86, 0x41}},
    {"\tLDA\t#'A'", {0x86, 0x41}},
    {"\tLDA\t#' ", {0x86, 0x20}},
    {"\tLDA\t#%1010+1", {0x86, 0x0B}},
    {"\tLDA\t#0x10*2-1", {0x86, 0x1F}},
    {"\tLDA\t#(1+2)*3", {0x86, 0x09}},
    {"\tLDA\t#1+2*3", {0x86, 0x07}},
    {"\tLDA\t#1<<4|3", {0x86, 0x13}},
    {"\tLDA\t#$F0&$3C^1", {0x86, 0x31}},
    {"\tLDA\t#-(-5)", {0x86, 0x05}},
    {"\tLDA\t#100/7", {0x86, 14}},
    {"\tLDA\t#$1234>>8", {0x86, 0x12}},
    {"\tLDA\t#~$0F&$FF", {0x86, 0xF0}},
    {"\tLDX\t#*", {0x8E, 0x10, 0x00}},
    {"\tLDX\t#*+2*2", {0x8E, 0x10, 0x04}},
    {"\tLDX\t#-1", {0x8E, 0xFF, 0xFF}},
    {"\tBRA\t*", {0x20, 0xFE}},
    {"\tBRA\t*+129", {0x20, 0x7F}},
    {"\tBRA\t*-126", {0x20, 0x80}},
    {"\tLBRA\t*", {0x16, 0xFF, 0xFD}},
    {"\tLBEQ\t*", {0x10, 0x27, 0xFF, 0xFC}},
    {"\tLBSR\t$0000", {0x17, 0xEF, 0xFD}},
    {"\tBHS\t*+2", {0x24, 0x00}},
    {"\tBCS\t*+2", {0x25, 0x00}},
    {"\tLBHS\t*+4", {0x10, 0x24, 0x00, 0x00}},
    {"\tLBCS\t*+4", {0x10, 0x25, 0x00, 0x00}},
    {"\tLSLA", {0x48}},
    {"\tASLB", {0x58}},
    {"\tLSL\t,X", {0x68, 0x84}},
    {"\tANDCC\t#$AF", {0x1C, 0xAF}},
    {"\tORCC\t#$50", {0x1A, 0x50}},
    {"\tCWAI\t#$EF", {0x3C, 0xEF}},
    {"\tTFR\tX,Y", {0x1F, 0x12}},
    {"\tEXG\ta,b", {0x1E, 0x89}},
    {"\tTFR\tA,CC", {0x1F, 0x8A}},
    {"\tTFR\tX,A", {0x1F, 0x18}},
    {"\tTFR\tD,PC", {0x1F, 0x05}},
    {"\tTFR\tCCR,DPR", {0x1F, 0xAB}},
    {"\tPSHS\tCCR,DPR", {0x34, 0x09}},
    {"\tPSHS\tPC,U,Y,X,DP,B,A,CC", {0x34, 0xFF}},
    {"\tPULS\tcc,a,b,dp,x,y,u,pc", {0x35, 0xFF}},
    {"\tPSHU\tS", {0x36, 0x40}},
    {"\tPULU\tD,X", {0x37, 0x16}},
    {"\tPSHS\t#$81", {0x34, 0x81}},
    {"\tSWI2", {0x10, 0x3F}},
    {"\tSWI3", {0x11, 0x3F}},
    {"\tCMPU\t#$1234", {0x11, 0x83, 0x12, 0x34}},
    {"\tLDY\t[,U]", {0x10, 0xAE, 0xD4}},
    {"\tSTS\t$80", {0x10, 0xDF, 0x80}},
    {"\tFCB\t1,$FF,-1,'Z", {0x01, 0xFF, 0xFF, 0x5A}},
    {"\tFDB\t$1234,-2", {0x12, 0x34, 0xFF, 0xFE}},
    {"\tFCC\t/Hi there/", {'H', 'i', ' ', 't', 'h', 'e', 'r', 'e'}},
    {"\tFCC\t\"a;b\"\tcomment", {'a', ';', 'b'}},
    {"\tFILL\t$E5,3", {0xE5, 0xE5, 0xE5}},
    {"\tNAM\tdemo\n\tOPT\tl\n\tZMB\t2\n\tBSZ\t1", {0x00, 0x00, 0x00}},
    {"\tRMB\t2\n\tFCB\t7", {0xFF, 0xFF, 0x07}},
    {"\tNOP\tthis is a comment", {0x12}},
    {"\tLDA\t#1 a comment * with a star", {0x86, 0x01}},
    {"\tLDA\t#1;comment", {0x86, 0x01}},
    {"* comment line\n; another\n\t* indented\n\nlabel:\tNOP", {0x12}},
    {"label:\n\tBRA\tlabel", {0x20, 0xFE}},
    {"  inner: NOP", {0x12}},
    {"\tNOP\n\tEND\n\tNOP", {0x12}},
    {"\tFCB\t@17,0x1F\nthere\tORG\t$1004\n\tFDB\tthere", {0x0F, 0x1F, 0xFF, 0xFF, 0x10, 0x04}},
};

// Checks the choice of the form as well as the bytes. A symbol defined earlier gets the shortest
// fit, so "one,X" with one = 1 is $A6 $01, but a forward reference takes the 16-bit form, $A6 $89
// $00 $01, even if its value turns out small. Branch offsets count from the next instruction: "BRA
// *" is $20 $FE, or -2.
TEST(AsmEncoding, StandardChoices)
{
    for (const EncodingCase &c : ENCODINGS) {
        SCOPED_TRACE(c.src);
        asm6809_result r = assemble_at(c.src, 0x1000, static_cast<int>(c.bytes.size()));
        // A case that does not assemble ends the whole test, while wrong bytes are reported and
        // the table goes on.
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.image, c.bytes);
    }
}

// A source that must be refused, with the place and a part of the message expected.
struct ErrorCase {
    const char *src;    // assembled at ORG $1000 into $1000-$FFFF
    int line;           // of the source as written (the ORG is line 1)
    const char *message;
};

const ErrorCase ERRORS[] = {
    {"\tLDA\tnowhere", 2, "undefined symbol 'nowhere'"},
    {"\tBRA\tfar\n\tRMB\t128\nfar\tNOP", 2, "branch out of range"},
    {"\tBRA\t*-127", 2, "branch out of range"},
    {"\tSTA\t#1", 2, "addressing mode not allowed for STA"},
    {"\tLEAX\t$1234", 2, "addressing mode not allowed for LEAX"},
    {"\tJSR\t#1", 2, "addressing mode not allowed for JSR"},
    {"\tANDCC\t$FE", 2, "addressing mode not allowed for ANDCC"},
    {"\tTFR\tX,Q", 2, "bad register 'Q'"},
    {"\tEXG\tX", 2, "register pair expected"},
    {"\tPSHS\tX,S", 2, "bad register 'S'"},
    {"\tPULU\tU", 2, "bad register 'U'"},
    {"\tPSHS\tX,X", 2, "listed twice"},
    {"\tLDA\t,Q", 2, "bad index register"},
    {"\tLDA\t1,X+", 2, "no offset allowed"},
    {"\tLDA\t[,X+]", 2, "does not exist"},
    {"\tLDA\t[,-Y]", 2, "does not exist"},
    {"\tLDA\t[1,X", 2, "missing ']'"},
    {"a\tNOP\na\tNOP", 3, "duplicate label 'a'"},
    {"a\tEQU\t1\na\tNOP", 3, "duplicate label 'a'"},
    {"\tLDA\t#256", 2, "out of range"},
    {"\tLDB\t#-129", 2, "out of range"},
    {"\tLDX\t#$10000", 2, "out of range"},
    {"\tFCB\t300", 2, "out of range"},
    {"\tFDB\t70000", 2, "out of range"},
    {"\tLDA\t<$1234", 2, "not in the direct page"},
    {"\tLDA\t<200,X", 2, "out of range for 8 bits"},
    {"\tLEAX\t<*+200,PCR", 2, "out of range for 8 bits"},
    {"\tLDA\t<<16,X", 2, "out of range for 5 bits"},
    {"\tLDA\t[<<1,X]", 2, "no 5-bit indirect"},
    {"\tLEAX\t<<1,PCR", 2, "no 5-bit PC-relative"},
    {"\tLDA\t<<$10", 2, "indexed offsets only"},
    {"\tINCLUDE\tmissing.asm", 2, "cannot open \"missing.asm\""},
    {"\tINCLUDE", 2, "needs a file name"},
    {"\tINCLUDE\t/dev/zero", 2, "cannot open \"/dev/zero\""},
    {"\tINCLUDE\t\"/\"", 2, "cannot open \"/\""},
    {"\tORG\t$0FFF\n\tNOP", 3, "outside the image"},
    {"\tNOP\n\tORG\t$1000\n\tNOP", 4, "written twice"},
    {"\tORG\t$FFFF\n\tFDB\t1", 3, "passes $FFFF"},
    {"\tFOO", 2, "unknown instruction 'FOO'"},
    {"\tORG\tfwd\nfwd\tNOP", 2, "needs a value defined before"},
    {"\tRMB\t-1", 2, "negative count"},
    {"\tRMB\t$7FFFFFFF*$FFFFFFFF", 2, "passes $FFFF"},
    {"\tFILL\t0,$7FFFFFFF*$FFFFFFFF", 2, "count out of range"},
    {"\tZMB\t-1", 2, "count out of range"},
    {"\tLDA\t#1/0", 2, "division by zero"},
    {"\tLDA\t#$1G", 2, "bad digit 'G'"},
    {"\tLDA\t#12abc", 2, "bad digit"},
    {"\tLDA", 2, "missing operand"},
    {"\tBNE", 2, "missing branch target"},
    {"\tFCC\t/abc", 2, "unterminated string"},
    {"\tLDA\t#(1+2", 2, "missing ')'"},
    {"\tLDA\t#1)", 2, "bad expression"},
    {"\tFDB\t1<<64", 2, "shift count"},
    {"x\tEQU\ty\ny\tEQU\tx\n\tFDB\tx", 4, "circular definition"},
    {"1abc\tNOP", 2, "bad label"},
    {"\tEQU\t1", 2, "EQU needs a label"},
    {"\tFILL\t1", 2, "FILL needs value,count"},
    {"\tSETDP\t256", 2, "out of range"},
    {"\tFCB\t$123456789", 2, "number too large"},
};

// Hostile nesting: deep parentheses, long unary chains, long EQU chains.
TEST(AsmErrors, DeepNestingIsAnErrorNotACrash)
{
    // Each symbol is defined by the one after it, so the value of s0 is known only after following
    // 5000 links to s5000.
    std::string chain;
    for (int i = 0; i < 5000; i++)
        chain += 's' + std::to_string(i) + "\tEQU\ts" + std::to_string(i + 1) + '\n';
    // All three are well formed and have the value 1, so depth is the only reason to refuse them.
    const std::string sources[] = {
        "\tFCB\t" + std::string(100000, '(') + "1" + std::string(100000, ')'),
        "\tFCB\t" + std::string(100000, '-') + "1",
        "\tFDB\ts0\n" + chain + "s5000\tEQU\t1",
    };
    for (const std::string &src : sources) {
        asm6809_result r = asm6809_assemble_text(src + "\n", "deep.asm", asm6809_options{});
        ASSERT_FALSE(r.ok);
        // The message is cut to 200 characters to keep a failure readable with sources of this
        // size.
        EXPECT_NE(r.error.find("nested too deeply"), std::string::npos) << r.error.substr(0, 200);
    }
}

// Each case must fail with the right file, line and message, and must leave no partial output in
// the result.
TEST(AsmErrors, TableOfCases)
{
    for (const ErrorCase &c : ERRORS) {
        SCOPED_TRACE(c.src);
        asm6809_options opt;
        opt.from = 0x1000;
        // The listing is requested so that the check for an empty one below means something;
        // without the request it would prove nothing.
        opt.listing = true;
        asm6809_result r = asm6809_assemble_text(std::string("\tORG\t$1000\n") + c.src + "\n", "t.asm", opt);
        ASSERT_FALSE(r.ok);
        // The prefix has to open the error text, as in "t.asm:2: error: ", so the error expected
        // must also be the first one reported.
        std::string prefix = "t.asm:" + std::to_string(c.line) + ": error: ";
        EXPECT_EQ(r.error.rfind(prefix, 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        EXPECT_TRUE(r.image.empty());
        EXPECT_TRUE(r.listing.empty());
    }
}

// A program and its listing, assembled by hand.
const char PROGRAM[] =
    "        ORG   $E800\n"
    "port    EQU   $E7C1\n"
    "start   LDS   #$6000      stack\n"
    "        LDX   #msg\n"
    "loop    LDA   ,X+\n"
    "        BEQ   done\n"
    "        JSR   put\n"
    "        BRA   loop\n"
    "done    BRA   done\n"
    "put     STA   <$40\n"
    "        RTS\n"
    "msg     FCC   /OK/\n"
    "        FCB   0\n"
    "        ORG   $FFFE\n"
    "        FDB   start\n";

// Each line is the address, the bytes in hex and the source line unchanged; EQU shows its value
// after "=" instead of an address. The offsets can be checked by hand: BEQ at $E809 counts from
// $E80B, and $E810 is 5 further; BRA at $E80E goes from $E810 back to $E807, which is -9 or $F7.
const char LISTING[] =
    "E800                          ORG   $E800\n"
    "=E7C1                 port    EQU   $E7C1\n"
    "E800  10 CE 60 00     start   LDS   #$6000      stack\n"
    "E804  8E E8 15                LDX   #msg\n"
    "E807  A6 80           loop    LDA   ,X+\n"
    "E809  27 05                   BEQ   done\n"
    "E80B  BD E8 12                JSR   put\n"
    "E80E  20 F7                   BRA   loop\n"
    "E810  20 FE           done    BRA   done\n"
    "E812  97 40           put     STA   <$40\n"
    "E814  39                      RTS\n"
    "E815  4F 4B           msg     FCC   /OK/\n"
    "E817  00                      FCB   0\n"
    "FFFE                          ORG   $FFFE\n"
    "FFFE  E8 00                   FDB   start\n";

// Assembles a whole program with labels used before their definition and a second ORG, and
// compares the complete image and listing.
TEST(AsmProgram, ImageMatchesTheHandAssembledListing)
{
    asm6809_options opt;
    opt.from = 0xE800;
    opt.to = 0xFFFF;
    opt.fill = 0xFF;
    opt.listing = true;
    asm6809_result r = asm6809_assemble_text(PROGRAM, "prog.asm", opt);
    ASSERT_TRUE(r.ok) << r.error;
    // $E800 to $FFFF is $1800 bytes, and those the program does not write must hold the fill
    // value.
    Bytes expected(0x1800, 0xFF);
    const Bytes code = {0x10, 0xCE, 0x60, 0x00, 0x8E, 0xE8, 0x15, 0xA6, 0x80, 0x27, 0x05, 0xBD,
                        0xE8, 0x12, 0x20, 0xF7, 0x20, 0xFE, 0x97, 0x40, 0x39, 0x4F, 0x4B, 0x00};
    std::copy(code.begin(), code.end(), expected.begin());
    // $FFFE is $17FE bytes into the image. The address of start is stored high byte first, as the
    // 6809 reads its reset vector.
    expected[0x17FE] = 0xE8;
    expected[0x17FF] = 0x00;
    EXPECT_EQ(r.image, expected);
    // The text is compared as a whole, so a change in the column widths of the listing fails here
    // too.
    EXPECT_EQ(r.listing, LISTING);
}

// --- files and the command line ---------------------------------------------

struct TempDir {
    // The root of a private directory that lives as long as the object.
    std::filesystem::path path;
    TempDir()
    {
        // The name must be a writable array, since mkdtemp replaces the X characters in place;
        // path copies the result before the array goes away.
        char tmpl[] = "/tmp/asm_test_XXXXXX";
        path = mkdtemp(tmpl);
    }
    // The destructor also runs when an ASSERT leaves the test early, so no files stay behind.
    ~TempDir() { std::filesystem::remove_all(path); }
    void write(const std::string &name, const std::string &text) const
    {
        // Names such as "sub/one.asm" need their folder first; one that already exists is no
        // error.
        std::filesystem::create_directories((path / name).parent_path());
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the assembler reads it. Writing an existing name again replaces its contents.
        std::ofstream(path / name, std::ios::binary) << text;
    }
};

// Assembles a chain of three files, then breaks parts of it to see how errors in included files
// are reported.
TEST(AsmFiles, IncludeIsRelativeToTheIncludingFile)
{
    TempDir dir;
    dir.write("main.asm", "\tORG\t$2000\n\tINCLUDE\t\"sub/one.asm\"\n\tFCB\t3\n");
    // two.asm exists only in sub, so this name resolves only when taken relative to one.asm and
    // not to main.asm.
    dir.write("sub/one.asm", "\tFCB\t1\n\tINCLUDE two.asm\n");
    dir.write("sub/two.asm", "\tFCB\tvalue\nvalue\tEQU\t2\n");
    asm6809_options opt;
    opt.from = 0x2000;
    opt.to = 0x2002;
    asm6809_result r = asm6809_assemble_file((dir.path / "main.asm").string(), opt);
    ASSERT_TRUE(r.ok) << r.error;
    // The 3 comes from the line after the INCLUDE, which shows that main.asm is resumed where it
    // was left.
    EXPECT_EQ(r.image, (Bytes{1, 2, 3}));
    EXPECT_EQ(r.files.size(), 3u);   // for the dependency file

    dir.write("sub/two.asm", "\tFCB\t1\n\tLDA\t#\n");
    r = asm6809_assemble_file((dir.path / "main.asm").string(), opt);
    ASSERT_FALSE(r.ok);
    // The error must carry the path and line of the innermost file, not those of the INCLUDE that
    // led to it.
    EXPECT_EQ(r.error.rfind((dir.path / "sub/two.asm").string() + ":2: error: missing expression", 0), 0u)
        << r.error;

    // One byte more than 16 MiB, all of them empty lines, so the size is the only thing to object
    // to.
    dir.write("big.asm", std::string((16 << 20) + 1, '\n'));
    r = asm6809_assemble_file((dir.path / "big.asm").string(), opt);
    EXPECT_NE(r.error.find("too large"), std::string::npos) << r.error;

    // A file that includes itself must end in the nesting error instead of recursing without end.
    dir.write("loop.asm", "\tINCLUDE\tloop.asm\n");
    r = asm6809_assemble_file((dir.path / "loop.asm").string(), opt);
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.error.find("nested too deeply"), std::string::npos) << r.error;
}

// std::system returns a wait status, from which the macro takes the exit code that the tests
// compare.
int run(const std::string &cmd) { return WEXITSTATUS(std::system(cmd.c_str())); }

std::string slurp(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    // The bytes are read unchanged, zeros included. A file that cannot be opened reads as empty,
    // so absence has to be tested with exists.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the assembler as a separate process and checks its exit code, its files and its error
// output.
TEST(AsmCommandLine, WritesImageAndListingOnlyOnSuccess)
{
    TempDir dir;
    const std::string exe = ASM6809_PATH;
    const std::string d = dir.path.string();
    dir.write("ok.asm", "\tORG\t$E800\n\tFCB\t1,2\n");
    ASSERT_EQ(run(exe + " " + d + "/ok.asm -o " + d + "/ok.rom --from 0xE800 --to 0xE803 --fill 0 --list " +
                  d + "/ok.lst"), 0);
    // The length is given because the zero bytes would otherwise end the literal. --to is
    // inclusive, so $E800-$E803 makes four bytes, the last two from --fill 0.
    EXPECT_EQ(slurp(dir.path / "ok.rom"), std::string("\x01\x02\x00\x00", 4));
    EXPECT_NE(slurp(dir.path / "ok.lst").find("E800  01 02"), std::string::npos);

    // The FCB before the bad line is valid, so the test shows that nothing is written even when
    // part of the program could be assembled.
    dir.write("bad.asm", "\tORG\t$E800\n\tFCB\t1\n\tLDA\t#nothing\n");
    EXPECT_EQ(run(exe + " " + d + "/bad.asm -o " + d + "/bad.rom --from 0xE800 --to 0xFFFF --list " + d +
                  "/bad.lst 2>" + d + "/err.txt"), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "bad.rom"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "bad.lst"));
    // The comparison is exact: one message and nothing else on standard error. The line is 3
    // because no ORG is put in front of a file.
    EXPECT_EQ(slurp(dir.path / "err.txt"), d + "/bad.asm:3: error: undefined symbol 'nothing'\n");

    const char *bad_args[] = {
        "",                                                     // nothing
        " ok.asm -o x.rom --from 0xE800",                      // no --to
        " ok.asm -o x.rom --from 0xF000 --to 0xE000",          // reversed
        " ok.asm -o x.rom --from 0x10000 --to 0x10001",        // beyond 64 KB
        " ok.asm -o x.rom --from 0 --to 1 --fill 256",
        " ok.asm -o x.rom --from zero --to 1",
        " ok.asm -o x.rom --from 0 --to 1 --bogus",
        " missing.asm -o x.rom --from 0 --to 1",
    };
    for (const char *args : bad_args) {
        SCOPED_TRACE(args);
        // The relative names in the arguments refer to the temporary directory, hence the cd. It
        // comes before the program is started, so ASM6809_PATH has to be an absolute path.
        EXPECT_EQ(run("cd " + d + " && " + exe + args + " 2>/dev/null"), 1);
        // An x.rom written by one case stays there, so the cases after it would be reported as
        // well; the first failure is the one to look at.
        EXPECT_FALSE(std::filesystem::exists(dir.path / "x.rom"));
    }
}

}  // namespace
