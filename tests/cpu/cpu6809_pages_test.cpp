// The page tables of plain memory change nothing but the path: a program
// run with fetch, read and write pages (some pages left to the callbacks)
// ends with the same registers, cycles and memory as through the callbacks
// alone, and the pages left null see the same accesses in the same order.
#include "cpu_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace cpu_test;

namespace {

struct outcome {
    cpu6809_regs regs;
    std::vector<uint8_t> memory;
    std::vector<Logged> io_log;   // accesses to the callback-only page 0x7000-0x7FFF
};

struct program {
    const char *name;
    int origin;
    std::vector<int> bytes;
};

// origin, bytes; every program ends in BRA * at its last two bytes.
const program programs[] = {
    // BSR whose push overwrites its own offset byte: the offset is the one fetched.
    {"bsr over its own operand", 0x2000, {0x10, 0xCE, 0x20, 0x0A, 0x20, 0x01, 0x12, 0x8D, 0x02, 0x20, 0xFE, 0x20, 0xFE}},
    // An instruction that crosses from page 0x1000 into 0x2000 (LDX #$1234 at 0x1FFE).
    {"instruction across pages", 0x1FFE, {0x8E, 0x12, 0x34, 0xBF, 0x30, 0x00, 0x20, 0xFE}},
    // Word loads and stores at the last byte of a page, and into the callback page.
    {"words at page ends", 0x2000,
     {0xCC, 0xAB, 0xCD, 0xFD, 0x2F, 0xFF, 0xBE, 0x2F, 0xFF, 0xFD, 0x6F, 0xFF, 0xFD, 0x70, 0x10,
      0xB6, 0x70, 0x10, 0x10, 0xBE, 0x6F, 0xFF, 0x34, 0x76, 0x35, 0x76, 0x20, 0xFE}},
    // Stack on the callback page, indirect indexed through it, a loop.
    {"stack and indirection on the callback page", 0x3000,
     {0x10, 0xCE, 0x70, 0x80, 0x8E, 0x30, 0x40, 0xBF, 0x70, 0x20, 0xC6, 0x10, 0xA6, 0x9F, 0x70, 0x20,
      0x34, 0x06, 0x35, 0x06, 0x5A, 0x26, 0xF4, 0x6C, 0x98, 0x20, 0x20, 0xFE}},
};

uint8_t *pages_fetch[16];
uint8_t *pages_read[16];
uint8_t *pages_write[16];

outcome run(const program &p, bool paged)
{
    cpu6809_interface ops = interface;
    if (paged) {
        for (int i = 0; i < 16; ++i) pages_fetch[i] = pages_read[i] = pages_write[i] = bus.memory + i * 4096;
        pages_read[7] = pages_write[7] = nullptr;   // 0x7000-0x7FFF through the callbacks
        pages_write[15] = nullptr;
        ops.fetch_pages = pages_fetch;
        ops.read_pages = pages_read;
        ops.write_pages = pages_write;
    }
    start(base_regs());
    for (size_t i = 0; i < p.bytes.size(); ++i) bus.memory[(p.origin + i) & 0xFFFF] = static_cast<uint8_t>(p.bytes[i]);
    cpu6809_init(&ops);
    cpu6809_regs r = base_regs();
    r.pc = p.origin;
    cpu6809_set_regs(&r, 0x7FF);
    bus.log.clear();
    for (uint64_t target = 7; target < 2000; target += 7) cpu6809_run(target);
    outcome o{regs_now(), std::vector<uint8_t>(bus.memory, bus.memory + 65536), {}};
    for (const Logged &l : bus.log)
        if ((l.address >> 12) == 7) o.io_log.push_back(l);
    return o;
}

TEST(pages, same_outcome_as_the_callbacks)
{
    for (const program &p : programs) {
        SCOPED_TRACE(p.name);
        const outcome plain = run(p, false);
        const outcome paged = run(p, true);
        EXPECT_EQ(paged.regs.pc, plain.regs.pc);
        EXPECT_EQ(paged.regs.cc, plain.regs.cc);
        EXPECT_EQ(paged.regs.a, plain.regs.a);
        EXPECT_EQ(paged.regs.b, plain.regs.b);
        EXPECT_EQ(paged.regs.x, plain.regs.x);
        EXPECT_EQ(paged.regs.y, plain.regs.y);
        EXPECT_EQ(paged.regs.s, plain.regs.s);
        EXPECT_EQ(paged.regs.u, plain.regs.u);
        EXPECT_EQ(paged.regs.cycles, plain.regs.cycles);
        EXPECT_TRUE(paged.memory == plain.memory);
        EXPECT_TRUE(paged.io_log == plain.io_log);
    }
    cpu6809_init(&interface);
    EXPECT_EQ(run(programs[0], true).regs.pc, 0x200B);   // the fetched offset, not the pushed byte
    EXPECT_FALSE(run(programs[3], true).io_log.empty());
    cpu6809_init(&interface);
}

// The callback-written byte addresses of a log, a word counting as two.
std::vector<int> written_bytes(const std::vector<Logged> &log, int page)
{
    std::vector<int> bytes;
    for (const Logged &l : log) {
        if (l.kind != Access::write_byte && l.kind != Access::write_word) continue;
        for (int i = 0; i < (l.kind == Access::write_word ? 2 : 1); ++i)
            if (((l.address + i) & 0xFFFF) >> 12 == page) bytes.push_back((l.address + i) & 0xFFFF);
    }
    return bytes;
}

struct report {
    int address, count;
};
std::vector<report> reports;

// PSHS, PULS, PSHU and PULU of every postbyte, with the stack where its
// bytes fall in one page of plain memory, in one page of reported memory
// (page 6), on the callback page (7), across page boundaries and across
// 0x0000: with pages, the same registers, cycles and memory as through the
// callbacks alone, the same accesses on the callback page, and every byte
// that the callbacks would have stored in page 6 stored by a callback or
// reported, a push in one page as one report.
TEST(pages, stacking_matches_the_callbacks)
{
    constexpr int stack_tops[] = {0x3800, 0x6800, 0x7800, 0x3004, 0x2FFC, 0x6004,
                                  0x7004, 0x6FFC, 0x0004, 0x0000, 0xFFFC, 0xFFF8};
    constexpr int reported_page = 6, other_stack = 0x9000;
    static uint8_t *push_pages[16];
    push_pages[reported_page] = bus.memory + reported_page * 4096;
    // The bytes a step may touch: 16 on each side of either stack pointer.
    const auto window = [](int top, int i) { return (i < 32 ? top - 16 + i : other_stack - 16 + i - 32) & 0xFFFF; };
    const auto pattern = [](int address) { return static_cast<uint8_t>(address * 7 + (address >> 8) * 13 + 1); };

    struct result {
        cpu6809_regs regs;
        std::vector<Logged> log;
        std::vector<uint8_t> bytes;   // the window
    };
    start(base_regs());
    const auto step_once = [&](int opcode, int mask, int top, bool paged) {
        cpu6809_interface ops = interface;
        if (paged) {
            for (int i = 0; i < 16; ++i) pages_fetch[i] = pages_read[i] = pages_write[i] = bus.memory + i * 4096;
            pages_read[7] = pages_write[7] = pages_write[reported_page] = nullptr;
            ops.fetch_pages = pages_fetch;
            ops.read_pages = pages_read;
            ops.write_pages = pages_write;
            ops.push_pages = push_pages;
            ops.pushed = [](int address, int count) { reports.push_back({address, count}); };
        }
        cpu6809_regs r = base_regs();
        r.cc = 0x50, r.a = 0x12, r.b = 0x34, r.dp = 0x56, r.x = 0x789A, r.y = 0xBCDE;
        const bool on_s = opcode == 0x34 || opcode == 0x35;
        (on_s ? r.s : r.u) = top;
        (on_s ? r.u : r.s) = other_stack;
        for (int i = 0; i < 64; ++i) bus.memory[window(top, i)] = pattern(window(top, i));
        poke(ORIGIN, {opcode, mask});
        cpu6809_init(&ops);
        cpu6809_set_regs(&r, 0x7FF);
        bus.log.clear();
        reports.clear();
        cpu6809_step(1);
        result out{regs_now(), bus.log, {}};
        for (int i = 0; i < 64; ++i) out.bytes.push_back(bus.memory[window(top, i)]);
        return out;
    };

    int failures = 0;
    for (int opcode : {0x34, 0x35, 0x36, 0x37})
        for (int top : stack_tops)
            for (int mask = 0; mask < 256 && failures < 5; ++mask) {
                const result plain = step_once(opcode, mask, top, false);
                const result paged = step_once(opcode, mask, top, true);
                std::vector<int> stored = written_bytes(paged.log, reported_page);
                bool reports_in_one_page = reports.size() <= 1;
                for (const report &rep : reports) {
                    reports_in_one_page = reports_in_one_page && rep.count >= 1 && rep.count <= 12 &&
                                          rep.address >> 12 == reported_page &&
                                          (rep.address + rep.count - 1) >> 12 == reported_page;
                    for (int i = 0; i < rep.count; ++i) stored.push_back(rep.address + i);
                }
                std::vector<int> expected = written_bytes(plain.log, reported_page);
                std::sort(stored.begin(), stored.end());
                std::sort(expected.begin(), expected.end());
                std::vector<Logged> plain_io, paged_io;
                for (const Logged &l : plain.log)
                    if (l.address >> 12 == 7) plain_io.push_back(l);
                for (const Logged &l : paged.log)
                    if (l.address >> 12 == 7) paged_io.push_back(l);
                const cpu6809_regs &p = paged.regs, &q = plain.regs;
                const bool same = p.cc == q.cc && p.a == q.a && p.b == q.b && p.dp == q.dp && p.x == q.x &&
                                  p.y == q.y && p.u == q.u && p.s == q.s && p.pc == q.pc && p.cycles == q.cycles &&
                                  paged.bytes == plain.bytes && paged_io == plain_io && stored == expected &&
                                  reports_in_one_page;
                if (!same) {
                    ++failures;
                    ADD_FAILURE() << "opcode " << std::hex << opcode << " postbyte " << mask << " stack " << top;
                }
            }
    cpu6809_init(&interface);
}

// An event armed from inside a run, earlier than the run's target, still
// fires at the first instruction boundary at or past its cycle.
TEST(pages, event_armed_inside_a_run_fires_on_time)
{
    start(base_regs());
    poke(ORIGIN, {0x12, 0x12, 0x12, 0x12, 0x12, 0x12, 0x20, 0xF8});   // NOPs, BRA back
    static uint64_t fired_at;
    fired_at = 0;
    cpu6809_set_event(~uint64_t{0}, nullptr, nullptr);
    // The trap-free way to arm from inside: an event at 4 that re-arms at 11.
    cpu6809_set_event(4, [](void *) {
        if (!fired_at) cpu6809_set_event(11, [](void *) {
            fired_at = cpu6809_get_cycles();
            cpu6809_set_event(~uint64_t{0}, nullptr, nullptr);
        }, nullptr);
    }, nullptr);
    cpu6809_run(100);
    EXPECT_EQ(fired_at, 12u);   // NOPs of 2 cycles: boundaries 10, 12
}

// A store that raises the IRQ line inside a long run: the interrupt is taken
// before the next instruction when I is clear, and right after the ANDCC
// that clears I when it was set, through the callbacks and with pages.
TEST(pages, irq_raised_by_a_store_is_taken_at_the_next_boundary)
{
    struct irq_case {
        int cc;
        std::vector<int> code;
        int stacked_pc;
    };
    const irq_case cases[] = {
        // LDA #1; STA $7F00; NOP; BRA *
        {0x00, {0x86, 0x01, 0xB7, 0x7F, 0x00, 0x12, 0x20, 0xFE}, ORIGIN + 5},
        // LDA #1; STA $7F00; NOP; ANDCC #$EF; NOP; BRA *
        {0x10, {0x86, 0x01, 0xB7, 0x7F, 0x00, 0x12, 0x1C, 0xEF, 0x12, 0x20, 0xFE}, ORIGIN + 8},
    };
    constexpr int service = 0x3000;
    for (bool paged : {false, true}) {
        for (const irq_case &c : cases) {
            SCOPED_TRACE(paged ? "pages" : "callbacks");
            cpu6809_interface ops = interface;
            // 0x7F00 is the IRQ line: a store of 1 raises it, 0 lowers it.
            ops.write_byte = [](int address, int value) {
                if (address == 0x7F00) cpu6809_set_irq(0, value);
                write_byte(address, value);
            };
            if (paged) {
                for (int i = 0; i < 16; ++i) pages_fetch[i] = pages_read[i] = pages_write[i] = bus.memory + i * 4096;
                pages_read[7] = pages_write[7] = nullptr;
                ops.fetch_pages = pages_fetch;
                ops.read_pages = pages_read;
                ops.write_pages = pages_write;
            }
            cpu6809_regs r = base_regs();
            r.cc = c.cc;
            start(r);
            cpu6809_init(&ops);
            cpu6809_set_regs(&r, 0x7FF);
            for (size_t i = 0; i < c.code.size(); ++i) bus.memory[ORIGIN + i] = static_cast<uint8_t>(c.code[i]);
            poke(0xFFF8, {service >> 8, service & 0xFF});
            poke(service, {0x86, 0x00, 0xB7, 0x7F, 0x00, 0x20, 0xFE});   // LDA #0; STA $7F00; BRA *
            cpu6809_run(500);
            const cpu6809_regs now = regs_now();
            EXPECT_EQ(now.pc, service + 5);
            EXPECT_EQ(now.s, 0x8000 - 12);
            EXPECT_EQ(bus.memory[0x7FFE] << 8 | bus.memory[0x7FFF], c.stacked_pc);
            EXPECT_EQ(cpu6809_irq_line, 0);
        }
    }
    cpu6809_init(&interface);
}

} // namespace
