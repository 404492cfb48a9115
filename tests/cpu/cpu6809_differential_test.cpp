// Every documented instruction, every legal indexed form, on seeded random
// registers and memory: the core against the eager-flag reference model.
// Also every documented page-1 instruction behind a prefix whose page does
// not define it: the core runs it as the chip does, the page-1 instruction
// one cycle longer.
#include "cpu_harness.h"
#include "reference_6809.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace cpu_test;

namespace {

// The value also enters the random seed, so reordering the enumerators changes the registers and
// memory the twin and irq cases run on.
enum class Kind { instruction, irq, twin };

// page selects the prefix: none for 1, 0x10 for 2, 0x11 for 3. For a twin it is the page of the
// prefix, while the opcode is looked up on page 1.
struct DiffCase {
    Kind kind;
    int page;
    int opcode;
};

// Test names must be unique. The irq case shares page 1 and opcode 0x12 with the plain NOP case,
// whose name is p1_12, so it needs a fixed name of its own.
std::string PrintToString(const DiffCase &c)
{
    if (c.kind == Kind::irq) return "irq_entry";
    char text[16];
    std::snprintf(text, sizeof text, c.kind == Kind::twin ? "p%d_twin_%02X" : "p%d_%02X", c.page, c.opcode);
    return text;
}

std::vector<DiffCase> all_cases()
{
    std::vector<DiffCase> cases;
    for (int page = 1; page <= 3; ++page)
        for (int op = 0; op < 256; ++op) {
            if (ref6809::mode_of(page, op) == ref6809::Mode::undefined) continue;
            if (page == 1 && op == 0x13) continue;  // SYNC: the wait differs by design
            cases.push_back({Kind::instruction, page, op});
        }
    // One core step takes the interrupt and then runs the first service instruction, so the case
    // carries the opcode of that instruction, a NOP.
    cases.push_back({Kind::irq, 1, 0x12});
    // Page-1 opcodes that pages 2 and 3 give entries of their own: LBRA for
    // 0x20 on page 2, a long BSR for 0x8D, ADDD's flags alone for 0xC3-0xF3.
    auto own_entry = [](int page, int op) {
        // The mask drops bits 4 and 5: 0xC3, 0xD3, 0xE3 and 0xF3 all reduce to 0xC3.
        return (page == 2 && op == 0x20) || op == 0x8D || ((op & 0xCF) == 0xC3 && op >= 0xC3);
    };
    for (int page = 2; page <= 3; ++page)
        for (int op = 0; op < 256; ++op) {
            if (ref6809::mode_of(1, op) == ref6809::Mode::undefined || op == 0x13) continue;
            if (ref6809::mode_of(page, op) != ref6809::Mode::undefined || own_entry(page, op)) continue;
            cases.push_back({Kind::twin, page, op});
        }
    return cases;
}

// Every legal postbyte shape: one 5-bit offset and each documented form,
// for each index register.
std::vector<int> legal_postbytes()
{
    std::vector<int> list;
    for (int reg = 0; reg < 4; ++reg) {
        // The register number sits in bits 5 and 6, and a clear bit 7 marks the 5-bit offset form.
        // Register 2 with form 0x84 becomes 0xC4 below.
        list.push_back(reg << 5);  // 5-bit offset, randomised per case
        for (int form = 0x80; form <= 0x9F; ++form)
            if (ref6809::legal_postbyte(form)) list.push_back(form | reg << 5);
    }
    return list;
}

// Kept small because an indexed opcode repeats it for each postbyte form; kPlainRuns serves the
// opcodes without a postbyte list.
constexpr int kRuns = 24;      // per opcode and postbyte form
constexpr int kPlainRuns = 1000;

// The reference model's own 64K. It must equal bus.memory at the start of each run, or a stale
// byte would show up as a difference.
uint8_t reference_memory[65536];

// About one draw in four comes from the boundary values, the rest are uniform. A 16-bit special is
// either two separately chosen bytes or one byte doubled, as 0x80 * 0x101 = 0x8080.
int biased(std::mt19937 &rng, int width)
{
    static constexpr int specials[] = {0x00, 0x01, 0x0F, 0x10, 0x7F, 0x80, 0x81, 0x99, 0xFE, 0xFF};
    const unsigned roll = rng();
    const int mask = width == 8 ? 0xFF : 0xFFFF;
    if (roll % 4 != 0) return static_cast<int>(rng() & mask);
    const int v = specials[(roll >> 8) % std::size(specials)];
    return width == 8 ? v : (roll & 0x10000 ? v << 8 | specials[(roll >> 20) % std::size(specials)] : v * 0x101);
}

// The address wraps, so callers may pass a pointer plus a small offset: -1 lands on 0xFFFF.
void poke_both(int address, int value)
{
    bus.memory[address & 0xFFFF] = reference_memory[address & 0xFFFF] = static_cast<uint8_t>(value);
}

// Builds an EXG or TFR postbyte whose two nibbles name registers of equal width: 0 to 5 are the
// 16-bit ones, 8 to 11 the 8-bit ones. Mixed widths and other codes are left out of the
// comparison.
int valid_register_pair(std::mt19937 &rng)
{
    static constexpr int wide[] = {0, 1, 2, 3, 4, 5};
    static constexpr int narrow[] = {8, 9, 10, 11};
    if (rng() & 1) return wide[rng() % 6] << 4 | wide[rng() % 6];
    return narrow[rng() % 4] << 4 | narrow[rng() % 4];
}

std::string describe(const cpu6809_regs &r)
{
    char text[120];
    std::snprintf(text, sizeof text, "cc=%02X a=%02X b=%02X dp=%02X x=%04X y=%04X u=%04X s=%04X pc=%04X cycles=%llu",
                  r.cc, r.a, r.b, r.dp, r.x, r.y, r.u, r.s, r.pc, static_cast<unsigned long long>(r.cycles));
    return text;
}

// cycles stays 0, so the counter after a step is the cost of that step, and the event cycle is set
// to the value that never comes.
cpu6809_regs random_regs(std::mt19937 &rng)
{
    cpu6809_regs r{};
    r.cc = biased(rng, 8);
    r.a = biased(rng, 8);
    r.b = biased(rng, 8);
    r.dp = biased(rng, 8);
    r.x = biased(rng, 16);
    r.y = biased(rng, 16);
    r.u = biased(rng, 16);
    r.s = biased(rng, 16);
    r.pc = static_cast<int>(rng() & 0xFFFF);
    r.event_cycle = ~uint64_t{0};
    return r;
}

// The machine works directly on reference_memory, so its stores remain there after the step for
// the comparison.
ref6809::Machine reference_from(const cpu6809_regs &r)
{
    ref6809::Machine m;
    m.a = static_cast<uint8_t>(r.a);
    m.b = static_cast<uint8_t>(r.b);
    m.dp = static_cast<uint8_t>(r.dp);
    m.cc = static_cast<uint8_t>(r.cc);
    m.x = static_cast<uint16_t>(r.x);
    m.y = static_cast<uint16_t>(r.y);
    m.u = static_cast<uint16_t>(r.u);
    m.s = static_cast<uint16_t>(r.s);
    m.pc = static_cast<uint16_t>(r.pc);
    m.mem = reference_memory;
    return m;
}

// The initialiser is positional and must follow the field order of cpu6809_regs.
cpu6809_regs record_of(const ref6809::Machine &m)
{
    return {m.cc, m.dp, m.a, m.b, m.x, m.y, m.u, m.s, m.pc, m.cycles, ~uint64_t{0}};
}

// Reduces a write list to the set of addresses touched, so neither the order of stores nor
// repeated ones count as a difference.
std::vector<int> sorted_unique(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

std::vector<int> core_writes()
{
    std::vector<int> addresses;
    for (const Logged &l : bus.log) {
        if (l.kind == Access::write_byte || l.kind == Access::write_word) addresses.push_back(l.address);
        // A word store touches two bytes, and the second wraps: a word at 0xFFFF also writes
        // 0x0000.
        if (l.kind == Access::write_word) addresses.push_back((l.address + 1) & 0xFFFF);
    }
    return sorted_unique(addresses);
}

// Cycles are compared too, so a timing error fails the case; the event cycle is not.
bool same_regs(const cpu6809_regs &p, const cpu6809_regs &q)
{
    return p.cc == q.cc && p.dp == q.dp && p.a == q.a && p.b == q.b && p.x == q.x && p.y == q.y && p.u == q.u &&
           p.s == q.s && p.pc == q.pc && p.cycles == q.cycles;
}

class Differential : public ::testing::TestWithParam<DiffCase> {};

TEST_P(Differential, CoreAgreesWithReference)
{
    const DiffCase c = GetParam();
    // The page whose instruction the reference runs (after the prefix, for a twin).
    const int page = c.kind == Kind::twin ? 1 : c.page;
    const ref6809::Mode mode = ref6809::mode_of(page, c.opcode);
    // Each case seeds its own generator, so a failure repeats the same way whichever other cases
    // are run.
    std::mt19937 rng(static_cast<unsigned>(c.page << 8 | c.opcode) * 2654435761u + static_cast<unsigned>(c.kind));
    bus = Bus{};
    for (auto &byte : bus.memory) byte = static_cast<uint8_t>(rng());
    std::copy(std::begin(bus.memory), std::end(bus.memory), reference_memory);
    cpu6809_init(&interface);

    // -1 stands for an opcode without an indexed postbyte.
    std::vector<int> forms = {-1};
    if (mode == ref6809::Mode::indexed) forms = legal_postbytes();
    const int runs = forms.size() > 1 ? kRuns : kPlainRuns;
    // Flags outside this mask are dropped from both sides before comparing.
    const uint8_t flag_mask = ref6809::defined_flags(page, c.opcode);
    int failures = 0;

    for (int form : forms)
        for (int run = 0; run < runs && failures < 5; ++run) {
            cpu6809_regs in = random_regs(rng);

            // Memory around the pointers and the direct page gets telling values.
            const int around[] = {in.x, in.y, in.u, in.s, in.dp << 8 | static_cast<int>(rng() & 0xFF)};
            for (int base : around)
                for (int i = -2; i < 3; ++i) poke_both(base + i, biased(rng, 8));

            // Five bytes hold the longest instruction: prefix, opcode, postbyte and a 16-bit
            // offset.
            uint8_t code[5];
            for (auto &byte : code) byte = static_cast<uint8_t>(biased(rng, 8));
            int at = 0;
            if (c.page != 1) code[at++] = c.page == 2 ? 0x10 : 0x11;
            code[at++] = static_cast<uint8_t>(c.opcode);
            // Only the 5-bit offset forms have no bits outside 0x60, so only they get random low
            // bits: 0x20 may become 0x3F.
            if (form >= 0) code[at] = static_cast<uint8_t>(form == (form & 0x60) ? form | (rng() & 0x1F) : form);
            if (page == 1 && (c.opcode == 0x1E || c.opcode == 0x1F)) code[at] = static_cast<uint8_t>(valid_register_pair(rng));
            if (mode == ref6809::Mode::direct || mode == ref6809::Mode::extended)
                for (int i = -1; i < 3; ++i) {
                    // With DP 0x12 and operand 0x34 the target is 0x1234, and 0x1233 to 0x1236 are
                    // filled.
                    const int target = mode == ref6809::Mode::direct ? in.dp << 8 | code[at] : code[at] << 8 | code[at + 1];
                    poke_both(target + i, biased(rng, 8));
                }
            // Written after the data areas, so that the instruction survives where they overlap
            // it.
            for (int i = 0; i < 5; ++i) poke_both(in.pc + i, code[i]);
            if (c.kind == Kind::irq) {  // a NOP at 0x2000 is the first service instruction
                in.cc &= ~0x10;
                // S is forced into 0x4000 to 0x7FFF, so the 12-byte frame cannot overwrite the
                // service NOP at 0x2000 or the vector.
                in.s = 0x4000 | (in.s & 0x3FFF);
                poke_both(0xFFF8, 0x20);
                poke_both(0xFFF9, 0x00);
                poke_both(0x2000, 0x12);
            }

            cpu6809_reset();  // also ends the wait a CWAI case left behind
            // Must follow the reset, which itself loads PC, DP and CC.
            cpu6809_set_regs(&in, 0x7FF);
            cpu6809_set_irq(0, c.kind == Kind::irq);
            bus.log.clear();
            cpu6809_step(1);
            cpu6809_set_irq(0, 0);
            cpu6809_regs core = regs_now();

            ref6809::Machine m = reference_from(in);
            // Entry and service NOP are added up in one machine, matching the single core step.
            if (c.kind == Kind::irq) ref6809::irq(m);
            if (c.kind == Kind::twin) ++m.pc;   // past the prefix, which costs a cycle
            ASSERT_TRUE(ref6809::step(m)) << describe(in);
            if (c.kind == Kind::twin) ++m.cycles;
            cpu6809_regs reference = record_of(m);
            // A processor waiting in CWAI shows itself as before the
            // instruction; its effect is the frame it pushed.
            if (c.kind != Kind::irq && page == 1 && c.opcode == 0x3C) {
                const uint64_t cycles = reference.cycles;
                reference = in;
                reference.cycles = cycles;
            }

            const std::vector<int> core_written = core_writes();
            const std::vector<int> ref_written = sorted_unique(m.written);
            bool memory_same = core_written == ref_written;
            for (int address : ref_written) memory_same = memory_same && bus.memory[address] == reference_memory[address];
            // Brings both memories back in line without copying 64K: bytes the core wrote go to
            // the reference, then bytes the reference wrote go back. An address written by one
            // side only is thus copied to the other, and a mismatch does not spill into later
            // runs.
            for (int address : core_written) reference_memory[address] = bus.memory[address];
            for (int address : ref_written) bus.memory[address] = reference_memory[address];

            core.cc &= flag_mask;
            reference.cc &= flag_mask;
            if (!same_regs(core, reference) || !memory_same) {
                ++failures;
                char bytes[24];
                std::snprintf(bytes, sizeof bytes, "%02X %02X %02X %02X %02X", code[0], code[1], code[2], code[3], code[4]);
                ADD_FAILURE() << bytes << " from " << describe(in) << "\n core " << describe(core) << "\n ref  "
                              << describe(reference) << (memory_same ? "" : "\n stored bytes differ");
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Cpu6809, Differential, ::testing::ValuesIn(all_cases()),
                         [](const auto &info) { return PrintToString(info.param); });

} // namespace
