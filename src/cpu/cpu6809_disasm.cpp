// MC6809 disassembler: one instruction per line, decoded with the same length
// and mode tables that drive the core, so a listing and the execution agree
// on where every instruction ends.
#include "cpu6809.h"
#include "cpu6809_tables.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// EXG/TFR register codes; index registers use code (postbyte bits 6-5) + 1.
constexpr const char *register_names[16] = {"D", "X",  "Y",  "U", "S", "PC", "?", "?",
                                            "A", "B", "CC", "DP", "?", "?",  "?", "?"};

// Register codes for postbyte bits 7 down to 0 of the stacking instructions.
constexpr int stack_s_codes[8] = {5, 3, 2, 1, 11, 9, 8, 10};
// Differs from the S table only at bit 6: PSHU and PULU move S there, because a stack pointer is
// never stacked on its own stack.
constexpr int stack_u_codes[8] = {5, 4, 2, 1, 11, 9, 8, 10};

// Matches the 64 characters that the caller's buffer must hold, terminator included.
constexpr int LINE_SIZE = 64;

// Formats one piece and adds it to text; a single piece is cut at 63 characters, while text itself
// can grow freely.
template <typename... Args> void append(std::string &text, const char *format, Args... args)
{
    char part[LINE_SIZE];
    std::snprintf(part, sizeof part, format, args...);
    text += part;
}

// "-" and the magnitude of a signed offset, then ",register".
void append_offset(std::string &text, int offset, const char *digits, const char *reg)
{
    // The sign is written apart because a hex conversion would show a negative int as its two's
    // complement: -5 with "%02x" gives "-05".
    if (offset < 0) text += '-';
    append(text, digits, std::abs(offset));
    text += ',';
    text += reg;
}

std::string register_list(int post, bool on_u, bool pull)
{
    const int *codes = on_u ? stack_u_codes : stack_s_codes;
    std::string list;
    for (int i = 0; i < 8; ++i) {
        // Pushes list from bit 7 down, the order in which the processor stores them. Postbyte 0x06
        // thus reads "B,A" for a push and "A,B" for a pull.
        const int bit = pull ? i : 7 - i;   // pulls list in pull order, bit 0 first
        if (!(post & 1 << bit)) continue;
        if (!list.empty()) list += ',';
        list += register_names[codes[7 - bit]];
    }
    return list;
}

// Indexed operand text; adds the offset bytes to length.
std::string indexed_text(const uint8_t *operand, int &length)
{
    const int post = operand[0];
    const char *reg = register_names[((post >> 5) & 3) + 1];
    std::string text;
    if (!(post & 0x80)) {
        // Bit 4 is the sign of a 5-bit offset, shown in hex: postbyte 0x1F gives "-1,X" and 0x10
        // gives "-10,X", which is minus sixteen.
        if (post & 0x10) append(text, "-%x,%s", 16 - (post & 0x0F), reg);
        else append(text, "%x,%s", post & 0x0F, reg);
        // Must return before the bracket test at the end, since bit 4 means indirection only when
        // bit 7 is set.
        return text;
    }
    // Offset bytes are read only by the forms that have them.
    auto byte = [operand] { return static_cast<int>(static_cast<int8_t>(operand[1])); };
    auto word = [operand] { return static_cast<int>(static_cast<int16_t>(operand[1] << 8 | operand[2])); };
    switch (post & 0x0F) {
    case 0x0: append(text, ",%s+", reg); break;
    case 0x1: append(text, ",%s++", reg); break;
    case 0x2: append(text, ",-%s", reg); break;
    case 0x3: append(text, ",--%s", reg); break;
    case 0x4: append(text, ",%s", reg); break;
    case 0x5: append(text, "B,%s", reg); break;
    case 0x6: append(text, "A,%s", reg); break;
    case 0xB: append(text, "D,%s", reg); break;
    case 0x8: append_offset(text, byte(), "%02x", reg); length += 1; break;
    case 0x9: append_offset(text, word(), "%04x", reg); length += 2; break;
    // The PC-relative forms show the raw offset, not the resulting address as branches do.
    case 0xC: append_offset(text, byte(), "%02x", "PC"); length += 1; break;
    case 0xD: append_offset(text, word(), "%04x", "PC"); length += 2; break;
    case 0xF: append(text, "%04X", operand[1] << 8 | operand[2]); length += 2; break;
    default: break;   // undefined forms
    }
    if (post & 0x10) text = "[" + text + "]";
    return text;
}

} // namespace

// Returns the instruction's full size, prefix and indexed offset bytes included, so a caller adds
// it to address to reach the next line.
int cpu6809_disassemble(char *out, const uint8_t *bytes, int address, int format)
{
    int index = bytes[0];
    const uint8_t *operand = bytes + 1;
    if (index == 0x10 || index == 0x11) {
        // Prefix 0x10 selects entries from 256 and 0x11 those from 512: bytes 10 8E give index
        // 0x18E.
        index = (index - 0x0F) * 256 + bytes[1];
        operand = bytes + 2;
    }
    int length = cpu6809_length_table[index];
    const char *mnemonic = cpu6809_mnemonic_table[index];

    std::string text(mnemonic, 4);
    text += ' ';
    switch (cpu6809_mode_table[index]) {
    case CPU6809_DIRECT:
        append(text, ".%02X", operand[0]);
        break;
    case CPU6809_INHERENT:
        // EXG and TFR are the inherent instructions with a postbyte: source register in the high
        // nibble, destination in the low one.
        if (index == 0x1E || index == 0x1F)
            append(text, "%s,%s", register_names[operand[0] >> 4], register_names[operand[0] & 0x0F]);
        break;
    case CPU6809_RELATIVE: {
        // The table length tells short branches from long ones. The offset counts from the next
        // instruction and wraps at 64 KB: 20 FE at 0x1000 gives 0x1000 + 2 - 2, a branch to
        // itself.
        const int offset = length == 2 ? static_cast<int8_t>(operand[0])
                                       : static_cast<int16_t>(operand[0] << 8 | operand[1]);
        append(text, ">%04X", (address + length + offset) & 0xFFFF);
        break;
    }
    case CPU6809_IMMEDIATE:
        // PSHS, PULS, PSHU and PULU in that order: 0x36 and up use the U stack, odd opcodes pull.
        if (index >= 0x34 && index <= 0x37)
            text += register_list(operand[0], index >= 0x36, index & 1);
        else if (length == 2)
            append(text, "#%02X", operand[0]);
        else
            append(text, "#%04X", operand[0] << 8 | operand[1]);
        break;
    case CPU6809_INDEXED:
        // Raises length by any offset bytes, so this must run before the byte dump and the return
        // below.
        text += indexed_text(operand, length);
        break;
    case CPU6809_EXTENDED:
        append(text, ">%04X", operand[0] << 8 | operand[1]);
        break;
    default:
        break;
    }

    std::string line;
    append(line, "%04X  ", address & 0xFFFF);
    if (format == 2) {
        // Five columns fit the longest instruction: prefix, opcode, postbyte and two offset bytes.
        // Shorter ones are padded so that the mnemonics line up.
        for (int i = 0; i < length && i < 5; ++i) append(line, "%02X ", bytes[i]);
        for (int i = length; i < 5; ++i) line += "   ";
        line += ' ';
    }
    line += text;
    std::snprintf(out, LINE_SIZE, "%s", line.c_str());
    return length;
}
