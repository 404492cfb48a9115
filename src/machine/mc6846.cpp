// MC6846 ROM-I/O-timer (Motorola MC6846 datasheet): composite status
// register, peripheral control register with the CP1/CP2 lines, port C and
// the 16-bit programmable timer with its optional divide-by-8 prescaler.
#include "mc6846.h"

#include <cstdint>

#include "../cpu/cpu6809.h"
#include "memory.h"
#include "pia6821.h"
#include "sound.h"

to7_mc6846_t to7_mc6846;

namespace {

constexpr uint64_t never = ~uint64_t{0};

// CSR bits.
constexpr int timer_flag = 0x01;
constexpr int cp1_flag = 0x02;
constexpr int irq_flag = 0x80;
// TCR bits.
constexpr int tcr_hold = 0x01;
constexpr int tcr_prescale = 0x04;
constexpr int tcr_one_shot_modes = 0x28;   // bits 3 and 5 clear: continuous
constexpr int tcr_mode_bits = 0x38;
constexpr int tcr_irq_enable = 0x40;
// PCR bits.
constexpr int cp1_irq_enable = 0x01;
constexpr int cp1_edge = 0x02;
constexpr int cp2_output = 0x30;
constexpr int cp2_level = 0x08;

constexpr int buzzer_high = 0;        // CP2 output at level 1

enum reg : int {
    csr_reg = 0, pcr_reg, ddr_reg, pdr_reg, csr_mirror, tcr_reg, timer_msb, timer_lsb,
};

void set_irq(bool on) {
    to7_mc6846_t &c = to7_mc6846;
    c.csr = on ? (c.csr | irq_flag) : (c.csr & ~irq_flag);
    cpu6809_set_irq(TO7_IRQ_MC6846, on);
}

// The IRQ flag as the CP1 interrupt alone leaves it.
void update_irq_from_cp1() {
    set_irq((to7_mc6846.csr & cp1_flag) && (to7_mc6846.pcr & cp1_irq_enable));
}

uint64_t latch() { return static_cast<uint64_t>((to7_mc6846.latch_msb & 0xFF) << 8 | (to7_mc6846.latch_lsb & 0xFF)); }

uint64_t period() { return static_cast<uint64_t>(to7_mc6846.prescale) * latch(); }

void start_timer() {
    to7_mc6846_t &c = to7_mc6846;
    c.expiry = cpu6809_get_cycles() + period();
    cpu6809_set_event(c.expiry, to7_timer_expired, &to7_mc6846);
}

// Continuous mode: the next period runs from the expiry that was due, not
// from the instruction boundary at which it was noticed, so the overshoot
// of each expiry does not add up. A period shorter than the instructions
// skips the expiries it has missed; a period of 0 expires at once again.
void rearm_timer() {
    to7_mc6846_t &c = to7_mc6846;
    const uint64_t now = cpu6809_get_cycles(), p = period();
    if (p == 0) {
        c.expiry = now;
    } else {
        c.expiry += p;
        if (c.expiry < now) c.expiry += (now - c.expiry + p - 1) / p * p;
    }
    cpu6809_set_event(c.expiry, to7_timer_expired, &to7_mc6846);
}

uint64_t timer_count() {
    const to7_mc6846_t &c = to7_mc6846;
    const uint64_t prescale = c.prescale > 0 ? static_cast<uint64_t>(c.prescale) : 1;
    return (c.expiry - cpu6809_get_cycles()) / prescale;
}

void write_pcr(int value) {
    to7_mc6846_t &c = to7_mc6846;
    if ((value ^ c.pcr) & cp1_edge) {
        c.csr &= ~cp1_flag;
        set_irq((c.csr & timer_flag) && (c.tcr & tcr_irq_enable));
    }
    c.pcr = to7_control_write(c.pcr, value);
    if ((c.pcr & cp2_output) == cp2_output)
        to7_sound_set_level(cpu6809_get_cycles(), to7_sound_source::buzzer,
                            (c.pcr & cp2_level) ? buzzer_high : TO7_BUZZER_LOW);
}

void write_port_c(int value) {
    to7_mc6846_t &c = to7_mc6846;
    const int writable = c.ddr & c.wmask;
    c.pdr = (c.pdr & ~writable) | (value & writable);
    to7_banking.video_half = c.pdr & 1;
    to7_map_video();
}

void write_tcr(int value) {
    to7_mc6846_t &c = to7_mc6846;
    c.prescale = (value & tcr_prescale) ? 8 : 1;
    c.tcr = value;
    if (value & tcr_hold) {
        cpu6809_set_event(never, to7_timer_expired, &to7_mc6846);
        c.csr &= ~timer_flag;
        update_irq_from_cp1();
        return;
    }
    start_timer();
}

void write_latch_lsb(int value) {
    to7_mc6846_t &c = to7_mc6846;
    c.latch_lsb = value;
    if (c.tcr & tcr_mode_bits) return;
    c.csr &= ~timer_flag;
    update_irq_from_cp1();
    c.tcr &= ~tcr_hold;
    start_timer();
}

}  // namespace

void to7_mc6846_reset() {
    to7_mc6846 = to7_mc6846_t{};
    to7_mc6846.pdr = 0x81;
    to7_mc6846.wmask = 0x7D;
    to7_mc6846.prescale = 1;
    cpu6809_set_event(never, to7_timer_expired, &to7_mc6846);
    cpu6809_set_irq(TO7_IRQ_MC6846, 0);
}

void to7_mc6846_drive_irq() { cpu6809_set_irq(TO7_IRQ_MC6846, (to7_mc6846.csr & irq_flag) != 0); }

void to7_mc6846_set_port_c_inputs(int mask, int level) {
    to7_mc6846.pdr = (to7_mc6846.pdr & ~mask) | (level & mask);
}

int to7_mc6846_read(int reg) {
    to7_mc6846_t &c = to7_mc6846;
    const bool held = c.tcr & tcr_hold;
    switch (reg & 7) {
    case csr_reg:
    case csr_mirror: return c.csr;
    case pcr_reg: return c.pcr;
    case ddr_reg: return c.ddr;
    case pdr_reg: return c.pdr;
    case tcr_reg: return c.tcr;
    case timer_msb:
        c.csr &= ~timer_flag;
        update_irq_from_cp1();
        return held ? c.latch_msb : static_cast<int>((timer_count() >> 8) & 0xFF);
    default: return held ? c.latch_lsb : static_cast<int>(timer_count() & 0xFF);
    }
}

void to7_mc6846_write(int reg, int value) {
    switch (reg & 7) {
    case pcr_reg: write_pcr(value); break;
    case ddr_reg: to7_mc6846.ddr = value; break;
    case pdr_reg: write_port_c(value); break;
    case tcr_reg: write_tcr(value); break;
    case timer_msb: to7_mc6846.latch_msb = value; break;
    case timer_lsb: write_latch_lsb(value); break;
    default: break;   // the status register is read-only
    }
}

void to7_timer_expired(void *arg) {
    to7_mc6846_t &c = *static_cast<to7_mc6846_t *>(arg);
    c.csr |= timer_flag;
    set_irq((c.tcr & tcr_irq_enable) || ((c.csr & cp1_flag) && (c.pcr & cp1_irq_enable)));
    if ((c.tcr & tcr_one_shot_modes) == 0) rearm_timer();
}
