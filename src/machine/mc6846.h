// MC6846 ROM-I/O-timer: composite status, port C (display-memory half,
// light-pen button), the CP2 buzzer output and the programmable timer.
//
// The timer runs on the processor's cycle counter: its expiry is the one
// event of the processor's event slot, and its count is computed only when
// read. Register numbers are the low three address bits (0xE7C0-0xE7C7).
#pragma once

#include "io.h"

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
