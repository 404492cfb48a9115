// I/O page: register rules, reset values and the MC6846 timer.
#include <gtest/gtest.h>

#include <cstdint>

#include "../../src/cpu/cpu6809.h"
#include "io.h"
#include "machine_fixture.h"
#include "mc6846.h"
#include "memory.h"
#include "pia6821.h"
#include "sound.h"

namespace {

using namespace machine_test;

class IoTest : public machine_fixture {
protected:
    void SetUp() override {
        // Reset: BRA * at 0xF800 with interrupts masked.
        rom.put(0xF800, {0x20, 0xFE}).vector(0xFFFE, 0xF800);
        // ROM bytes under unbacked registers.
        for (int a : {0xE7D4, 0xE7D5, 0xE7D6, 0xE7D7, 0xE7D9, 0xE7E3, 0xE7E4, 0xE7E5, 0xE7E6, 0xE7E8, 0xE7FF})
            rom.put(a, {0x5A});
        ASSERT_EQ(start(), 1);
    }
    static uint64_t event_cycle() {
        cpu6809_regs r;
        cpu6809_get_regs(&r);
        return r.event_cycle;
    }
    static void run_cycles(int n) { cpu6809_run(cpu6809_get_cycles() + static_cast<uint64_t>(n)); }
};

struct read_case {
    int address;
    int value;
};

// What the processor reads right after a cold reset.
const read_case reset_reads[] = {
    {0xE7C0, 0x00}, {0xE7C1, 0x00}, {0xE7C2, 0x00}, {0xE7C3, 0x81}, {0xE7C4, 0x00},
    {0xE7C5, 0x00},
    {0xE7C8, 0x00}, {0xE7C9, 0x00}, {0xE7CA, 0x00}, {0xE7CB, 0x00},   // direction registers
    {0xE7CC, 0x00}, {0xE7CD, 0x00}, {0xE7CE, 0xC0}, {0xE7CF, 0xC0},
    {0xE7D0, 0x00}, {0xE7D1, 0x00}, {0xE7D2, 0x00}, {0xE7D3, 0x00}, {0xE7D8, 0x00},
    {0xE7D4, 0x00}, {0xE7D5, 0x00}, {0xE7D6, 0x00}, {0xE7D7, 0x00}, {0xE7E4, 0x00}, {0xE7E5, 0x00}, {0xE7E6, 0x00}, {0xE7E7, 0x00},
    {0xE7D9, 0x5A}, {0xE7E3, 0x5A}, {0xE7E8, 0x5A}, {0xE7FF, 0x5A},   // ROM underneath
};

TEST_F(IoTest, ResetValues) {
    to7_write_byte(0xE7C2, 0xFF);
    to7_write_byte(0xE7CE, 0x3F);
    to7_cold_reset();
    for (const read_case &c : reset_reads) EXPECT_EQ(to7_read_byte(c.address), c.value) << std::hex << c.address;
    EXPECT_EQ(to7_sys_pia.ina, 0xFF);
    EXPECT_EQ(to7_sys_pia.inb, 0xFC);
    EXPECT_EQ(to7_game_pia.ina, 0xFF);
    EXPECT_EQ(to7_game_pia.inb, 0xCF);
    EXPECT_EQ(to7_mc6846.wmask, 0x7D);
    EXPECT_EQ(to7_mc6846.prescale, 1);
    EXPECT_EQ(cpu6809_irq_line, 0);
}

TEST_F(IoTest, StoresToReadOnlyAndUnbackedAddressesChangeNothing) {
    for (int a = 0xE7D4; a <= 0xE7FF; ++a)
        if (a != 0xE7D8) to7_write_byte(a, 0xFF);
    to7_write_byte(0xE7C0, 0xFF);
    to7_write_byte(0xE7C4, 0xFF);
    for (const read_case &c : reset_reads) EXPECT_EQ(to7_read_byte(c.address), c.value) << std::hex << c.address;
    for (int reg : to7_gate_array) EXPECT_EQ(reg, 0);
    EXPECT_EQ(to7_mem_config.rom_bank[0][0x7E8], 0x5A);
}

struct control_case {
    int old_value, write, result;
};

// Bits 6-7 are read-only; bit 3 stays when bits 4-5 are written as 0.
const control_case control_cases[] = {
    {0x00, 0xFF, 0x3F}, {0xC0, 0x00, 0xC0}, {0xC8, 0x07, 0xCF}, {0x08, 0x30, 0x30},
    {0x08, 0x10, 0x10}, {0x00, 0x08, 0x00}, {0x40, 0x3C, 0x7C}, {0x3F, 0x00, 0x08},
};

TEST_F(IoTest, ControlRegisterRule) {
    for (int address : {0xE7C1, 0xE7CA, 0xE7CB, 0xE7CE, 0xE7CF}) {
        int *reg = address == 0xE7C1 ? &to7_mc6846.pcr
                 : address == 0xE7CA ? &to7_sys_pia.cra
                 : address == 0xE7CB ? &to7_sys_pia.crb
                 : address == 0xE7CE ? &to7_game_pia.cra : &to7_game_pia.crb;
        for (const control_case &c : control_cases) {
            *reg = c.old_value;
            to7_write_byte(address, c.write);
            EXPECT_EQ(to7_read_byte(address), c.result)
                << std::hex << address << " old " << c.old_value << " write " << c.write;
        }
    }
}

TEST_F(IoTest, PiaPortsFollowControlBit2) {
    for (int base : {0xE7C8, 0xE7CC}) {
        to7_pia_t &pia = base == 0xE7C8 ? to7_sys_pia : to7_game_pia;
        for (int port = 0; port < 2; ++port) {
            SCOPED_TRACE(testing::Message() << std::hex << base + port);
            const int data = base + port, control = base + 2 + port;
            int &in = port ? pia.inb : pia.ina;
            const int saved_in = in;
            to7_write_byte(control, 0x00);
            to7_write_byte(data, 0x0F);   // data direction
            EXPECT_EQ(to7_read_byte(data), 0x0F);
            to7_write_byte(control, 0x04);
            in = 0xA0;
            to7_write_byte(data, 0x55);   // output register
            // Outputs from the register, inputs from the pins.
            EXPECT_EQ(to7_read_byte(data), 0xA5);
            EXPECT_EQ(port ? pia.orb : pia.ora, 0x55);
            EXPECT_EQ(port ? pia.ddrb : pia.ddra, 0x0F);
            in = saved_in;
        }
    }
}

// The outside world's setters change only the pins and lines they name,
// and the processor sees the pins through the port as any input.
TEST_F(IoTest, InputSettersChangeOnlyTheirBits) {
    to7_pia_t pia{0x04, 0x00, 0x00, 0xFF, 0x3C, 0x00, 0x00, 0xCF};
    to7_pia_set_inputs(pia, to7_pia_port::b, 0x40, 0x00);
    EXPECT_EQ(pia.inb, 0x8F);
    to7_pia_set_inputs(pia, to7_pia_port::b, 0x40, 0xFF);
    EXPECT_EQ(pia.inb, 0xCF);
    to7_pia_set_inputs(pia, to7_pia_port::a, 0xFF, 0x5A);
    EXPECT_EQ(to7_pia_read_port(pia, to7_pia_port::a), 0x5A);
    EXPECT_EQ(pia.inb, 0xCF);

    to7_pia_set_lines(pia, to7_pia_port::a, TO7_PIA_LINE1, true);
    EXPECT_EQ(pia.cra, 0x84);
    to7_pia_set_lines(pia, to7_pia_port::b, TO7_PIA_LINE1 | TO7_PIA_LINE2, true);
    EXPECT_EQ(pia.crb, 0xFC);
    to7_pia_set_lines(pia, to7_pia_port::a, TO7_PIA_LINE1, false);
    EXPECT_EQ(pia.cra, 0x04);
    EXPECT_EQ(pia.crb, 0xFC);

    // Port C bit 1 is an input whatever the direction register says.
    to7_mc6846.pdr = 0x81;
    to7_write_byte(0xE7C2, 0xFF);
    to7_mc6846_set_port_c_inputs(0x02, 0xFF);
    EXPECT_EQ(to7_read_byte(0xE7C3), 0x83);
    to7_write_byte(0xE7C3, 0x00);
    EXPECT_EQ(to7_read_byte(0xE7C3), 0x82);
    to7_mc6846_set_port_c_inputs(0x02, 0x00);
    EXPECT_EQ(to7_read_byte(0xE7C3), 0x80);
}

struct cp1_case {
    int tcr, pcr_write;
    int csr, irq;   // afterwards, from csr 0x83 and pcr 0
};

// A change of the CP1 edge bit clears the CP1 flag; the IRQ flag then
// follows the timer alone.
const cp1_case cp1_cases[] = {
    {0x01, 0x02, 0x01, 0}, {0x41, 0x02, 0x81, 1}, {0x41, 0x01, 0x83, 1}, {0x01, 0x00, 0x83, 1},
};

TEST_F(IoTest, Cp1EdgeChange) {
    for (const cp1_case &c : cp1_cases) {
        to7_mc6846.tcr = c.tcr;
        to7_mc6846.pcr = 0;
        to7_mc6846.csr = 0x83;
        cpu6809_set_irq(TO7_IRQ_MC6846, 1);
        to7_write_byte(0xE7C1, c.pcr_write);
        EXPECT_EQ(to7_mc6846.csr, c.csr) << c.tcr << " " << c.pcr_write;
        EXPECT_EQ(cpu6809_irq_line, c.irq) << c.tcr << " " << c.pcr_write;
    }
}

struct level_case {
    int address, value;
    int level;   // reported to the sound sampler, -1 for none
};

// In order: the buzzer on the MC6846's CP2, then the game PIA's converter.
const level_case level_cases[] = {
    {0xE7C1, 0x30, 0x80}, {0xE7C1, 0x38, 0x00}, {0xE7C1, 0x20, -1}, {0xE7C1, 0x34, 0x80},
    {0xE7CD, 0x3F, 0x00},   // data direction register: the pins read the inputs
    {0xE7CF, 0x04, -1},
    {0xE7CD, 0x3F, 0xFC}, {0xE7CD, 0x01, 0x04}, {0xE7CD, 0xC0, 0x00},
};

TEST_F(IoTest, SoundLevels) {
    for (const level_case &c : level_cases) {
        const int source = static_cast<int>(c.address == 0xE7C1 ? to7_sound_source::buzzer : to7_sound_source::converter);
        to7_sound_levels[source] = 0x55;
        to7_write_byte(c.address, c.value);
        EXPECT_EQ(to7_sound_levels[source], c.level < 0 ? 0x55 : c.level) << std::hex << c.address << " " << c.value;
    }
}

// A key click (a buzzer edge) while the converter plays: the level is the
// sum, and the converter's part outlives the click.
TEST_F(IoTest, BuzzerAndConverterMix) {
    to7_write_byte(0xE7CD, 0x3F);   // game PIA port B direction: the converter's six bits out
    to7_write_byte(0xE7CF, 0x04);   // then its output register
    for (int code : {0, 63}) {
        SCOPED_TRACE(code);
        to7_write_byte(0xE7CD, code);
        to7_write_byte(0xE7C1, 0x30);   // CP2 low
        EXPECT_EQ(to7_sound_level, code * 4 + 0x80);
        to7_write_byte(0xE7C1, 0x38);   // CP2 high
        EXPECT_EQ(to7_sound_level, code * 4);
    }
}

TEST_F(IoTest, PortCSelectsTheDisplayHalf) {
    uint8_t *display = to7_mem_config.ram_bank[0];
    to7_write_byte(0xE7C3, 0x00);   // ddr 0: nothing writable
    EXPECT_EQ(to7_read_byte(0xE7C3), 0x81);
    to7_write_byte(0xE7C2, 0xFF);
    to7_write_byte(0xE7C3, 0x00);
    EXPECT_EQ(to7_read_byte(0xE7C3), 0x80);   // bit 7 is an input
    EXPECT_EQ(to7_pages[4], display);
    to7_write_byte(0xE7C3, 0x7F);
    EXPECT_EQ(to7_read_byte(0xE7C3), 0xFD);   // bit 1 is an input
    to7_write_byte(0xE7C3, 0x01);
    EXPECT_EQ(to7_read_byte(0xE7C3), 0x81);
    EXPECT_EQ(to7_pages[4], display + 8192);
    EXPECT_EQ(to7_pages[5], display + 8192 + 4096);
    to7_write_byte(0xE7C2, 0xFE);   // bit 0 an input now: keeps its value
    to7_write_byte(0xE7C3, 0x00);
    EXPECT_EQ(to7_read_byte(0xE7C3) & 1, 1);
}

TEST_F(IoTest, TimerStartHoldAndCount) {
    to7_write_byte(0xE7C6, 0x4D);
    to7_write_byte(0xE7C7, 0xFF);   // continuous mode: the low latch write starts it
    uint64_t now = cpu6809_get_cycles();
    EXPECT_EQ(to7_mc6846.expiry, now + 0x4DFF);
    to7_write_byte(0xE7C5, 0x46);   // prescale by 8, interrupt enable
    now = cpu6809_get_cycles();
    EXPECT_EQ(to7_mc6846.prescale, 8);
    EXPECT_EQ(to7_mc6846.expiry, now + 8 * 0x4DFF);
    EXPECT_EQ(event_cycle(), to7_mc6846.expiry);
    run_cycles(800);
    const int count = to7_read_byte(0xE7C6) << 8 | to7_read_byte(0xE7C7);
    EXPECT_EQ(static_cast<uint64_t>(count), (to7_mc6846.expiry - cpu6809_get_cycles()) / 8 & 0xFFFF);
    EXPECT_LE(count, 0x4DFF - 100);
    EXPECT_GE(count, 0x4DFF - 102);

    // Hold: the event is cancelled and the reads return the latches.
    to7_mc6846.csr = 0x81;
    cpu6809_set_irq(TO7_IRQ_MC6846, 1);
    to7_write_byte(0xE7C5, 0x43);
    EXPECT_EQ(event_cycle(), ~uint64_t{0});
    EXPECT_EQ(to7_mc6846.csr, 0);
    EXPECT_EQ(cpu6809_irq_line, 0);
    EXPECT_EQ(to7_read_byte(0xE7C6), 0x4D);
    EXPECT_EQ(to7_read_byte(0xE7C7), 0xFF);
}

TEST_F(IoTest, ContinuousExpiryRaisesIrqAndRearms) {
    to7_write_byte(0xE7C6, 0x4D);
    to7_write_byte(0xE7C7, 0xFF);
    to7_write_byte(0xE7C5, 0x42);
    const uint64_t expiry = to7_mc6846.expiry;
    run_cycles(0x4DFF + 4);
    EXPECT_EQ(to7_mc6846.csr, 0x81);
    EXPECT_EQ(cpu6809_irq_line, 1);
    EXPECT_EQ(to7_mc6846.expiry, expiry + 0x4DFF);
    EXPECT_EQ(event_cycle(), to7_mc6846.expiry);
    to7_read_byte(0xE7C7);
    EXPECT_EQ(to7_mc6846.csr, 0x81);   // the low byte leaves the status alone
    to7_read_byte(0xE7C6);
    EXPECT_EQ(to7_mc6846.csr, 0);
    EXPECT_EQ(cpu6809_irq_line, 0);
}

// The continuous timer keeps its period whatever the instruction that
// crosses each expiry (BRA * takes 3 cycles, the periods are not multiples
// of 3): every expiry is a whole number of periods after the start, and a
// period shorter than an instruction skips the expiries it missed.
TEST_F(IoTest, ContinuousTimerDoesNotDrift) {
    for (int latch : {0x4DFF, 0x0101, 0x0002, 0x0001}) {
        SCOPED_TRACE(latch);
        to7_write_byte(0xE7C6, latch >> 8);
        to7_write_byte(0xE7C7, latch & 0xFF);
        const uint64_t start = to7_mc6846.expiry;
        for (int i = 0; i < 300; ++i) {
            const uint64_t due = to7_mc6846.expiry;
            cpu6809_run(due + 4);   // past the instruction that crosses it
            ASSERT_GT(to7_mc6846.expiry, due) << i;
            ASSERT_EQ((to7_mc6846.expiry - start) % latch, 0u) << i;
            ASSERT_LE(cpu6809_get_cycles(), to7_mc6846.expiry + 3) << i;   // never behind
            if (latch > 4) {
                ASSERT_EQ(to7_mc6846.expiry, due + latch) << i;
            }
        }
    }
    // A latch of 0 expires before every instruction and still lets them run.
    to7_write_byte(0xE7C6, 0);
    to7_write_byte(0xE7C7, 0);
    run_cycles(30);
    EXPECT_GE(to7_mc6846.expiry + 3, cpu6809_get_cycles());
    EXPECT_EQ(to7_mc6846.csr & 0x01, 0x01);
}

TEST_F(IoTest, OneShotFlagReturnsAfterRead) {
    to7_write_byte(0xE7C5, 0x49);   // hold while programming; one-shot, interrupt enable
    to7_write_byte(0xE7C6, 0x00);
    to7_write_byte(0xE7C7, 0x10);   // not continuous: only stores the byte
    EXPECT_EQ(event_cycle(), ~uint64_t{0});
    to7_write_byte(0xE7C5, 0x48);
    const uint64_t expiry = to7_mc6846.expiry;
    run_cycles(0x20);
    EXPECT_EQ(to7_mc6846.csr, 0x81);
    EXPECT_EQ(to7_mc6846.expiry, expiry);   // not re-armed
    to7_read_byte(0xE7C6);
    EXPECT_EQ(to7_mc6846.csr, 0);
    run_cycles(3);
    EXPECT_EQ(to7_mc6846.csr, 0x81);
    EXPECT_EQ(cpu6809_irq_line, 1);
}

struct timer_mode_case {
    int mode;               // tcr bits 3-5
    bool latch_restarts;    // a low latch write starts the timer
    bool rearms;            // an expiry schedules the next one
};

const timer_mode_case timer_mode_cases[] = {
    {0x00, true, true},   {0x08, false, false}, {0x10, false, true}, {0x18, false, false},
    {0x20, false, false}, {0x28, false, false}, {0x30, false, false}, {0x38, false, false},
};

TEST_F(IoTest, TimerModes) {
    for (const timer_mode_case &c : timer_mode_cases) {
        SCOPED_TRACE(c.mode);
        to7_write_byte(0xE7C5, c.mode | 0x01);   // held while programming
        to7_write_byte(0xE7C6, 0x00);
        to7_write_byte(0xE7C7, 0x10);
        EXPECT_EQ(event_cycle() != ~uint64_t{0}, c.latch_restarts);
        EXPECT_EQ(to7_mc6846.tcr & 0x01, c.latch_restarts ? 0 : 1);
        to7_write_byte(0xE7C5, c.mode);
        const uint64_t expiry = to7_mc6846.expiry;
        run_cycles(0x20);
        EXPECT_EQ(to7_mc6846.csr & 0x01, 0x01);
        EXPECT_EQ(to7_mc6846.expiry > expiry, c.rearms);
    }
}

TEST_F(IoTest, ExpiryWithoutInterruptEnable) {
    to7_write_byte(0xE7C6, 0x00);
    to7_write_byte(0xE7C7, 0x10);
    run_cycles(0x20);
    EXPECT_EQ(to7_mc6846.csr, 0x01);
    EXPECT_EQ(cpu6809_irq_line, 0);
}

}  // namespace
