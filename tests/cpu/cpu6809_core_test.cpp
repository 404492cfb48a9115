// Run loop, events, IRQ entry, the trap opcode, CWAI and SYNC waits, and the
// register record.
#include "cpu_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cpu_test;

namespace {

constexpr int C = 0x01, Z = 0x04, N = 0x08, I = 0x10, F = 0x40, E = 0x80;
constexpr uint64_t NEVER = ~uint64_t{0};
constexpr int NOP = 0x12;
constexpr int SERVICE = 0x3000;

// NOPs from ORIGIN, and an IRQ vector to SERVICE holding NOPs too.
void start_nops(int cc)
{
    cpu6809_regs r = base_regs();
    r.cc = cc;
    start(r);
    for (int i = 0; i < 0x100; ++i) bus.memory[ORIGIN + i] = bus.memory[SERVICE + i] = NOP;
    poke(0xFFF8, {SERVICE >> 8, SERVICE & 0xFF});
}

struct EventLog {
    std::vector<uint64_t> at = {};
    uint64_t rearm = NEVER;   // next event cycle set by the callback; NEVER cancels
    bool leave = false;       // neither re-arm nor cancel
    bool raise_irq = false;
};

EventLog events;

void on_event(void *arg)
{
    auto *log = static_cast<EventLog *>(arg);
    log->at.push_back(cpu6809_get_cycles());
    if (log->raise_irq) cpu6809_set_irq(0, 1);
    if (!log->leave) cpu6809_set_event(log->rearm, on_event, arg);
}

void arm(uint64_t cycle, EventLog init = {})
{
    events = init;
    cpu6809_set_event(cycle, on_event, &events);
}

// The IRQ line is the OR of its sources; a reset leaves them to their
// devices.
TEST(Cpu6809Core, IrqLineIsTheOrOfItsSources)
{
    start(base_regs());
    cpu6809_set_irq(0, 1);
    cpu6809_set_irq(5, 1);
    cpu6809_set_irq(0, 0);
    EXPECT_EQ(cpu6809_irq_line, 1);
    cpu6809_reset();
    EXPECT_EQ(cpu6809_irq_line, 1);
    cpu6809_set_irq(5, 0);
    EXPECT_EQ(cpu6809_irq_line, 0);
    cpu6809_reset();
    EXPECT_EQ(cpu6809_irq_line, 0);
    cpu6809_set_irq(3, 1);
    start(base_regs());   // a new set-up clears every source
    EXPECT_EQ(cpu6809_irq_line, 0);
}

TEST(Cpu6809Core, ResetLoadsVectorAndMasks)
{
    cpu6809_regs r = base_regs();
    r.dp = 0x12;
    r.cc = 0;
    start(r);
    cpu6809_set_irq(0, 1);
    poke(0xFFFE, {0x45, 0x67});
    cpu6809_reset();
    const cpu6809_regs out = regs_now();
    EXPECT_EQ(out.pc, 0x4567);
    EXPECT_EQ(out.dp, 0);
    EXPECT_EQ(out.cc, I | F);
    EXPECT_EQ(cpu6809_irq_line, 1);   // the source still holds it
    EXPECT_EQ(out.cycles, 0u);
    EXPECT_EQ(out.event_cycle, NEVER);

    start_nops(0);
    cpu6809_run(10);
    cpu6809_reset();
    EXPECT_EQ(cpu6809_get_cycles(), 10u);
}

TEST(Cpu6809Core, RunStopsAtFirstBoundaryAtOrPastTarget)
{
    start_nops(I);
    EXPECT_EQ(cpu6809_run(5), 3);
    EXPECT_EQ(cpu6809_get_cycles(), 6u);
    EXPECT_EQ(cpu6809_run(7), 1);
    EXPECT_EQ(cpu6809_get_cycles(), 8u);
    EXPECT_EQ(regs_now().pc, ORIGIN + 4);
}

TEST(Cpu6809Core, RunAtOrBelowCounterDoesNothing)
{
    start_nops(0);
    cpu6809_run(4);
    arm(0);
    cpu6809_set_irq(0, 1);
    const cpu6809_regs before = regs_now();
    for (uint64_t target : {0u, 3u, 4u}) EXPECT_EQ(cpu6809_run(target), 0);
    const cpu6809_regs after = regs_now();
    EXPECT_EQ(after.pc, before.pc);
    EXPECT_EQ(after.s, before.s);
    EXPECT_EQ(after.cycles, before.cycles);
    EXPECT_TRUE(events.at.empty());
    EXPECT_TRUE(bus.log.empty());
}

TEST(Cpu6809Core, EventFiresBeforeTheNextInstruction)
{
    start_nops(I);
    arm(5, {.rearm = 9});
    cpu6809_run(12);
    EXPECT_EQ(events.at, (std::vector<uint64_t>{6, 10}));
}

TEST(Cpu6809Core, EventLeftInPlaceFiresBeforeEveryInstruction)
{
    start_nops(I);
    arm(4, {.leave = true});
    cpu6809_run(10);
    EXPECT_EQ(events.at, (std::vector<uint64_t>{4, 6, 8}));
}

TEST(Cpu6809Core, IrqMaskedUntilAndccClearsI)
{
    start_nops(I | F);
    poke(ORIGIN, {0x12, 0x1C, 0xEF});   // NOP; ANDCC #$EF
    cpu6809_set_irq(0, 1);
    cpu6809_step(2);
    EXPECT_EQ(regs_now().pc, ORIGIN + 3);
    EXPECT_EQ(cpu6809_get_cycles(), 5u);

    EXPECT_EQ(cpu6809_step(1), 19u + 2u);   // entry, then the first service NOP
    const cpu6809_regs r = regs_now();
    EXPECT_EQ(r.pc, SERVICE + 1);
    EXPECT_EQ(r.s, 0x8000 - 12);
    EXPECT_EQ(r.cc & (E | F | I), E | F | I);
    EXPECT_EQ(bus.memory[0x7FF4] & (E | F | I), E | F);   // stacked CC: E set, I still clear
    EXPECT_EQ(bus.memory[0x7FFE] << 8 | bus.memory[0x7FFF], ORIGIN + 3);
}

TEST(Cpu6809Core, RtiAfterInterruptPullsWholeState)
{
    start_nops(0);
    cpu6809_regs r = regs_now();
    r.a = 0x11, r.b = 0x22, r.x = 0x3344, r.cc = N | C;
    cpu6809_set_regs(&r, 0x01D);
    bus.memory[SERVICE] = 0x4F;       // CLRA
    bus.memory[SERVICE + 1] = 0x3B;   // RTI
    cpu6809_set_irq(0, 1);
    cpu6809_step(1);
    cpu6809_set_irq(0, 0);
    const uint64_t before = cpu6809_get_cycles();
    cpu6809_step(1);
    EXPECT_EQ(cpu6809_get_cycles() - before, 15u);
    const cpu6809_regs out = regs_now();
    EXPECT_EQ(out.pc, ORIGIN);
    EXPECT_EQ(out.s, 0x8000);
    EXPECT_EQ(out.a, 0x11);
    EXPECT_EQ(out.x, 0x3344);
    EXPECT_EQ(out.cc, E | N | C);
}

bool same_regs(const cpu6809_regs &p, const cpu6809_regs &q)
{
    return p.cc == q.cc && p.dp == q.dp && p.a == q.a && p.b == q.b && p.x == q.x && p.y == q.y && p.u == q.u &&
           p.s == q.s && p.pc == q.pc && p.cycles == q.cycles && p.event_cycle == q.event_cycle;
}

TEST(Cpu6809Core, RegisterRecordRoundTrip)
{
    start_nops(0);
    for (int cc = 0; cc < 256; ++cc) {
        cpu6809_regs r = regs_now();
        r.cc = cc, r.a = cc, r.b = 255 - cc, r.x = cc * 257, r.cycles = 1000u + cc, r.event_cycle = 77;
        cpu6809_set_regs(&r, 0x7FF);
        cpu6809_regs back = regs_now();
        EXPECT_EQ(back.cc, cc);
        cpu6809_set_regs(&back, 0x7FF);
        const cpu6809_regs again = regs_now();
        EXPECT_TRUE(same_regs(again, back));
        r.a ^= 0xFF;
        cpu6809_set_regs(&r, 0);   // mask 0 changes nothing
        const cpu6809_regs same = regs_now();
        EXPECT_TRUE(same_regs(same, back));
    }
}

TEST(Cpu6809Core, SetRegsReducesFieldsToTheirWidth)
{
    start_nops(0);
    cpu6809_regs r{};
    r.cc = 0x1FF, r.dp = -1, r.a = 0x1234, r.b = -2, r.x = 0x12345, r.y = -1, r.u = 0x10000, r.s = 0x7FFFFFFF;
    r.pc = -0x8000;
    cpu6809_set_regs(&r, 0x1FF);
    const cpu6809_regs out = regs_now();
    EXPECT_EQ(out.cc, 0xFF);
    EXPECT_EQ(out.dp, 0xFF);
    EXPECT_EQ(out.a, 0x34);
    EXPECT_EQ(out.b, 0xFE);
    EXPECT_EQ(out.x, 0x2345);
    EXPECT_EQ(out.y, 0xFFFF);
    EXPECT_EQ(out.u, 0);
    EXPECT_EQ(out.s, 0xFFFF);
    EXPECT_EQ(out.pc, 0x8000);
}

// Trap callbacks: what they see and what the replaced opcode then does.
struct TrapCase {
    const char *name;
    std::vector<int> code;              // at ORIGIN, starting with 0x02
    int result;                         // opcode handed back
    void (*edit)(cpu6809_regs *);
    int pc_after;
    unsigned cycles;
    int a_after;
    int trap_calls = 1;
};

void set_a_and_resume_at_2000(cpu6809_regs *r)
{
    r->a = 0x5A;
    r->pc = 0x2000;
}
void set_z(cpu6809_regs *r) { r->cc |= Z; }
void set_n(cpu6809_regs *r) { r->cc |= N; }

const TrapCase trap_cases[] = {
    {"nop_resumes_after_trap_byte", {0x02, 0x12}, 0x12, nullptr, ORIGIN + 1, 2, 0},
    {"bpl_takes_offset_after_trap_byte", {0x02, 0x10}, 0x2A, nullptr, ORIGIN + 2 + 0x10, 3, 0},
    {"bpl_sees_flags_set_by_callback", {0x02, 0x10}, 0x2A, set_n, ORIGIN + 2, 3, 0},
    {"record_edits_registers_and_pc", {0x02}, 0x12, set_a_and_resume_at_2000, 0x2000, 2, 0x5A},
    {"replaced_lda_immediate", {0x02, 0x77}, 0x86, nullptr, ORIGIN + 2, 2, 0x77},
    {"prefix_takes_page_opcode_after_trap", {0x02, 0x27, 0x00, 0x08}, 0x10, set_z, ORIGIN + 4 + 8, 6, 0},
    {"trap_byte_handed_back_does_not_reenter", {0x02}, 0x02, nullptr, ORIGIN + 1, 0, 0},
    {"result_out_of_range_is_reduced", {0x02}, 0x112, nullptr, ORIGIN + 1, 2, 0},
};

std::string PrintToString(const TrapCase &c) { return c.name; }

class Trap : public ::testing::TestWithParam<TrapCase> {};

TEST_P(Trap, HandsRecordToCallback)
{
    const TrapCase &c = GetParam();
    cpu6809_regs r = base_regs();
    r.cc = C;
    start(r);
    int at = ORIGIN;
    for (int b : c.code) bus.memory[at++] = static_cast<uint8_t>(b);
    bus.trap_result = c.result;
    bus.trap_edit = c.edit;
    EXPECT_EQ(cpu6809_step(1), c.cycles);
    EXPECT_EQ(bus.trap_calls, c.trap_calls);
    EXPECT_EQ(bus.trap_seen.pc, ORIGIN + 1);
    EXPECT_EQ(bus.trap_seen.cc, C);
    const cpu6809_regs out = regs_now();
    EXPECT_EQ(out.pc, c.pc_after);
    EXPECT_EQ(out.a, c.a_after);
}

INSTANTIATE_TEST_SUITE_P(Cpu6809, Trap, ::testing::ValuesIn(trap_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Cpu6809Wait, CwaiStacksThenWaitsAndEntersWithoutPushing)
{
    start_nops(I | F | N);
    poke(ORIGIN, {0x3C, 0xEF});   // CWAI #$EF: clears I
    arm(100, {.raise_irq = true});
    EXPECT_EQ(cpu6809_run(60), 1);
    EXPECT_EQ(cpu6809_get_cycles(), 60u);   // waited up to the target
    // The record shows the processor as before the CWAI; the frame is pushed.
    cpu6809_regs r = regs_now();
    EXPECT_EQ(r.s, 0x8000);
    EXPECT_EQ(r.pc, ORIGIN);
    EXPECT_EQ(r.cc, I | F | N);
    EXPECT_EQ(bus.memory[0x7FF4], E | F | N);
    EXPECT_EQ(bus.memory[0x7FFE] << 8 | bus.memory[0x7FFF], ORIGIN + 2);

    bus.log.clear();
    cpu6809_run(200);
    ASSERT_EQ(events.at, (std::vector<uint64_t>{100}));   // on time during the wait
    r = regs_now();
    EXPECT_EQ(r.s, 0x8000 - 12);   // no second push
    EXPECT_EQ(r.cc & (E | I), E | I);
    EXPECT_EQ(bus.log.front(), (Logged{Access::read_word, 0xFFF8, SERVICE}));
    // Entry finishes 7 cycles after the event, then the service NOPs run.
    EXPECT_EQ(r.pc, SERVICE + (200 - 107 + 1) / 2);
}

TEST(Cpu6809Wait, CwaiCostsItsTableCyclesStackingIncluded)
{
    start_nops(0);
    poke(ORIGIN, {0x3C, 0xFF});
    EXPECT_EQ(cpu6809_step(1), 20u);
}

TEST(Cpu6809Wait, MaskedCwaiWaitsUntilReset)
{
    start_nops(I);
    poke(ORIGIN, {0x3C, 0xFF});   // keeps I set
    cpu6809_set_irq(0, 1);
    cpu6809_run(1000);
    EXPECT_EQ(regs_now().pc, ORIGIN);   // still waiting in the CWAI
    EXPECT_EQ(cpu6809_run(2000), 0);   // a pending wait resumes on the next run
    EXPECT_EQ(cpu6809_get_cycles(), 2000u);
    poke(0xFFFE, {(ORIGIN + 2) >> 8, (ORIGIN + 2) & 0xFF});
    cpu6809_reset();
    EXPECT_EQ(cpu6809_run(2010), 5);
    EXPECT_EQ(regs_now().pc, ORIGIN + 7);
}

TEST(Cpu6809Wait, SyncWithMaskedIrqContinues)
{
    start_nops(I);
    poke(ORIGIN, {0x13});
    cpu6809_run(50);
    EXPECT_EQ(cpu6809_get_cycles(), 50u);
    EXPECT_EQ(regs_now().pc, ORIGIN);   // waiting in the SYNC
    cpu6809_set_irq(0, 1);
    EXPECT_EQ(cpu6809_run(52), 1);
    const cpu6809_regs r = regs_now();
    EXPECT_EQ(r.pc, ORIGIN + 2);
    EXPECT_EQ(r.s, 0x8000);
}

TEST(Cpu6809Wait, SyncWithUnmaskedIrqTakesInterrupt)
{
    start_nops(0);
    poke(ORIGIN, {0x13});
    arm(30, {.raise_irq = true});
    cpu6809_run(60);
    const cpu6809_regs r = regs_now();
    EXPECT_EQ(r.s, 0x8000 - 12);
    EXPECT_EQ(bus.memory[0x7FFE] << 8 | bus.memory[0x7FFF], ORIGIN + 1);
    EXPECT_EQ(r.pc, SERVICE + (60 - 49 + 1) / 2);   // entry 30..49, then NOPs
}

TEST(Cpu6809Wait, StepDuringWaitAdvancesOnlyToEvent)
{
    start_nops(0);
    poke(ORIGIN, {0x13});
    cpu6809_step(1);
    EXPECT_EQ(cpu6809_step(3), 0u);
    arm(40, {.leave = false});
    EXPECT_EQ(cpu6809_step(1), 36u);
    EXPECT_EQ(cpu6809_get_cycles(), 40u);
}

TEST(Cpu6809Wait, RegisterRecordDuringWaitRunsTheInstructionAgain)
{
    start_nops(I);
    poke(ORIGIN, {0x13});
    cpu6809_run(20);
    cpu6809_regs r = regs_now();
    r.cycles = 30;
    cpu6809_set_regs(&r, 0x600);   // the counters only: still waiting
    EXPECT_EQ(cpu6809_get_cycles(), 30u);
    EXPECT_EQ(cpu6809_run(40), 0);
    cpu6809_set_regs(&r, 0x7FF);   // the same registers: SYNC runs again
    EXPECT_EQ(cpu6809_run(50), 1);
    EXPECT_EQ(regs_now().pc, ORIGIN);
    r.pc = ORIGIN + 8;             // another context
    cpu6809_set_regs(&r, 0x100);
    EXPECT_EQ(cpu6809_run(52), 1);
    EXPECT_EQ(regs_now().pc, ORIGIN + 9);
}

// A register record taken during a wait, loaded after a reset (as a snapshot
// is restored), runs the program on exactly as if it had never been taken:
// the waiting instruction runs again, the interrupt comes, RTI returns after
// the instruction with the stack as it was.
struct IrqPulse {
    uint64_t on, off;
};
IrqPulse pulse;

void pulse_irq(void *)
{
    if (cpu6809_get_cycles() < pulse.off) {
        cpu6809_set_irq(0, 1);
        cpu6809_set_event(pulse.off, pulse_irq, nullptr);
    } else {
        cpu6809_set_irq(0, 0);
        cpu6809_set_event(NEVER, pulse_irq, nullptr);
    }
}

TEST(Cpu6809Wait, RecordTakenDuringWaitRestoresARunningProgram)
{
    const struct {
        const char *name;
        std::vector<int> code;
        int cc;
    } cases[] = {
        {"CWAI #$EF", {0x3C, 0xEF}, I | F | N},
        {"SYNC", {0x13}, N},
    };
    constexpr int RTI = 0x3B;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Runs the wait from the start to `stop`, with an IRQ from 100 to 110.
        auto begin = [&](uint64_t stop) {
            start_nops(c.cc);
            for (size_t i = 0; i < c.code.size(); ++i) bus.memory[ORIGIN + i] = static_cast<uint8_t>(c.code[i]);
            bus.memory[SERVICE] = RTI;
            pulse = {100, 110};
            cpu6809_set_event(pulse.on, pulse_irq, nullptr);
            cpu6809_run(stop);
        };
        begin(300);
        const cpu6809_regs straight = regs_now();
        ASSERT_EQ(straight.s, 0x8000);
        ASSERT_GT(straight.pc, ORIGIN + static_cast<int>(c.code.size()));

        begin(60);
        const cpu6809_regs saved = regs_now();
        EXPECT_EQ(saved.pc, ORIGIN);
        EXPECT_EQ(saved.s, 0x8000);
        EXPECT_EQ(saved.cc, c.cc);
        cpu6809_reset();
        cpu6809_set_regs(&saved, 0x7FF);
        cpu6809_set_event(pulse.on, pulse_irq, nullptr);
        cpu6809_run(300);
        const cpu6809_regs restored = regs_now();
        EXPECT_EQ(restored.pc, straight.pc);
        EXPECT_EQ(restored.s, straight.s);
        EXPECT_EQ(restored.cc, straight.cc);
        EXPECT_EQ(restored.cycles, straight.cycles);
    }
}

// Setting registers during a CWAI wait: the fields not given are those of
// the record, so the processor restarts before the CWAI with the new value.
TEST(Cpu6809Wait, ChangingARegisterDuringCwaiRunsItAgain)
{
    start_nops(I);
    poke(ORIGIN, {0x3C, 0xEF});
    cpu6809_run(40);
    cpu6809_regs r{};
    r.a = 0x5A;
    cpu6809_set_regs(&r, 0x004);
    cpu6809_regs now = regs_now();
    EXPECT_EQ(now.pc, ORIGIN);
    EXPECT_EQ(now.s, 0x8000);
    EXPECT_EQ(now.cc, I);
    EXPECT_EQ(cpu6809_step(1), 20u);   // the CWAI again, pushing the new A
    EXPECT_EQ(bus.memory[0x8000 - 11], 0x5A);
    EXPECT_EQ(regs_now().s, 0x8000);   // waiting again, shown before the CWAI
}

// A prefixed trap byte is still the trap: the callback sees PC past it.
TEST(Cpu6809Trap, PrefixedTrapByteTraps)
{
    for (int prefix : {0x10, 0x11}) {
        start(base_regs());
        poke(ORIGIN, {prefix, 0x02, 0x12});
        bus.trap_result = 0x12;
        EXPECT_EQ(cpu6809_step(1), 3u);   // the prefix's cycle and the NOP's two
        EXPECT_EQ(bus.trap_calls, 1);
        EXPECT_EQ(bus.trap_seen.pc, ORIGIN + 2);
        EXPECT_EQ(regs_now().pc, ORIGIN + 2);
    }
}

// Halt and catch fire: the processor stops fetching, cycles still pass up
// to each run's target, the event still fires, no interrupt is taken, and
// only a reset restarts it. The record shows it at the halting opcode, so a
// record loaded back halts again.
TEST(Cpu6809Halt, StopsUntilReset)
{
    for (const std::vector<int> &code : {std::vector<int>{0x14}, {0x15}, {0xCD}, {0x10, 0x14}, {0x11, 0xCD}}) {
        SCOPED_TRACE(code.size() == 1 ? code[0] : code[1]);
        start_nops(0);
        for (size_t i = 0; i < code.size(); ++i) bus.memory[ORIGIN + 1 + i] = static_cast<uint8_t>(code[i]);
        arm(500, {.raise_irq = true});
        EXPECT_EQ(cpu6809_run(100), 2);   // the NOP, then the halt
        EXPECT_EQ(cpu6809_get_cycles(), 100u);
        EXPECT_EQ(cpu6809_run(1000), 0);
        EXPECT_EQ(cpu6809_get_cycles(), 1000u);
        EXPECT_EQ(events.at, (std::vector<uint64_t>{500}));
        cpu6809_regs r = regs_now();
        EXPECT_EQ(r.pc, ORIGIN + 1);   // at the halting instruction, its prefix included
        EXPECT_EQ(r.s, 0x8000);                                     // no interrupt entry
        bus.log.clear();
        cpu6809_step(3);
        EXPECT_TRUE(bus.log.empty());

        cpu6809_reset();
        cpu6809_set_irq(0, 0);
        cpu6809_set_regs(&r, 0x7FF);   // a record taken while halted halts again
        EXPECT_EQ(cpu6809_run(1100), 1);
        EXPECT_EQ(cpu6809_get_cycles(), 1100u);
        EXPECT_EQ(regs_now().pc, r.pc);

        poke(0xFFFE, {SERVICE >> 8, SERVICE & 0xFF});
        cpu6809_reset();
        EXPECT_EQ(cpu6809_run(1110), 5);   // the NOPs from the reset vector
        EXPECT_EQ(regs_now().pc, SERVICE + 5);
    }
}

// Memory full of prefixes is one instruction that never ends: the
// processor halts rather than hang the caller.
TEST(Cpu6809Halt, EndlessPrefixesHalt)
{
    for (bool paged : {false, true}) {
        start(base_regs());
        for (auto &byte : bus.memory) byte = 0x10;
        static uint8_t *pages[16];
        for (int i = 0; i < 16; ++i) pages[i] = bus.memory + i * 4096;
        cpu6809_interface ops = interface;
        if (paged) ops.fetch_pages = pages;
        cpu6809_init(&ops);
        EXPECT_EQ(cpu6809_run(200000), 1) << paged;
        EXPECT_EQ(cpu6809_get_cycles(), 200000u);
        cpu6809_init(&interface);
    }
}

// What a read callback sees of the step it is part of: the step's first
// cycle, which for the first instruction after an interrupt entry is the
// entry's first cycle.
struct StepSeen {
    uint64_t step, cycles;
};
std::vector<StepSeen> steps_seen;

int probe_read(int address)
{
    steps_seen.push_back({cpu6809_iteration_cycle(), cpu6809_get_cycles()});
    return read_byte(address);
}

constexpr cpu6809_interface probe_interface = {fetch, probe_read, read_word, write_byte, write_word, trap};

TEST(Cpu6809Run, IterationCycleIsTheFirstCycleOfTheStep)
{
    struct Case {
        int cc;
        int irq;
        uint64_t target;
        uint64_t step, cycles;
    };
    const Case cases[] = {
        {I, 0, 7, 2, 7},     // NOP, then LDA $2000 from cycle 2 to 7
        {0, 1, 24, 0, 24},   // IRQ entry (19 cycles) and LDA $2000 in one step
    };
    for (const Case &c : cases) {
        start_nops(c.cc);
        poke(ORIGIN + 1, {0xB6, 0x20, 0x00});   // LDA $2000
        poke(SERVICE, {0xB6, 0x20, 0x00});
        cpu6809_init(&probe_interface);
        cpu6809_set_irq(0, c.irq);
        steps_seen.clear();
        cpu6809_run(c.target);
        cpu6809_set_irq(0, 0);
        ASSERT_EQ(steps_seen.size(), 1u) << c.cc;
        EXPECT_EQ(steps_seen[0].step, c.step) << c.cc;
        EXPECT_EQ(steps_seen[0].cycles, c.cycles) << c.cc;
    }
}

// The same program, events, waits and counter changes from any cycle
// count: every cycle seen by the callbacks, by the event and after each run
// lies at the same distance from the start, whether the count starts at 0,
// passes 2^32 on the way or starts far beyond it, through the callbacks and
// with pages. One wait lasts more than 2^32 cycles.
struct Seen {
    uint64_t origin = 0;
    std::vector<uint64_t> log;   // cycle and iteration cycle, less the origin
    int stores = 0;
    int events = 0;
};
Seen seen;

void note()
{
    seen.log.push_back(cpu6809_get_cycles() - seen.origin);
    seen.log.push_back(cpu6809_iteration_cycle() - seen.origin);
}

// Every 37 cycles the IRQ line rises, which ends the program's SYNC; the
// event stops re-arming after its eighth firing, so that the next SYNC
// lasts until the run's target.
void raise_line(void *)
{
    note();
    cpu6809_set_irq(0, 1);
    const uint64_t next = ++seen.events < 8 ? cpu6809_get_cycles() + 37 : NEVER;
    cpu6809_set_event(next, raise_line, nullptr);
}

// 0x7F00 lowers the line; the fourth store moves the count 1000 cycles on.
void store_and_note(int address, int value)
{
    note();
    if (address == 0x7F00) cpu6809_set_irq(0, 0);
    if (++seen.stores == 4) {
        cpu6809_regs r{};
        r.cycles = cpu6809_get_cycles() + 1000;
        cpu6809_set_regs(&r, 0x200);
    }
    write_byte(address, value);
}

TEST(Cpu6809Run, SameFromAnyCycleCount)
{
    constexpr uint64_t origins[] = {0, (uint64_t{1} << 32) - 100, (uint64_t{5} << 32) - 3};
    constexpr uint64_t long_wait = uint64_t{5} << 30 | 12345;   // past 2^32 cycles
    static uint8_t *pages[16];
    for (int i = 0; i < 16; ++i) pages[i] = bus.memory + i * 4096;
    std::vector<uint64_t> first;
    for (bool paged : {false, true})
        for (uint64_t origin : origins) {
            SCOPED_TRACE(testing::Message() << "origin " << origin << (paged ? " with pages" : ""));
            cpu6809_regs r = base_regs();
            r.cc = I;
            r.cycles = origin;
            start(r);
            // STA $7F00; NOP; SYNC; NOP; BRA back to the STA
            poke(ORIGIN, {0xB7, 0x7F, 0x00, 0x12, 0x13, 0x12, 0x20, 0xF8});
            cpu6809_interface ops = interface;
            ops.write_byte = store_and_note;
            if (paged) ops.fetch_pages = ops.read_pages = pages;
            cpu6809_init(&ops);
            cpu6809_set_regs(&r, 0x7FF);
            seen = Seen{origin, {}, 0, 0};
            cpu6809_set_event(origin + 30, raise_line, nullptr);
            for (uint64_t target : {uint64_t{5}, uint64_t{100}, uint64_t{101}, uint64_t{1500}, uint64_t{2000},
                                    2000 + long_wait, 2100 + long_wait}) {
                seen.log.push_back(static_cast<uint64_t>(cpu6809_run(origin + target)));
                note();
            }
            EXPECT_EQ(cpu6809_get_cycles() - origin, 2100 + long_wait);   // still in the long SYNC
            if (first.empty()) first = seen.log;
            else EXPECT_EQ(seen.log, first);
        }
    EXPECT_EQ(seen.events, 8);
    EXPECT_EQ(seen.stores, 9);
    // The last two runs: waiting (no instruction) up to their targets, the
    // iteration cycle that of the start of the wait's step.
    ASSERT_GE(first.size(), 6u);
    EXPECT_EQ(std::vector<uint64_t>(first.end() - 6, first.end()),
              (std::vector<uint64_t>{0, 2000 + long_wait, 2000, 0, 2100 + long_wait, 2000 + long_wait}));
    cpu6809_set_irq(0, 0);
    cpu6809_init(&interface);
}

} // namespace
