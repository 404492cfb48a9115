// MC6809 disassembler: one instruction per line, decoded with the same length
// and mode tables that drive the core, so a listing and the execution agree
// on where every instruction ends. Undocumented opcodes are named with a
// leading "*" ("*NEG", "*XDEC", "*RESET"), as is an instruction with extra
// prefixes.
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

// The offset bytes that follow an indexed postbyte.
int indexed_offset_bytes(int post)
{
    if (!(post & 0x80)) return 0;
    switch (post & 0x0F) {
    case 0x8: case 0xC: return 1;
    case 0x9: case 0xD: case 0xF: return 2;
    default: return 0;
    }
}

// Indexed operand text (the offset bytes are counted by indexed_offset_bytes).
std::string indexed_text(const uint8_t *operand)
{
    const int post = operand[0];
    const char *reg = register_names[((post >> 5) & 3) + 1];
    std::string text;
    if (!(post & 0x80)) {
        if (post & 0x10) append(text, "-%x,%s", 16 - (post & 0x0F), reg);
        else append(text, "%x,%s", post & 0x0F, reg);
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
    case 0x8: append_offset(text, byte(), "%02x", reg); break;
    case 0x9: append_offset(text, word(), "%04x", reg); break;
    case 0xC: append_offset(text, byte(), "%02x", "PC"); break;
    case 0xD: append_offset(text, word(), "%04x", "PC"); break;
    case 0xF: append(text, "%04X", operand[1] << 8 | operand[2]); break;
    default: break;   // undefined forms
    }
    if (post & 0x10) text = "[" + text + "]";
    return text;
}

bool is_prefix(int byte) { return (byte & 0xFE) == 0x10; }

struct Decoded {
    int index;                // table entry
    int prefixes;             // prefix bytes before the page opcode
    int length;               // the whole instruction, offset bytes included
};

// The first prefix picks the page and further ones are skipped, as the core
// runs them (the entry's length counts the first). An instruction that would
// outgrow 5 bytes that way is listed one prefix at a time, which ends where
// the core ends too.
Decoded decode(const uint8_t *bytes)
{
    int prefixes = 0;
    while (prefixes < 5 && is_prefix(bytes[prefixes])) ++prefixes;
    if (prefixes < 5) {
        const int index = (prefixes ? (bytes[0] - 0x0F) * 256 : 0) + bytes[prefixes];
        int length = cpu6809_length_table[index] + (prefixes > 1 ? prefixes - 1 : 0);
        if (cpu6809_mode_table[index] == CPU6809_INDEXED && prefixes + 1 < 5)
            length += indexed_offset_bytes(bytes[prefixes + 1]);
        if (length <= 5) return {index, prefixes, length};
    }
    return {bytes[0], 0, 1};
}

} // namespace

int cpu6809_disassemble(char *out, const uint8_t *bytes, int address, int format)
{
    const Decoded d = decode(bytes);
    const int index = d.index, length = d.length, opcode = index & 0xFF;
    const uint8_t *operand = bytes + d.prefixes + 1;
    // Operand bytes of the non-indexed modes.
    const int operand_bytes = cpu6809_length_table[index] - (index >= 256 ? 2 : 1);

    // The mnemonic cell, or "*" and the name filled to 4 characters.
    const std::string cell(cpu6809_mnemonic_table[index], 4);
    const char *undocumented = cpu6809_undocumented_mnemonic(index);
    std::string text;
    if (undocumented) append(text, "*%-3s ", undocumented);
    else if (d.prefixes > 1 && cell[0] != '?') append(text, "*%-3s ", cell.substr(0, cell.find(' ')).c_str());
    else text = cell + ' ';
    switch (cpu6809_mode_table[index]) {
    case CPU6809_DIRECT:
        append(text, ".%02X", operand[0]);
        break;
    case CPU6809_INHERENT:
        if (opcode == 0x1E || opcode == 0x1F)
            append(text, "%s,%s", register_names[operand[0] >> 4], register_names[operand[0] & 0x0F]);
        break;
    case CPU6809_RELATIVE: {
        const int offset = operand_bytes == 1 ? static_cast<int8_t>(operand[0])
                                              : static_cast<int16_t>(operand[0] << 8 | operand[1]);
        append(text, ">%04X", (address + length + offset) & 0xFFFF);
        break;
    }
    case CPU6809_IMMEDIATE:
        if (opcode >= 0x34 && opcode <= 0x37)
            text += register_list(operand[0], opcode >= 0x36, opcode & 1);
        else if (operand_bytes == 1)
            append(text, "#%02X", operand[0]);
        else
            append(text, "#%04X", operand[0] << 8 | operand[1]);
        break;
    case CPU6809_INDEXED:
        text += indexed_text(operand);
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
        for (int i = 0; i < length && i < 5; ++i) append(line, "%02X ", bytes[i]);
        for (int i = length; i < 5; ++i) line += "   ";
        line += ' ';
    }
    line += text;
    std::snprintf(out, LINE_SIZE, "%s", line.c_str());
    return length;
}
