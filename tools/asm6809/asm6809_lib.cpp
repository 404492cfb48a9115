// Two-pass MC6809 assembler. Pass 1 sizes every statement and defines the
// labels; pass 2 evaluates every operand and emits the bytes. Each size
// choice made in pass 1 (direct or extended, indexed offset width) is recorded
// and replayed in pass 2, so label addresses cannot move between the passes.
#include "asm6809_lib.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "cpu6809_tables.h"

namespace {

// ---------------------------------------------------------------------------
// Opcode lookup built from the processor's tables.

constexpr int MODE_COUNT = 7;

// One entry gathers the variants of an instruction, so LDA in immediate and LDA in indexed form
// share a Mnemonic and differ just in the slot used. The stored table index doubles as the opcode:
// emit_opcode() derives the prefix byte and the opcode byte from it.
struct Mnemonic {
    int index[MODE_COUNT];   // table index per cpu6809_mode, -1 when absent
};

// Names that the 4-character mnemonic cells cut short.
constexpr std::pair<std::string_view, std::string_view> FULL_NAMES[] = {
    {"ANDC", "ANDCC"},
};

// Other spellings of the same instruction, usable both ways.
constexpr std::pair<std::string_view, std::string_view> ALIASES[] = {
    {"LSL", "ASL"},   {"LSLA", "ASLA"}, {"LSLB", "ASLB"},
    {"BHS", "BCC"},   {"BCS", "BLO"},
    {"LBHS", "LBCC"}, {"LBCS", "LBLO"},
};

const std::map<std::string, Mnemonic> &mnemonic_map()
{
    // Built on the first lookup and then shared by later Assembler objects, since it depends on
    // nothing but the constant tables.
    static const std::map<std::string, Mnemonic> map = [] {
        std::map<std::string, Mnemonic> m;
        for (int i = 0; i < CPU6809_TABLE_SIZE; i++) {
            // The cell is read as exactly four characters, so the length is passed explicitly and
            // the padding blanks are trimmed afterwards. Without the trim a lookup of "LDA" would
            // miss "LDA ".
            std::string name(cpu6809_mnemonic_table[i], 4);
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            if (name.empty() || name == "??" || name == "--")
                continue;
            for (auto [cut, full] : FULL_NAMES)
                if (name == cut)
                    name = full;
            int mode = cpu6809_mode_table[i];
            if (mode < 0 || mode >= MODE_COUNT)
                continue;
            auto [it, fresh] = m.try_emplace(name);
            // A new entry starts out zeroed, and 0 is a valid table index, so the slots must be
            // set to -1 before they can mean "absent".
            if (fresh)
                for (int &x : it->second.index)
                    x = -1;
            // When several opcodes carry the same name and mode, the lowest table index wins.
            // Changing this would change which encoding is emitted.
            if (it->second.index[mode] < 0)
                it->second.index[mode] = i;
        }
        return m;
    }();
    return map;
}

// Expects an upper-case name and returns null when neither it nor its alias is in the table. The
// pointer refers into the static map, so it stays valid for the whole run.
const Mnemonic *find_mnemonic(const std::string &upper)
{
    const auto &map = mnemonic_map();
    auto it = map.find(upper);
    if (it != map.end())
        return &it->second;
    for (auto [a, b] : ALIASES) {
        // The alias table is searched in both directions because it does not matter which of the
        // two spellings the processor table holds. If it lists BLO, then BCS finds it through the
        // pair, and the reverse works as well.
        std::string_view other = upper == a ? b : upper == b ? a : std::string_view();
        if (!other.empty()) {
            it = map.find(std::string(other));
            if (it != map.end())
                return &it->second;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Small text helpers.

std::string upper(std::string_view s)
{
    // The cast to unsigned char matters: toupper() is undefined for negative values, which plain
    // char can hold for non-ASCII source text.
    std::string r(s);
    for (char &c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

bool is_symbol_start(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

bool is_symbol_char(char c)
{
    return is_symbol_start(c) || std::isdigit(static_cast<unsigned char>(c));
}

// Zero-pads to the given number of digits but never truncates. A negative value prints as its
// 64-bit two's complement, 16 digits, which still fits the buffer with the dollar sign and the
// terminator.
std::string hex(int64_t v, int digits)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "$%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

// Carries the bare reason. process_file() catches it around a statement and puts the path and line
// number in front; run() catches the result and turns it into the error text, so no Failure from
// assembling leaves the class.
struct Failure {
    std::string message;
};

[[noreturn]] void fail(const std::string &message) { throw Failure{message}; }

// ---------------------------------------------------------------------------
// Registers.

struct RegName {
    std::string_view name;
    int code;      // EXG/TFR code
};

// These codes are the four-bit fields of the EXG/TFR postbyte: 16-bit registers are below 8, 8-bit
// registers from 8 up. CCR and DPR are second names for CC and DP.
constexpr RegName PAIR_REGISTERS[] = {
    {"D", 0}, {"X", 1}, {"Y", 2}, {"U", 3}, {"S", 4}, {"PC", 5},
    {"A", 8}, {"B", 9}, {"CC", 10}, {"DP", 11}, {"CCR", 10}, {"DPR", 11},
};

// Returns the register field already shifted to bits 5 and 6 of the indexed postbyte, so callers
// can OR it in directly. -1 means the name is not an index register.
int index_register_bits(std::string_view name)
{
    std::string u = upper(name);
    if (u == "X") return 0x00;
    if (u == "Y") return 0x20;
    if (u == "U") return 0x40;
    if (u == "S") return 0x60;
    return -1;
}

// ---------------------------------------------------------------------------
// The assembler.

struct Value {
    int64_t v = 0;
    bool known = true;
};

// A symbol is in one of three states: not yet defined (pass is 0), known with a value, or lazy,
// meaning an EQU that waits for a later label. The pass number rather than a flag marks the
// definition, so pass 2 can define the same name again without it counting as a duplicate.
struct Symbol {
    int64_t value = 0;
    bool known = false;       // value valid
    int pass = 0;             // last pass that defined it
    bool lazy = false;        // EQU whose expression is evaluated on use
    std::string expr;         // that expression
    int64_t location = 0;     // location counter at the EQU
    bool evaluating = false;  // cycle guard
};

struct ListingLine {
    int address;              // -1: none shown
    bool equ;                 // address is the value of an EQU
    std::vector<uint8_t> bytes;
    std::string text;
};

// Width prefixes: "<<" a 5-bit offset, "<" direct page or 8 bits, ">"
// extended or 16 bits.
enum class Force { none, five, direct, extended };

// Removes the prefix from s, so the caller's view is left holding just the expression. "<<" has to
// be tested first, since "<" would match it too. There is no clash with the shift operator, which
// needs a left operand and so cannot begin an expression.
Force take_force(std::string_view &s)
{
    if (s.substr(0, 2) == "<<") { s.remove_prefix(2); return Force::five; }
    if (s.substr(0, 1) == "<")  { s.remove_prefix(1); return Force::direct; }
    if (s.substr(0, 1) == ">")  { s.remove_prefix(1); return Force::extended; }
    return Force::none;
}

constexpr int MAX_INCLUDE_DEPTH = 16;
constexpr uintmax_t MAX_SOURCE_SIZE = 16 << 20;

class Assembler {
public:
    explicit Assembler(const asm6809_options &options) : opt_(options) {}

    asm6809_result run(const std::string &name, const std::string *text)
    {
        asm6809_result result;
        // Later code relies on this check: with the range inside 0 to $FFFF and not reversed, the
        // image size is at least 1 and the copy loop stays within memory_.
        if (opt_.from < 0 || opt_.to > 0xFFFF || opt_.from > opt_.to) {
            result.error = "asm6809: error: bad image range";
            return result;
        }
        if (opt_.fill < 0 || opt_.fill > 0xFF) {
            result.error = "asm6809: error: fill byte out of range";
            return result;
        }
        // Seeding the cache under the given name makes load() find the text there, so the main
        // source is not looked up on disk. Its INCLUDE files still are.
        if (text)
            sources_[name] = split_lines(*text);
        try {
            // Symbols, recorded choices and loaded sources carry over from pass 1 to pass 2. The
            // location counter, direct page, choice cursor and END flag are reset, because both
            // passes must walk through identical states.
            for (pass_ = 1; pass_ <= 2; pass_++) {
                pc_ = 0;
                dp_ = 0;
                choice_cursor_ = 0;
                ended_ = false;
                if (pass_ == 2)
                    memory_.assign(0x10000, -1);
                process_file(name, 0, "", 0);
            }
        } catch (const Failure &f) {
            result.error = f.message;
            return result;
        }
        // Addresses that no statement wrote, including space reserved by RMB, keep the fill byte.
        // With from $1000, to $1003 and a single byte at $1001, the image is fill, byte, fill,
        // fill.
        result.image.assign(static_cast<size_t>(opt_.to - opt_.from + 1),
                            static_cast<uint8_t>(opt_.fill));
        for (int a = opt_.from; a <= opt_.to; a++)
            if (memory_[a] >= 0)
                result.image[a - opt_.from] = static_cast<uint8_t>(memory_[a]);
        if (opt_.listing)
            result.listing = render_listing();
        result.files = files_;
        result.ok = true;
        return result;
    }

private:
    // Held by reference, so the options must outlive the Assembler. Both entry points keep the
    // object local to the call.
    const asm6809_options &opt_;
    // Keyed by path and read at most once, so both passes see the same text even if the file
    // changes on disk in between. process_file() holds pointers into this map while nested
    // includes add entries; std::map keeps its elements in place, which a vector or hash table
    // with inline storage would not.
    std::map<std::string, std::vector<std::string>> sources_;
    std::vector<std::string> files_;
    std::map<std::string, Symbol> symbols_;
    std::vector<int> choices_;
    size_t choice_cursor_ = 0;
    // Wider than a byte so that -1 can stand apart from all 256 byte values. It is allocated for
    // pass 2 and also detects overlapping output.
    std::vector<int> memory_;          // -1 = not written
    std::vector<ListingLine> listing_;
    int pass_ = 1;
    int64_t pc_ = 0;                   // location counter
    // Unlike pc_, this does not move while a statement emits its bytes. The "*" operand and branch
    // offsets are based on it.
    int64_t start_ = 0;                // address of the current statement
    int dp_ = 0;                       // assumed direct page (SETDP)
    bool ended_ = false;
    std::vector<uint8_t> line_bytes_;

    static std::vector<std::string> split_lines(const std::string &text)
    {
        std::vector<std::string> lines;
        std::string line;
        std::istringstream in(text);
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    // The lines of a source file, or null with the reason in why.
    const std::vector<std::string> *load(const std::string &path, std::string *why)
    {
        *why = "cannot open \"" + path + "\"";
        auto it = sources_.find(path);
        if (it != sources_.end())
            return &it->second;
        std::error_code ec;
        // The error_code overloads report trouble through the return value instead of throwing,
        // which matters because run() catches nothing but Failure.
        if (!std::filesystem::is_regular_file(path, ec))   // not a directory, device or pipe
            return nullptr;
        if (std::filesystem::file_size(path, ec) > MAX_SOURCE_SIZE) {
            *why = "\"" + path + "\" is too large for a source file";
            return nullptr;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return nullptr;
        std::ostringstream s;
        s << in.rdbuf();
        // Checks the input stream, not s: inserting an empty buffer sets the fail bit on s, so
        // testing s would reject an empty file, which is valid and simply has no lines.
        if (in.bad())
            return nullptr;
        return &(sources_[path] = split_lines(s.str()));
    }

    // from_file and from_line name the INCLUDE that led here, so a file that cannot be opened is
    // reported at that line. For the main source from_file is empty and the message carries no
    // position.
    void process_file(const std::string &path, int depth, const std::string &from_file, int from_line)
    {
        std::string msg;
        const std::vector<std::string> *lines = load(path, &msg);
        if (!lines) {
            if (from_file.empty())
                throw Failure{"asm6809: error: " + msg};
            throw Failure{from_file + ":" + std::to_string(from_line) + ": error: " + msg};
        }
        if (pass_ == 1 && std::find(files_.begin(), files_.end(), path) == files_.end())
            files_.push_back(path);
        // ended_ is shared by all nesting levels, so END inside an included file also stops the
        // files that include it.
        for (size_t n = 0; n < lines->size() && !ended_; n++) {
            const std::string &line = (*lines)[n];
            std::string include;
            // The recursive call for an INCLUDE stays outside this try block. Inside it, an error
            // in a nested file would get a second position in front, one from each including file.
            try {
                include = statement(line);
            } catch (const Failure &f) {
                throw Failure{path + ":" + std::to_string(n + 1) + ": error: " + f.message};
            }
            if (!include.empty()) {
                // The main source has depth 0, so at most 16 files are open in a chain. This is
                // also what stops a file that includes itself.
                if (depth + 1 >= MAX_INCLUDE_DEPTH)
                    throw Failure{path + ":" + std::to_string(n + 1) +
                                  ": error: INCLUDE nested too deeply"};
                // A relative path is taken from the directory of the including file, not from the
                // working directory. For example, "../inc/a.asm" included by "src/main.asm"
                // becomes "src/../inc/a.asm" and normalizes to "inc/a.asm". Normalizing lets
                // different spellings share one cache entry and one line in the file list.
                std::filesystem::path p(include);
                if (p.is_relative())
                    p = std::filesystem::path(path).parent_path() / p;
                process_file(p.lexically_normal().string(), depth + 1, path, static_cast<int>(n + 1));
            }
        }
    }

    // --- symbols -----------------------------------------------------------

    void define_label(const std::string &name, int64_t value)
    {
        // A name seen for the first time is created here with pass 0, which can never equal pass_.
        Symbol &s = symbols_[name];
        if (s.pass == pass_)
            fail("duplicate label '" + name + "'");
        // The value from pass 1 has already been used for forward references in pass 2, so a label
        // that lands elsewhere would leave wrong addresses in the output. This catches any
        // statement whose size differs between the passes.
        if (pass_ == 2 && s.known && s.value != value)
            fail("label '" + name + "' moved between passes");
        s.pass = pass_;
        s.value = value;
        s.known = true;
        s.lazy = false;
    }

    void define_equ(const std::string &name, const std::string &expr)
    {
        Symbol &s = symbols_[name];
        if (s.pass == pass_)
            fail("duplicate label '" + name + "'");
        // Evaluated before the symbol is marked as defined. In pass 1, "A EQU A+1" therefore sees
        // A as undefined and becomes lazy; in pass 2 evaluating it leads back to A and ends in the
        // circular definition error.
        Value v = evaluate(expr);
        s.pass = pass_;
        s.lazy = !v.known;
        s.known = v.known;
        s.value = v.v;
        s.expr = expr;
        // Kept so that "*" in the expression means the address of the EQU. "X EQU *+LATER" at
        // $0100 uses $0100 even when X is first evaluated by a statement at $0200.
        s.location = start_;
    }

    // An undefined name is tolerated in pass 1, where it may be a forward reference, and is an
    // error in pass 2. A label further down the source is already known in pass 2, with the
    // address pass 1 gave it.
    Value symbol_value(const std::string &name)
    {
        auto it = symbols_.find(name);
        if (it == symbols_.end() || it->second.pass == 0) {
            if (pass_ == 2)
                fail("undefined symbol '" + name + "'");
            return {0, false};
        }
        Symbol &s = it->second;
        if (s.known)
            return {s.value, true};
        if (!s.lazy || s.evaluating) {
            if (s.evaluating)
                fail("circular definition of '" + name + "'");
            return {0, false};
        }
        // An EQU with a forward reference: evaluate it now, at its own location.
        s.evaluating = true;
        // The "*" operand reads start_, so it is pointed at the EQU for the duration and put back
        // afterwards, on failure too.
        int64_t saved = start_;
        start_ = s.location;
        Value v;
        try {
            v = evaluate(s.expr);
        } catch (...) {
            start_ = saved;
            s.evaluating = false;
            throw;
        }
        start_ = saved;
        s.evaluating = false;
        // Caching the result spares later uses the work. In pass 1 the expression may still
        // contain an undefined label; then the symbol stays lazy and the next use tries again.
        if (v.known) {
            s.known = true;
            s.value = v.v;
        }
        return v;
    }

    // --- expressions -------------------------------------------------------

    // Bounds the recursion of nested parentheses, unary operators and chains
    // of EQUs evaluated on use.
    static constexpr int MAX_NESTING = 200;
    // One counter for the whole Assembler, not one per parser, because evaluating an EQU starts a
    // new parser inside the current one. A parenthesis or unary operator costs one level; an EQU
    // evaluated on use costs two, one in evaluate() and one in unary().
    int nesting_ = 0;

    struct NestingGuard {
        int &depth;
        explicit NestingGuard(int &d) : depth(d)
        {
            if (++depth > MAX_NESTING) {
                // A constructor that throws gets no destructor call, so the increment has to be
                // undone by hand here.
                --depth;
                fail("expression nested too deeply");
            }
        }
        ~NestingGuard() { --depth; }
    };

    Value evaluate(std::string_view text)
    {
        if (text.empty())
            fail("missing expression");
        NestingGuard guard(nesting_);
        Parser p{this, text, 0};
        Value v = p.expr(0);
        // The parser stops at the first character it cannot continue with. Requiring the full text
        // to be consumed is what rejects input such as "1)" or "2<3".
        if (p.pos != text.size())
            fail("bad expression '" + std::string(text) + "'");
        return v;
    }

    struct Parser {
        Assembler *as;
        std::string_view s;
        size_t pos;

        // Reading past the end gives a NUL, so callers can look ahead without checking the length
        // first.
        char peek(size_t k = 0) const { return pos + k < s.size() ? s[pos + k] : '\0'; }

        // Binary operators from the lowest precedence up.
        static int precedence(std::string_view op)
        {
            if (op == "|") return 1;
            if (op == "^") return 2;
            if (op == "&") return 3;
            if (op == "<<" || op == ">>") return 4;
            if (op == "+" || op == "-") return 5;
            if (op == "*" || op == "/") return 6;
            return 0;
        }

        // Looks without advancing; expr() consumes the operator once it has decided to accept it.
        // A single "<" or ">" is no operator.
        std::string_view binary_op() const
        {
            char c = peek();
            if ((c == '<' || c == '>') && peek(1) == c)
                return s.substr(pos, 2);
            if (c == '|' || c == '^' || c == '&' || c == '+' || c == '-' || c == '*' || c == '/')
                return s.substr(pos, 1);
            return {};
        }

        // Precedence climbing: the call takes operators that bind tighter than min_prec and leaves
        // the others to its caller. In 2+3*4 the call for the right side of "+" also takes "*",
        // giving 2+12. In 10-3-2 the second "-" does not bind tighter than the first, so the right
        // side is just 3 and the result is 5, grouped from the left.
        Value expr(int min_prec)
        {
            Value left = unary();
            for (;;) {
                std::string_view op = binary_op();
                int prec = op.empty() ? 0 : precedence(op);
                if (prec == 0 || prec <= min_prec)
                    return left;
                pos += op.size();
                Value right = expr(prec);
                left = apply(op, left, right);
            }
        }

        static Value apply(std::string_view op, Value a, Value b)
        {
            Value r{0, a.known && b.known};
            // Add, subtract, multiply and left shift go through unsigned values because signed
            // overflow is undefined in C++, while unsigned arithmetic wraps.
            uint64_t x = static_cast<uint64_t>(a.v), y = static_cast<uint64_t>(b.v);
            if (op == "+") r.v = static_cast<int64_t>(x + y);
            else if (op == "-") r.v = static_cast<int64_t>(x - y);
            else if (op == "*") r.v = static_cast<int64_t>(x * y);
            else if (op == "&") r.v = a.v & b.v;
            else if (op == "|") r.v = a.v | b.v;
            else if (op == "^") r.v = a.v ^ b.v;
            else if (op == "/") {
                // An unknown operand holds 0 as a placeholder. Going on would report a division by
                // zero for a divisor that is merely a forward reference.
                if (!r.known)
                    return r;
                if (b.v == 0)
                    fail("division by zero");
                // Dividing the smallest 64-bit integer by -1 overflows, so that divisor is handled
                // as an unsigned negation.
                r.v = (b.v == -1) ? static_cast<int64_t>(0 - x) : a.v / b.v;
            } else {   // << >>
                if (!r.known)
                    return r;
                // Shifting a 64-bit value by a negative count or by 64 and more is undefined in
                // C++.
                if (b.v < 0 || b.v > 63)
                    fail("shift count out of range");
                r.v = op == "<<" ? static_cast<int64_t>(x << b.v) : a.v >> b.v;
            }
            return r;
        }

        // Binds tighter than the binary operators: -2+5 is 3. The operators work on 64 bits, so
        // ~$0F is -16, which passes the byte check and is emitted as $F0.
        Value unary()
        {
            NestingGuard guard(as->nesting_);
            char c = peek();
            if (c == '-' || c == '+' || c == '~') {
                pos++;
                Value v = unary();
                if (c == '-') v.v = static_cast<int64_t>(0 - static_cast<uint64_t>(v.v));
                if (c == '~') v.v = ~v.v;
                return v;
            }
            return term();
        }

        // Expects pos on the first digit after the base prefix. start_digits points back to the
        // prefix and serves the error message alone.
        Value number(int base, size_t start_digits)
        {
            uint64_t v = 0;
            size_t digits = 0;
            while (pos < s.size()) {
                char c = peek();
                int d;
                // Letters are consumed as digits whatever the base, so "12AB" without a prefix is
                // reported as a bad digit instead of ending the number after 12.
                if (std::isdigit(static_cast<unsigned char>(c))) d = c - '0';
                else if (std::isalpha(static_cast<unsigned char>(c))) d = std::toupper(c) - 'A' + 10;
                else break;
                if (d >= base)
                    fail("bad digit '" + std::string(1, c) + "' in number");
                v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
                // Testing after each digit keeps v below 2^32 before the next multiplication, so
                // the 64-bit accumulator itself cannot overflow.
                if (v > 0xFFFFFFFFull)
                    fail("number too large");
                pos++;
                digits++;
            }
            if (digits == 0)
                fail("bad number '" + std::string(s.substr(start_digits)) + "'");
            return {static_cast<int64_t>(v), true};
        }

        Value term()
        {
            char c = peek();
            if (c == '(') {
                pos++;
                Value v = expr(0);
                if (peek() != ')')
                    fail("missing ')'");
                pos++;
                return v;
            }
            // Position decides the meaning: where an operand is expected "*" is the address of the
            // statement, between operands it multiplies. At $0010, "**2" gives $0020. Because
            // start_ stays put, "FDB *,*" at $1000 stores $1000 twice.
            if (c == '*') {                        // location counter
                pos++;
                return {as->start_, true};
            }
            if (c == '$') { pos++; return number(16, pos - 1); }
            if (c == '%') { pos++; return number(2, pos - 1); }
            if (c == '@') { pos++; return number(8, pos - 1); }
            // The closing quote is optional, so 'A and 'A' both give 65. The character after the
            // opening quote is taken as it is, which lets a space, a semicolon or a quote be
            // written this way.
            if (c == '\'') {
                if (pos + 1 >= s.size())
                    fail("missing character after '");
                Value v{static_cast<unsigned char>(s[pos + 1]), true};
                pos += 2;
                if (peek() == '\'')
                    pos++;
                return v;
            }
            if (c == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
                pos += 2;
                return number(16, pos - 2);
            }
            if (std::isdigit(static_cast<unsigned char>(c)))
                return number(10, pos);
            // Names are looked up in the case they are written in, so Loop and LOOP are different
            // symbols, whereas mnemonics and registers ignore case.
            if (is_symbol_start(c)) {
                size_t b = pos;
                while (pos < s.size() && is_symbol_char(peek()))
                    pos++;
                return as->symbol_value(std::string(s.substr(b, pos - b)));
            }
            if (c == '\0')
                fail("missing operand in expression");
            fail("unexpected '" + std::string(1, c) + "' in expression");
        }
    };

    // A value that must be known in pass 1 (ORG, RMB, SETDP, FILL count).
    int64_t evaluate_now(std::string_view text, const char *what)
    {
        Value v = evaluate(text);
        if (!v.known)
            fail(std::string(what) + " needs a value defined before it");
        return v.v;
    }

    // --- pass-1 choices ----------------------------------------------------

    int choose(int pass1_choice)
    {
        if (pass_ == 1) {
            choices_.push_back(pass1_choice);
            return pass1_choice;
        }
        if (choice_cursor_ >= choices_.size())
            fail("internal error: pass 2 differs from pass 1");
        return choices_[choice_cursor_++];
    }

    // --- output ------------------------------------------------------------

    void emit(int64_t byte)
    {
        if (pc_ > 0xFFFF)
            fail("location counter passes $FFFF");
        if (pass_ == 2) {
            if (pc_ < opt_.from || pc_ > opt_.to)
                fail("address " + hex(pc_, 4) + " is outside the image " + hex(opt_.from, 4) + "-" +
                     hex(opt_.to, 4));
            if (memory_[pc_] >= 0)
                fail("address " + hex(pc_, 4) + " is written twice");
            memory_[pc_] = static_cast<int>(byte & 0xFF);
            line_bytes_.push_back(static_cast<uint8_t>(byte));
        }
        pc_++;
    }

    // The 6809 stores words with the high byte first.
    void emit_word(int64_t w)
    {
        emit((w >> 8) & 0xFF);
        emit(w & 0xFF);
    }

    // Accepts the signed and the unsigned reading of a byte: -1 and 255 both end up as $FF. An
    // unknown value passes in pass 1, and the real number is checked when pass 2 gets here.
    static void check_byte(const Value &v)
    {
        if (v.known && (v.v < -128 || v.v > 255))
            fail("value " + std::to_string(v.v) + " out of range for a byte");
    }

    static void check_word(const Value &v)
    {
        if (v.known && (v.v < -32768 || v.v > 65535))
            fail("value " + std::to_string(v.v) + " out of range for a word");
    }

    // Moves the location counter without writing, so reserved space may lie outside the image
    // range and does not count as written for the overlap check.
    void advance(int64_t count)
    {
        if (count < 0)
            fail("negative count");
        if (count > 0x10000 - pc_)
            fail("location counter passes $FFFF");
        pc_ += count;
    }

    // --- statements --------------------------------------------------------

    // Splits an operand field: it ends at white space or ';' outside
    // character constants and strings. Returns the operand text.
    static std::string_view operand_field(std::string_view rest)
    {
        size_t i = 0;
        while (i < rest.size() && !is_space(rest[i]) && rest[i] != ';') {
            // A quote takes the next character with it, whatever it is. For "#'; note" the scan
            // jumps over the semicolon, stops at the space and returns "#';".
            if (rest[i] == '\'' && i + 1 < rest.size()) {
                i += 2;
                if (i < rest.size() && rest[i] == '\'')
                    i++;
                continue;
            }
            if (rest[i] == '"') {
                size_t e = rest.find('"', i + 1);
                i = e == std::string_view::npos ? rest.size() : e + 1;
                continue;
            }
            i++;
        }
        return rest.substr(0, i);
    }

    static std::string_view skip_space(std::string_view s)
    {
        size_t i = 0;
        while (i < s.size() && is_space(s[i]))
            i++;
        return s.substr(i);
    }

    // Leaves s at the white space or semicolon that ended the word, so the caller still has to
    // skip blanks.
    static std::string_view take_word(std::string_view &s)
    {
        size_t i = 0;
        while (i < s.size() && !is_space(s[i]) && s[i] != ';')
            i++;
        std::string_view w = s.substr(0, i);
        s = s.substr(i);
        return w;
    }

    // Splits a list at top-level commas (outside parentheses and quotes).
    static std::vector<std::string_view> split_commas(std::string_view s)
    {
        std::vector<std::string_view> parts;
        int depth = 0;
        size_t b = 0;
        for (size_t i = 0; i < s.size(); i++) {
            char c = s[i];
            if (c == '\'' && i + 1 < s.size()) {
                i++;
                if (i + 1 < s.size() && s[i + 1] == '\'')
                    i++;
            } else if (c == '(') {
                depth++;
            } else if (c == ')') {
                depth--;
            } else if (c == ',' && depth == 0) {
                parts.push_back(s.substr(b, i - b));
                b = i + 1;
            }
        }
        parts.push_back(s.substr(b));
        return parts;
    }

    // Processes one source line; returns the path of an INCLUDE, else "".
    std::string statement(const std::string &line)
    {
        start_ = pc_;
        line_bytes_.clear();
        std::string include = statement_body(line);
        // The listing is collected in pass 2, when bytes and symbols are final. start_ is read
        // after the body has run, so an ORG line shows its new address.
        if (pass_ == 2 && opt_.listing)
            listing_.push_back({equ_value_ >= 0 ? equ_value_ : show_address_ ? static_cast<int>(start_) : -1,
                                equ_value_ >= 0, line_bytes_, line});
        return include;
    }

    bool show_address_ = false;
    int equ_value_ = -1;                   // the value an EQU line lists

    std::string statement_body(const std::string &line_text)
    {
        std::string_view line = line_text;
        show_address_ = false;
        equ_value_ = -1;
        if (line.empty() || line[0] == '*' || line[0] == ';')
            return "";
        std::string label;
        // A word in the first column is a label, with or without a colon. An instruction therefore
        // has to be indented.
        if (!is_space(line[0])) {
            std::string_view l = take_word(line);
            if (!l.empty() && l.back() == ':')
                l.remove_suffix(1);
            label = std::string(l);
        }
        line = skip_space(line);
        std::string_view op = (line.empty() || line[0] == ';') ? std::string_view() : take_word(line);
        // A label written with a colon after leading white space.
        if (label.empty() && op.size() > 1 && op.back() == ':') {
            label = std::string(op.substr(0, op.size() - 1));
            line = skip_space(line);
            op = (line.empty() || line[0] == ';') ? std::string_view() : take_word(line);
        }
        if (!label.empty()) {
            if (!is_symbol_start(label[0]))
                fail("bad label '" + label + "'");
            for (char c : label)
                if (!is_symbol_char(c))
                    fail("bad label '" + label + "'");
        }
        line = skip_space(line);
        // Just the operation is dropped. A label in front of the comment is still defined below,
        // so "LOOP * text" gives LOOP the current address.
        if (!op.empty() && op[0] == '*')                // an indented comment line
            op = {};
        std::string mnemonic = upper(op);

        // Handled before operand_field() gets to see the line, because the string may use a freely
        // chosen delimiter and contain spaces and semicolons.
        if (mnemonic == "FCC") {
            if (!label.empty())
                define_label(label, pc_);
            show_address_ = true;
            fcc(line);
            return "";
        }
        std::string_view operand = operand_field(line);

        // Must come before the general define_label() below, since this label takes the value of
        // the operand and not the location counter.
        if (mnemonic == "EQU" || mnemonic == "=") {
            if (label.empty())
                fail("EQU needs a label");
            define_equ(label, std::string(operand));
            const Symbol &sym = symbols_[label];
            // Masked to 16 bits for the listing, so "X EQU -1" shows as =FFFF. The mask also keeps
            // the number from being negative, which would mean that no EQU value is shown.
            if (sym.known)
                equ_value_ = static_cast<int>(sym.value & 0xFFFF);
            return "";
        }
        if (mnemonic == "ORG") {                 // a label takes the new address
            int64_t a = evaluate_now(operand, "ORG");
            if (a < 0 || a > 0xFFFF)
                fail("ORG address out of range");
            // start_ moves along with pc_, so the label on this line and the listing get the new
            // address.
            pc_ = start_ = a;
        }
        // Defined before the operand is evaluated, so a statement can refer to its own label, as
        // in "LOOP BRA LOOP", without a forward reference.
        if (!label.empty())
            define_label(label, pc_);
        show_address_ = !label.empty();
        if (mnemonic.empty())
            return "";
        show_address_ = true;

        // Generates no code. It tells the assembler which page to assume when it picks direct
        // addressing; the program has to load the DP register itself.
        if (mnemonic == "SETDP") {
            int64_t d = evaluate_now(operand, "SETDP");
            if (d < 0 || d > 0xFF)
                fail("SETDP page out of range");
            dp_ = static_cast<int>(d);
        } else if (mnemonic == "END") {
            ended_ = true;
        } else if (mnemonic == "RMB") {
            advance(evaluate_now(operand, "RMB"));
        } else if (mnemonic == "FCB") {
            for (std::string_view part : split_commas(operand)) {
                Value v = evaluate(part);
                check_byte(v);
                emit(v.v);
            }
        } else if (mnemonic == "FDB") {
            for (std::string_view part : split_commas(operand)) {
                Value v = evaluate(part);
                check_word(v);
                emit_word(v.v);
            }
        } else if (mnemonic == "FILL") {
            auto parts = split_commas(operand);
            if (parts.size() != 2)
                fail("FILL needs value,count");
            // The value may be a forward reference because it does not affect the size; the count
            // may not.
            Value v = evaluate(parts[0]);
            check_byte(v);
            fill(v.v, evaluate_now(parts[1], "FILL count"));
        } else if (mnemonic == "ZMB" || mnemonic == "BSZ") {
            fill(0, evaluate_now(operand, mnemonic.c_str()));
        } else if (mnemonic == "NAM" || mnemonic == "TTL" || mnemonic == "OPT" || mnemonic == "PAGE" ||
                   mnemonic == "PAG" || mnemonic == "SPC") {
            // listing control: nothing to do
        } else if (mnemonic == "INCLUDE") {
            // Gets the rest of the line and not the operand field, since a path in quotes or angle
            // brackets may contain characters that would end the field.
            return include_path(line);
        } else if (mnemonic != "ORG") {
            // Reached when no directive matched, so a directive name takes priority over an
            // instruction of the same name. ORG was dealt with above and is excluded in the
            // condition.
            const Mnemonic *m = find_mnemonic(mnemonic);
            if (!m)
                fail("unknown instruction '" + std::string(op) + "'");
            instruction(*m, mnemonic, operand);
        }
        return "";
    }

    // INCLUDE "path", 'path', <path> or a bare path without spaces.
    static std::string include_path(std::string_view text)
    {
        if (!text.empty() && (text[0] == '"' || text[0] == '\'' || text[0] == '<')) {
            size_t e = text.find(text[0] == '<' ? '>' : text[0], 1);
            if (e == std::string_view::npos)
                fail("unterminated INCLUDE path");
            text = text.substr(1, e - 1);
        } else {
            text = operand_field(text);
        }
        // An empty result must not get out: statement() uses the empty string to say that the line
        // is no INCLUDE, and the directive would be ignored silently.
        if (text.empty())
            fail("INCLUDE needs a file name");
        return std::string(text);
    }

    void fill(int64_t value, int64_t count)
    {
        if (count < 0 || count > 0x10000 - pc_)
            fail("count out of range");
        for (int64_t i = 0; i < count; i++)
            emit(value);
    }

    // The first character is the delimiter, and what follows its second occurrence is ignored.
    // "/A;B/" emits $41 $3B $42. The delimiter cannot appear inside the string.
    void fcc(std::string_view text)
    {
        if (text.empty())
            fail("FCC needs a delimited string");
        char delim = text[0];
        size_t e = text.find(delim, 1);
        if (e == std::string_view::npos)
            fail("unterminated string");
        for (size_t i = 1; i < e; i++)
            emit(static_cast<unsigned char>(text[i]));
    }

    // --- instructions ------------------------------------------------------

    int opcode_bytes(int index)
    {
        return index >= 256 ? 2 : 1;
    }

    void emit_opcode(int index)
    {
        if (index >= 512)
            emit(0x11);
        else if (index >= 256)
            emit(0x10);
        emit(index & 0xFF);
    }

    // Operand bytes of a non-indexed entry, from the table length.
    int operand_bytes(int index)
    {
        return cpu6809_length_table[index] - opcode_bytes(index);
    }

    // The order of the tests matters. Inherent, relative and stack instructions are recognized by
    // their name or table entry, as their operands are not addresses. For the others the form of
    // the operand selects the addressing mode.
    void instruction(const Mnemonic &m, const std::string &name, std::string_view operand)
    {
        if (int i = m.index[CPU6809_INHERENT]; i >= 0) {
            emit_opcode(i);
            // An inherent instruction with an operand byte takes a register pair, as EXG and TFR
            // do. For the others the operand text is not looked at.
            if (operand_bytes(i) == 1)
                emit(register_pair(operand));
            return;
        }
        if (int i = m.index[CPU6809_RELATIVE]; i >= 0) {
            branch(i, operand);
            return;
        }
        if (name == "PSHS" || name == "PULS" || name == "PSHU" || name == "PULU") {
            int i = m.index[CPU6809_IMMEDIATE];
            emit_opcode(i);
            // The postbyte can be given as a number instead of a list: "PSHS #$06" and "PSHS D"
            // produce the same byte.
            if (!operand.empty() && operand[0] == '#') {
                Value v = evaluate(operand.substr(1));
                check_byte(v);
                emit(v.v);
            } else {
                emit(register_list(operand, name.back() == 'S' ? "U" : "S"));
            }
            return;
        }
        if (operand.empty())
            fail("missing operand");
        // Turns an absent table entry into an error message, so the index it returns is never -1.
        auto need = [&](int mode) {
            if (m.index[mode] < 0)
                fail("addressing mode not allowed for " + name);
            return m.index[mode];
        };
        char first = operand[0];
        if (first == '#') {
            int i = need(CPU6809_IMMEDIATE);
            Value v = evaluate(operand.substr(1));
            emit_opcode(i);
            // The table length decides the width: an 8-bit register gets one operand byte and a
            // 16-bit register two, even for a small value.
            if (operand_bytes(i) == 1) {
                check_byte(v);
                emit(v.v);
            } else {
                check_word(v);
                emit_word(v.v);
            }
            return;
        }
        // A bracket or a top-level comma marks the indexed forms. Commas inside parentheses or
        // character constants do not count.
        if (first == '[' || split_commas(operand).size() > 1) {
            int i = need(CPU6809_INDEXED);
            indexed(i, operand);
            return;
        }
        std::string_view e = operand;
        Force force = take_force(e);
        if (force == Force::five)
            fail("\"<<\" applies to indexed offsets only");
        Value v = evaluate(e);
        bool direct;
        if (force == Force::direct) {
            need(CPU6809_DIRECT);
            direct = true;
        } else if (force == Force::extended || m.index[CPU6809_DIRECT] < 0) {
            // Neither this branch nor the one above calls choose(). Both depend on the source text
            // and the opcode table alone, so the two passes take the same branch and the recorded
            // choices stay in step.
            direct = false;
        } else {
            // Direct is chosen when the high byte equals the assumed page. After SETDP $20,
            // address $2045 qualifies and is emitted as $45. An unknown value yields the extended
            // form.
            direct = choose(v.known && v.v >= 0 && v.v <= 0xFFFF && (v.v >> 8) == dp_) != 0;
        }
        if (direct) {
            // With a forced "<" a bare low byte is accepted next to a full address: for page $20
            // both <$45 and <$2045 give $45, while <$3045 is refused.
            if (v.known && !((v.v >= 0 && v.v <= 0xFF) || (v.v >= 0 && v.v <= 0xFFFF && (v.v >> 8) == dp_)))
                fail("address " + hex(v.v, 4) + " is not in the direct page " + hex(dp_, 2));
            emit_opcode(need(CPU6809_DIRECT));
            emit(v.v & 0xFF);
        } else {
            int i = need(CPU6809_EXTENDED);
            check_word(v);
            emit_opcode(i);
            emit_word(v.v);
        }
    }

    void branch(int index, std::string_view operand)
    {
        if (operand.empty())
            fail("missing branch target");
        Value target = evaluate(operand);
        check_word(target);
        int len = cpu6809_length_table[index];
        // The processor counts from the address after the instruction. A two-byte branch to itself
        // at $1000 gives $1000 - $1002 = -2, emitted as $FE.
        int64_t offset = target.v - (start_ + len);
        emit_opcode(index);
        if (len - opcode_bytes(index) == 1) {
            // Tested in pass 2 only, because in pass 1 an unknown target counts as 0 and would
            // look far out of range.
            if (pass_ == 2 && (offset < -128 || offset > 127))
                fail("branch out of range (" + std::to_string(offset) + " bytes)");
            emit(offset & 0xFF);
        } else {
            // Masking to 16 bits wraps the offset around the address space, so a long branch
            // reaches every address and needs no range check.
            emit_word(offset & 0xFFFF);
        }
    }

    int register_pair(std::string_view operand)
    {
        auto parts = split_commas(operand);
        if (parts.size() != 2)
            fail("register pair expected");
        int code[2];
        for (int k = 0; k < 2; k++) {
            code[k] = -1;
            std::string u = upper(parts[k]);
            for (const RegName &r : PAIR_REGISTERS)
                if (u == r.name)
                    code[k] = r.code;
            if (code[k] < 0)
                fail("bad register '" + std::string(parts[k]) + "'");
        }
        // The first register goes into the high four bits, the second into the low four: "X,Y"
        // gives $12.
        return code[0] << 4 | code[1];
    }

    // other_stack: "U" for PSHS/PULS, "S" for PSHU/PULU.
    int register_list(std::string_view operand, std::string_view other_stack)
    {
        struct Bit { std::string_view name; int mask; };
        const Bit bits[] = {
            {"PC", 0x80}, {other_stack, 0x40}, {"Y", 0x20}, {"X", 0x10},
            {"DP", 0x08}, {"B", 0x04}, {"A", 0x02}, {"CC", 0x01}, {"D", 0x06},
            {"DPR", 0x08}, {"CCR", 0x01},
        };
        if (operand.empty())
            fail("register list expected");
        int mask = 0;
        for (std::string_view part : split_commas(operand)) {
            std::string u = upper(part);
            int m = -1;
            for (const Bit &b : bits)
                if (u == b.name)
                    m = b.mask;
            if (m < 0)
                fail("bad register '" + std::string(part) + "' in register list");
            // D covers the bits of both A and B, so "A,D" is caught as a duplicate too.
            if (mask & m)
                fail("register '" + std::string(part) + "' listed twice");
            mask |= m;
        }
        return mask;
    }

    void indexed(int index, std::string_view operand)
    {
        bool indirect = operand[0] == '[';
        std::string_view inner = operand;
        if (indirect) {
            // This also rejects a lone "[", so the length minus 2 below cannot go negative.
            if (operand.back() != ']')
                fail("missing ']'");
            inner = operand.substr(1, operand.size() - 2);
        }
        auto parts = split_commas(inner);
        // Emitted before the operand is analyzed. offset_pc() relies on it, since it expects pc_
        // to stand just behind the opcode.
        emit_opcode(index);
        if (parts.size() == 1) {
            if (!indirect)
                fail("bad indexed operand");
            Value v = evaluate(inner);        // [address]: extended indirect
            check_word(v);
            emit(0x9F);
            emit_word(v.v);
            return;
        }
        if (parts.size() != 2)
            fail("bad indexed operand");
        const int ind = indirect ? 0x10 : 0;
        std::string_view left = parts[0], right = parts[1];
        std::string reg = upper(right);

        // With PCR the expression is a target address, and the distance to it is computed. With PC
        // it is the offset itself.
        if (reg == "PCR" || reg == "PC") {
            if (left.empty())
                fail("missing offset before ," + reg);
            offset_pc(left, reg == "PCR", ind);
            return;
        }
        // Auto increment and decrement.
        int form = -1;
        std::string_view r = right;
        // The double forms are tested before the single ones, which would otherwise match their
        // first or last character. The suffix tests also require that something is left over as
        // the register name.
        if (r.substr(0, 2) == "--") { form = 0x83; r.remove_prefix(2); }
        else if (r.substr(0, 1) == "-") { form = 0x82; r.remove_prefix(1); }
        else if (r.size() > 2 && r.substr(r.size() - 2) == "++") { form = 0x81; r.remove_suffix(2); }
        else if (r.size() > 1 && r.back() == '+') { form = 0x80; r.remove_suffix(1); }
        int rr = index_register_bits(r);
        if (rr < 0)
            fail("bad index register '" + std::string(right) + "'");
        if (form >= 0) {
            if (!left.empty())
                fail("no offset allowed with auto increment or decrement");
            // The 6809 has the indirect versions for steps of two only, which suits tables of
            // 16-bit pointers.
            if (indirect && (form == 0x80 || form == 0x82))
                fail("indirect auto increment or decrement by one does not exist");
            // Form, register and indirect bit occupy separate parts of the postbyte: ",Y++" gives
            // $81 | $20 = $A1.
            emit(form | rr | ind);
            return;
        }
        std::string l = upper(left);
        if (l.empty()) { emit(0x84 | rr | ind); return; }
        // A bare A, B or D always means the accumulator, even if a label has that name. An
        // expression such as "A+0" does reach the symbol.
        if (l == "A")  { emit(0x86 | rr | ind); return; }
        if (l == "B")  { emit(0x85 | rr | ind); return; }
        if (l == "D")  { emit(0x8B | rr | ind); return; }

        Force force = take_force(left);
        if (force == Force::five && indirect)
            fail("there is no 5-bit indirect offset");
        Value v = evaluate(left);
        check_word(v);
        // 0: no offset, 5: 5-bit, 8: 8-bit, 16: 16-bit.
        int size;
        if (force == Force::five) size = 5;
        else if (force == Force::direct) size = 8;
        else if (force == Force::extended) size = 16;
        else {
            // The widest form is the default, so an offset not yet known in pass 1 fits whatever
            // it turns out to be.
            int c = 16;
            if (v.known) {
                if (v.v == 0) c = 0;
                else if (!indirect && v.v >= -16 && v.v <= 15) c = 5;
                else if (v.v >= -128 && v.v <= 127) c = 8;
            }
            size = choose(c);
        }
        switch (size) {
        case 0:
            emit(0x84 | rr | ind);
            break;
        case 5:
            // Unknown values pass here in pass 1. A forced size is thus checked against the real
            // offset in pass 2.
            if (v.known && (v.v < -16 || v.v > 15))
                fail("offset " + std::to_string(v.v) + " out of range for 5 bits");
            // Bit 7 stays clear, which marks the 5-bit form. The offset is stored in two's
            // complement: "-1,Y" gives $20 | $1F = $3F.
            emit(rr | (v.v & 0x1F));
            break;
        case 8:
            if (v.known && (v.v < -128 || v.v > 127))
                fail("offset " + std::to_string(v.v) + " out of range for 8 bits");
            emit(0x88 | rr | ind);
            emit(v.v & 0xFF);
            break;
        default:
            emit(0x89 | rr | ind);
            emit_word(v.v & 0xFFFF);
            break;
        }
    }

    void offset_pc(std::string_view left, bool relative, int ind)
    {
        Force force = take_force(left);
        if (force == Force::five)
            fail("there is no 5-bit PC-relative offset");
        Value v = evaluate(left);
        check_word(v);
        // pc_ is past the opcode; the postbyte and the offset follow.
        auto offset = [&](int bytes) {
            if (!relative)
                return v.v;
            // The base is the address after the whole instruction, so it depends on the offset
            // width. With pc_ at $1001 and target $1010, the 8-bit form needs $0D and the 16-bit
            // form $0C.
            int64_t d = v.v - (pc_ + 1 + bytes);
            if (d > 32767) d -= 0x10000;       // wrap within the address space
            if (d < -32768) d += 0x10000;
            return d;
        };
        int size;
        if (force == Force::direct) size = 8;
        else if (force == Force::extended) size = 16;
        else {
            // Whether the short form fits is judged with the distance the short form itself would
            // have. A forward target is unknown in pass 1 and takes 16 bits.
            int64_t d = offset(1);
            size = choose(v.known && d >= -128 && d <= 127 ? 8 : 16);
        }
        if (size == 8) {
            // Computed before the postbyte goes out, because offset() reads pc_ and emit()
            // advances it. The same holds for the 16-bit case below.
            int64_t d = offset(1);
            if (v.known && (d < -128 || d > 127))
                fail("offset " + std::to_string(d) + " out of range for 8 bits");
            emit(0x8C | ind);
            emit(d & 0xFF);
        } else {
            int64_t d = offset(2);
            emit(0x8D | ind);
            emit_word(d & 0xFFFF);
        }
    }

    // --- listing -----------------------------------------------------------

    std::string render_listing() const
    {
        constexpr size_t PER_ROW = 5;
        std::string out;
        char buf[32];
        for (const ListingLine &l : listing_) {
            size_t done = 0;
            // The loop body runs at least once, so lines that produce no bytes are listed too.
            // Longer output continues on further rows with advancing addresses: 7 bytes at $1000
            // give a row at $1000 with 5 bytes and one at $1005 with 2.
            do {
                if (l.equ)
                    std::snprintf(buf, sizeof buf, "=%04X ", static_cast<unsigned>(l.address));
                else if (l.address >= 0)
                    std::snprintf(buf, sizeof buf, "%04X  ", static_cast<unsigned>((l.address + done) & 0xFFFF));
                else
                    std::snprintf(buf, sizeof buf, "      ");
                out += buf;
                std::string bytes;
                for (size_t k = done; k < l.bytes.size() && k < done + PER_ROW; k++) {
                    std::snprintf(buf, sizeof buf, "%02X ", l.bytes[k]);
                    bytes += buf;
                }
                // Pads the byte column to 16 characters, so the source text starts in the same
                // column on every first row.
                bytes.resize(PER_ROW * 3 + 1, ' ');
                out += bytes;
                if (done == 0)
                    out += l.text;
                // Strips trailing blanks from the current row. The newline that ends the previous
                // row stops the loop from reaching further back.
                while (!out.empty() && out.back() == ' ')
                    out.pop_back();
                out += '\n';
                done += PER_ROW;
            } while (done < l.bytes.size());
        }
        return out;
    }
};

}  // namespace

// Errors come back in the result, with ok left unset, and a new Assembler per call means that no
// symbols carry over between calls.
asm6809_result asm6809_assemble_file(const std::string &path, const asm6809_options &options)
{
    Assembler as(options);
    return as.run(path, nullptr);
}

// The name does not have to exist as a file. It appears in messages and in the file list, and its
// directory is the base for relative INCLUDE paths.
asm6809_result asm6809_assemble_text(const std::string &text, const std::string &name,
                                     const asm6809_options &options)
{
    Assembler as(options);
    return as.run(name, &text);
}
