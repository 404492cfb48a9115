// MC6846 ROM-I/O-timer: composite status, port C (display-memory half,
// light-pen button), the CP2 buzzer output and the programmable timer.
//
// The timer runs on the processor's cycle counter: its expiry is the one
// event of the processor's event slot, and its count is computed only when
// read. Register numbers are the low three address bits (0xE7C0-0xE7C7).
#pragma once

#include <cstdint>
#include <initializer_list>

struct to7_mc6846_t {
    int csr, pcr, ddr, pdr, wmask, tcr, latch_msb, latch_lsb, prescale;
    uint64_t expiry;
};

extern to7_mc6846_t to7_mc6846;

// The chip's snapshot fields, in file order. The writer and the reader walk
// the same function (io.i32, io.u64 take a reference), so a field added to
// the record and to its walk reaches the file both ways.
template <class Io>
void to7_walk_fields(to7_mc6846_t &c, Io &io) {
    for (int *v : {&c.csr, &c.pcr, &c.ddr, &c.pdr, &c.wmask, &c.tcr, &c.latch_msb, &c.latch_lsb, &c.prescale})
        io.i32(*v);
    io.u64(c.expiry);
}

// The MC6846's IRQ output is the processor's IRQ source TO7_IRQ_MC6846,
// the only one of this machine; it follows the IRQ flag (CSR bit 7).
constexpr unsigned TO7_IRQ_MC6846 = 0;

void to7_mc6846_reset();
// Drives the IRQ output from the IRQ flag as it stands (after a snapshot
// load has replaced the registers).
void to7_mc6846_drive_irq();
// The outside world's levels on the port C pins that `mask` selects (the
// light-pen button, bit 1): those bits of the port data take `level`'s.
void to7_mc6846_set_port_c_inputs(int mask, int level);
int  to7_mc6846_read(int reg);
void to7_mc6846_write(int reg, int value);
// The timer's expiry: the processor's event callback, `mc6846` the chip.
void to7_timer_expired(void *mc6846);
