// Condition codes of the arithmetic instructions against a plain reference
// computed bit by bit, over every operand pair, carry and half carry; and
// the decimal adjust against decimal addition.
#include "cpu_harness.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace cpu_test;

namespace {

// Runs arithmetic and unary instructions on the emulated core and compares the register and CC
// results with values worked out in plain C++. start() prepares the machine once per test;
// execute() then reloads the registers, overwrites the code at ORIGIN and steps once, so memory
// carries over between cases but registers do not. The 8-bit sweeps take their expectations from
// reference functions, the word test computes its own, and the decimal tests use a table and
// ordinary decimal sums. References start from the incoming CC, so flags that must survive are
// checked as well.
constexpr int C = 0x01, V = 0x02, Z = 0x04, N = 0x08, H = 0x20;

struct Result {
    int a;
    int cc;
};

// Runs one instruction at ORIGIN without clearing memory (call start() once).
Result execute(std::initializer_list<int> code, int a, int cc)
{
    // Only A and CC vary. PC comes from base_regs() and has to be ORIGIN, because the code is
    // poked there and nothing here sets PC.
    cpu6809_regs in = base_regs();
    in.a = a;
    in.cc = cc;
    cpu6809_set_regs(&in, 0x7FF);
    poke(ORIGIN, code);
    cpu6809_step(1);
    const cpu6809_regs out = regs_now();
    return {out.a, out.cc};
}

// Looks at the low eight bits only, so an unmasked sum can be passed in: 0x100 gives Z and 0x180
// gives N.
int nz(int r) { return (r & 0x80 ? N : 0) | ((r & 0xFF) == 0 ? Z : 0); }

// Reference for ADDA/ADCA: the carry out of each bit position.
Result reference_add(int a, int m, int carry, int cc_in)
{
    // Kept unmasked so that bit 8 still shows the carry. For 0xFF + 0x01 it is 0x100, which yields
    // A = 0x00 with H, Z and C.
    const int r = a + m + carry;
    int cc = cc_in & ~(H | N | Z | V | C);
    if ((a & 0x0F) + (m & 0x0F) + carry > 0x0F) cc |= H;
    if (r > 0xFF) cc |= C;
    const bool same_signs = ((a ^ m) & 0x80) == 0;
    // Operands of equal sign overflow when the result has the other sign: 0x7F + 0x01 = 0x80 sets
    // V.
    if (same_signs && ((a ^ r) & 0x80)) cc |= V;
    return {r & 0xFF, cc | nz(r)};
}

// Reference for SUBA/SBCA/CMPA: H is left alone.
Result reference_sub(int a, int m, int borrow, int cc_in)
{
    // A borrow makes this negative, and the later masks rely on two's complement. 0x00 - 0xFF - 1
    // is -256, so the result byte is 0x00 with both Z and C set.
    const int r = a - m - borrow;
    int cc = cc_in & ~(N | Z | V | C);
    if (r < 0) cc |= C;
    const bool signs_differ = ((a ^ m) & 0x80) != 0;
    // Subtraction can overflow only when the operand signs differ: 0x00 - 0x80 leaves 0x80, whose
    // sign differs from A, so V is set.
    if (signs_differ && ((a ^ r) & 0x80)) cc |= V;
    return {r & 0xFF, cc | nz(r)};
}

TEST(Cpu6809Flags, ArithmeticMatchesReferenceForAllOperands)
{
    start(base_regs());
    // The last value sets N, Z and V beforehand, which shows that stale flags are cleared and not
    // just left unset.
    for (int cc_in : {0, C, H, H | C, N | Z | V}) {
        // C is bit 0, so the masked value is already the number 0 or 1 to add or subtract.
        const int carry = cc_in & C;
        for (int a = 0; a < 256; ++a) {
            for (int m = 0; m < 256; ++m) {
                // ADDA gets a carry of 0 even when cc_in has C set, so the comparison fails if the
                // core adds the incoming carry; SUBA is treated the same way below.
                const Result add = reference_add(a, m, 0, cc_in), adc = reference_add(a, m, carry, cc_in);
                const Result sub = reference_sub(a, m, 0, cc_in), sbc = reference_sub(a, m, carry, cc_in);
                struct {
                    const char *name;
                    int opcode;
                    Result want;
                } rows[] = {
                    {"ADDA", 0x8B, add}, {"ADCA", 0x89, adc}, {"SUBA", 0x80, sub},
                    {"SBCA", 0x82, sbc}, {"CMPA", 0x81, {a, sub.cc}},
                };
                for (const auto &row : rows) {
                    const Result got = execute({row.opcode, m}, a, cc_in);
                    ASSERT_EQ(got.a, row.want.a) << row.name << " a=" << a << " m=" << m << " cc=" << cc_in;
                    ASSERT_EQ(got.cc, row.want.cc) << row.name << " a=" << a << " m=" << m << " cc=" << cc_in;
                }
            }
            // NEGA: 0 - A, C set unless A = 0, V only for 0x80.
            const int r = (-a) & 0xFF;
            // For A = 0x80 the result is 0x80 again with N, V and C; for A = 0 only Z is set.
            const int want = (cc_in & ~(N | Z | V | C)) | nz(r) | (a != 0 ? C : 0) | (a == 0x80 ? V : 0);
            const Result got = execute({0x40}, a, cc_in);
            ASSERT_EQ(got.a, r);
            ASSERT_EQ(got.cc, want) << "NEGA a=" << a;
        }
    }
}

// Reference for the accumulator read-modify-write operations on A.
struct UnaryRow {
    const char *name;
    int opcode;
    // Takes the incoming CC as well as A, because rotates shift C in and untouched flags must pass
    // through.
    Result (*reference)(int a, int cc);
};

// Clears the affected bits and returns the rest, so the caller can OR in the new values.
int keep(int cc, int affected) { return cc & ~affected; }

const UnaryRow unary_rows[] = {
    {"COMA", 0x43, [](int a, int cc) { const int r = ~a & 0xFF; return Result{r, keep(cc, N | Z | V | C) | nz(r) | C}; }},
    {"LSRA", 0x44, [](int a, int cc) { const int r = a >> 1; return Result{r, keep(cc, N | Z | C) | nz(r) | (a & 1)}; }},
    {"RORA", 0x46, [](int a, int cc) {
         // The old carry moves from bit 0 to bit 7: A = 0x02 with C set becomes 0x81.
         const int r = (cc & C) << 7 | a >> 1;
         return Result{r, keep(cc, N | Z | C) | nz(r) | (a & 1)};
     }},
    {"ASRA", 0x47, [](int a, int cc) {
         // Bit 7 is copied back to keep the sign: 0x81 becomes 0xC0, and the lost bit 0 goes to C.
         const int r = (a & 0x80) | a >> 1;
         return Result{r, keep(cc, N | Z | C) | nz(r) | (a & 1)};
     }},
    {"ASLA", 0x48, [](int a, int cc) {
         const int r = (a << 1) & 0xFF;
         // V is old bit 7 XOR old bit 6, meaning the shift changes the sign: 0x40 sets it, 0xC0
         // does not.
         const bool v = ((a >> 7) ^ (a >> 6)) & 1;
         return Result{r, keep(cc, N | Z | V | C) | nz(r) | (v ? V : 0) | (a >> 7)};
     }},
    {"ROLA", 0x49, [](int a, int cc) {
         const int r = ((a << 1) | (cc & C)) & 0xFF;
         const bool v = ((a >> 7) ^ (a >> 6)) & 1;
         return Result{r, keep(cc, N | Z | V | C) | nz(r) | (v ? V : 0) | (a >> 7)};
     }},
    {"DECA", 0x4A, [](int a, int cc) {
         const int r = (a - 1) & 0xFF;
         // C is absent from the mask because a decrement must preserve it, even when 0x00 wraps to
         // 0xFF.
         return Result{r, keep(cc, N | Z | V) | nz(r) | (a == 0x80 ? V : 0)};
     }},
    {"INCA", 0x4C, [](int a, int cc) {
         const int r = (a + 1) & 0xFF;
         return Result{r, keep(cc, N | Z | V) | nz(r) | (a == 0x7F ? V : 0)};
     }},
    {"TSTA", 0x4D, [](int a, int cc) { return Result{a, keep(cc, N | Z | V) | nz(a)}; }},
    {"CLRA", 0x4F, [](int, int cc) { return Result{0, keep(cc, N | Z | V | C) | Z}; }},
};

TEST(Cpu6809Flags, UnaryOperationsMatchReference)
{
    start(base_regs());
    for (const UnaryRow &row : unary_rows) {
        // 0xD0 covers the CC bits that have no constant in this file, so the last value checks
        // that they survive.
        for (int cc_in : {0, C, V, H, N | Z | V | C, 0xD0 | H | C}) {
            for (int a = 0; a < 256; ++a) {
                const Result want = row.reference(a, cc_in);
                const Result got = execute({row.opcode}, a, cc_in);
                ASSERT_EQ(got.a, want.a) << row.name << " a=" << a << " cc=" << cc_in;
                ASSERT_EQ(got.cc, want.cc) << row.name << " a=" << a << " cc=" << cc_in;
            }
        }
    }
}

// ADDD, SUBD and CMPX on a spread of 16-bit operands.
TEST(Cpu6809Flags, WordArithmeticMatchesReference)
{
    start(base_regs());
    std::vector<int> values;
    // The step changes both bytes of the operand and gives 17 values; the next line adds the edges
    // around zero, the sign change and the byte boundary.
    for (int v = 0; v < 0x10000; v += 0x0FF1) values.push_back(v);
    for (int v : {0x0000, 0x0001, 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0x00FF, 0x0100}) values.push_back(v);
    for (int cc_in : {0, C | H}) {
        for (int d : values) {
            for (int m : values) {
                const int add = d + m, sub = d - m;
                // Bit 15 is left only if the operands share a sign and the sum does not: 0x7FFF +
                // 0x0001 gives 0x8000 and sets V.
                const int add_v = (~(d ^ m) & (d ^ add) & 0x8000) ? V : 0;
                const int sub_v = ((d ^ m) & (d ^ sub) & 0x8000) ? V : 0;
                auto nz16 = [](int r) { return (r & 0x8000 ? N : 0) | ((r & 0xFFFF) == 0 ? Z : 0); };
                const int want_add = keep(cc_in, N | Z | V | C) | nz16(add) | add_v | (add > 0xFFFF ? C : 0);
                const int want_sub = keep(cc_in, N | Z | V | C) | nz16(sub) | sub_v | (sub < 0 ? C : 0);

                cpu6809_regs in = base_regs();
                // D and X both hold d, so one register set serves the accumulator operations and
                // CMPX.
                in.a = d >> 8, in.b = d & 0xFF, in.x = d, in.cc = cc_in;
                for (auto [opcode, result, cc] : {std::tuple{0xC3, add & 0xFFFF, want_add},
                                                  std::tuple{0x83, sub & 0xFFFF, want_sub},
                                                  std::tuple{0x8C, d, want_sub}}) {
                    // Reloaded for each opcode, because ADDD and SUBD overwrite D.
                    cpu6809_set_regs(&in, 0x7FF);
                    poke(ORIGIN, {opcode, m >> 8, m & 0xFF});
                    cpu6809_step(1);
                    const cpu6809_regs out = regs_now();
                    ASSERT_EQ(out.a << 8 | out.b, result) << std::hex << opcode << " " << d << " " << m;
                    ASSERT_EQ(out.x, d);
                    ASSERT_EQ(out.cc, cc) << std::hex << opcode << " " << d << " " << m;
                }
            }
        }
    }
}

struct DaaCase {
    int a, cc_in;
    int a_out, cc_out;
};

TEST(Cpu6809Flags, DecimalAdjust)
{
    // In the first row both digits need correcting: 0x9A + 0x66 = 0x100, which leaves A = 0x00
    // with Z and C.
    const DaaCase cases[] = {
        {0x9A, 0, 0x00, Z | C},
        {0x99, 0, 0x99, N},
        {0x0F, 0, 0x15, 0},
        {0x3C, 0, 0x42, 0},
        {0x8A, 0, 0x90, N},           // high digit 8 with a low carry: no 0x60
        {0x9B, 0, 0x01, C},
        {0xA0, 0, 0x00, Z | C},
        {0x00, C, 0x60, C},
        {0xA0, C, 0x00, Z | C},       // carry kept even when the correction also carries
        {0x94, H, 0x9A, H | N},       // H set, A 0x94-0x99, C clear: only 0x06 is added
        {0x99, H, 0x9F, H | N},
        {0x90, H, 0x96, H | N},
        {0x12, V, 0x12, V},           // V is left alone
        {0xFF, 0, 0x65, C},
    };
    start(base_regs());
    for (const DaaCase &c : cases) {
        const Result got = execute({0x19}, c.a, c.cc_in);
        EXPECT_EQ(got.a, c.a_out) << std::hex << "a=" << c.a << " cc=" << c.cc_in;
        EXPECT_EQ(got.cc, c.cc_out) << std::hex << "a=" << c.a << " cc=" << c.cc_in;
    }
}

// ADCA then DAA on two packed decimal bytes gives their decimal sum and the
// decimal carry.
TEST(Cpu6809Flags, DecimalAdditionOfAllDigitPairs)
{
    start(base_regs());
    for (int x = 0; x < 100; ++x) {
        for (int y = 0; y < 100; ++y) {
            for (int carry = 0; carry < 2; ++carry) {
                // DAA sits right after the two-byte ADCA. execute() writes only the first two
                // bytes and steps once, so PC is left on this one.
                poke(ORIGIN + 2, {0x19});
                execute({0x89, (y / 10) << 4 | y % 10}, (x / 10) << 4 | x % 10, carry);
                // Steps without reloading registers, because DAA needs the H and C that ADCA just
                // produced: 0x09 + 0x09 = 0x12 with H, adjusted to 0x18.
                cpu6809_step(1);
                const int sum = x + y + carry;
                const cpu6809_regs out = regs_now();
                // The sum reaches 199 at most, so one carry is enough: 99 + 99 + 1 expects 0x99
                // with C set.
                ASSERT_EQ(out.a, (sum % 100 / 10) << 4 | sum % 10) << x << "+" << y << "+" << carry;
                ASSERT_EQ(out.cc & C, sum >= 100 ? C : 0) << x << "+" << y << "+" << carry;
            }
        }
    }
}

} // namespace
