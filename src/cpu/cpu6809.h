// MC6809 processor core: a table-driven, cycle-counting interpreter.
//
// Usage: cpu6809_init() once with the machine's bus callbacks, cpu6809_reset()
// at every reset, then cpu6809_run() repeatedly with growing cycle targets.
// cpu6809_set_event() and cpu6809_get_cycles() may be called at any time,
// including from inside the callbacks and the event callback; the register
// record is read and replaced between runs.
//
// The core touches memory only through the callbacks, or through the page
// tables of plain memory and of reported pushes that the interface may add.
// Page-1 opcode 0x02 is a trap: the core hands the register record to the
// trap callback, which returns the opcode to execute in place of the trap
// byte.
//
// The undocumented opcodes run as on the chip (see cpu6809_tables.h). The
// halt-and-catch-fire ones (0x14, 0x15, 0xCD) stop the processor as a
// frozen bus would: it fetches nothing more and takes no interrupt, while
// cycles still pass in cpu6809_run (so the event fires and the frame goes
// on) as in a wait; only cpu6809_reset restarts it. The register record
// shows it at the halting opcode.
//
// CWAI and SYNC wait inside the core: a wait consumes emulated cycles up to
// the run target or the scheduled event, whichever comes first, the event
// still fires on time, and a wait still pending when cpu6809_run returns
// goes on in the next run. SYNC ends when cpu6809_irq_line is set; CWAI when
// an interrupt is accepted. cpu6809_reset ends any wait.
//
// The IRQ input is the OR of its sources: each device that drives it owns
// one source number (0-31) and sets its level with cpu6809_set_irq, at any
// time, callbacks included. cpu6809_irq_line shows the OR, read-only: only
// the sources change it; cpu6809_init clears every source, and
// cpu6809_reset leaves them as their devices set them.
//
// The register record shows a waiting processor as it was before the
// waiting instruction: PC at the CWAI or SYNC, and for CWAI S before its
// 12-byte push and CC before its AND. A saved record therefore restores a
// running program: loading it runs the instruction again. A
// cpu6809_set_regs that sets any register of a waiting processor ends the
// wait and starts from that record with the fields given, so the waiting
// instruction runs again; one that sets only the counters leaves the wait.
//
// cpu6809_iteration_cycle, called from a callback, gives the cycle at which
// the processor began the step that runs the current instruction: the
// instruction's first cycle, or the first cycle of the interrupt entry or
// of the end of the wait that came just before it in the same step.
//
// cpu6809_disassemble writes one NUL-terminated line of fewer than 64
// characters into out, which must hold 64.
#pragma once

#include <cstdint>
#include <initializer_list>

struct cpu6809_regs {
    int32_t cc, dp, a, b, x, y, u, s, pc;
    uint64_t cycles, event_cycle;
};

// The record's fields in a snapshot's order: cc ... pc as 32-bit ints, then
// the cycle counter and the event cycle. A writer and a reader walk the same
// function (io.i32 and io.u64 take a reference).
template <class Io>
void cpu6809_walk_fields(cpu6809_regs &r, Io &io) {
    for (int32_t *v : {&r.cc, &r.dp, &r.a, &r.b, &r.x, &r.y, &r.u, &r.s, &r.pc}) io.i32(*v);
    io.u64(r.cycles);
    io.u64(r.event_cycle);
}

struct cpu6809_interface {
    void (*fetch)(int address, uint8_t *buffer);   // fills 5 bytes
    int  (*read_byte)(int address);
    int  (*read_word)(int address);
    void (*write_byte)(int address, int value);
    void (*write_word)(int address, int value);
    int  (*trap)(cpu6809_regs *regs);
    // Optional shortcuts for plain memory, left null by callers that want
    // every access through the callbacks. Each is a table of 16 pointers to
    // 4 KB pages (page n = addresses n * 4096 ...), read live: the core keeps
    // the table's address, so a bank switch that rewrites an entry takes
    // effect at once. fetch_pages needs all 16 entries and replaces fetch.
    // In read_pages and write_pages a null entry sends that page's accesses
    // to the callbacks, which keep I/O, display memory and ROM to themselves;
    // a word that crosses into the next page always goes through them.
    uint8_t *const *fetch_pages = nullptr;
    uint8_t *const *read_pages = nullptr;
    uint8_t *const *write_pages = nullptr;
    // Optional, both or neither: memory whose stores the caller must see
    // (a display), 16 page pointers like write_pages, for the stacking of
    // several registers at once. A push (PSHS, PSHU, the stacking of an
    // interrupt, SWI or CWAI) whose bytes all fall in one page that has a
    // null write_pages entry and a non-null entry here is stored by the
    // core into that page, then reported by pushed with its lowest address
    // and its byte count, in place of its write_byte and write_word calls.
    // Every other store into such a page goes through the callbacks.
    uint8_t *const *push_pages = nullptr;
    void (*pushed)(int address, int count) = nullptr;
};

using cpu6809_event_fn = void (*)(void *arg);

void     cpu6809_init(const cpu6809_interface *ops);
void     cpu6809_reset();
int      cpu6809_run(uint64_t target);
unsigned cpu6809_step(unsigned count);
uint64_t cpu6809_get_cycles();
// Written by the core at the start of each step, the cycle as a base and
// a 32-bit count past it (the core counts in 32 bits inside a run); read
// them through cpu6809_iteration_cycle, inline so that a callback polling a
// timing register pays no call for it.
extern uint64_t cpu6809_step_base;
extern uint32_t cpu6809_step_clock;
inline uint64_t cpu6809_iteration_cycle() { return cpu6809_step_base + cpu6809_step_clock; }
void     cpu6809_set_event(uint64_t cycle, cpu6809_event_fn fn, void *arg);
void     cpu6809_get_regs(cpu6809_regs *out);
// Mask bits of cpu6809_set_regs: the register record's fields in order.
enum cpu6809_reg_bit : unsigned {
    CPU6809_REG_CC = 1u << 0, CPU6809_REG_DP = 1u << 1, CPU6809_REG_A = 1u << 2, CPU6809_REG_B = 1u << 3,
    CPU6809_REG_X = 1u << 4,  CPU6809_REG_Y = 1u << 5,  CPU6809_REG_U = 1u << 6, CPU6809_REG_S = 1u << 7,
    CPU6809_REG_PC = 1u << 8, CPU6809_REG_CYCLES = 1u << 9, CPU6809_REG_EVENT = 1u << 10,
    CPU6809_REGS_PROCESSOR = (1u << 9) - 1,   // cc ... pc
    CPU6809_REGS_ALL = (1u << 11) - 1,
};
void     cpu6809_set_regs(const cpu6809_regs *in, unsigned mask);
extern const int &cpu6809_irq_line;
void     cpu6809_set_irq(unsigned source, int level);
int      cpu6809_disassemble(char *out, const uint8_t *bytes, int address, int format);
