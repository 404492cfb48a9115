// MC6821 peripheral interface adapter, as wired in the TO7/70: the data
// direction or output register of a port is chosen by control bit 2; the
// registers sit at port A, port B, CRA, CRB.
#pragma once

#include "io.h"

enum class to7_pia_port : int { a = 0, b = 1 };

// Register values after a cold reset.
void to7_pia_reset(to7_pia_t &pia, int control, int in_a, int in_b);
// The level on a port's pins: outputs where the direction bit is 1, the
// outside world's level elsewhere.
int  to7_pia_pins(const to7_pia_t &pia, to7_pia_port port);
// A processor read of a port: the pins when control bit 2 is set, else the
// data direction register.
int  to7_pia_read_port(const to7_pia_t &pia, to7_pia_port port);
// A processor write of a port: the output register when control bit 2 is
// set, else the data direction register.
void to7_pia_write_port(to7_pia_t &pia, to7_pia_port port, int value);
// Control-register write shared by the PIAs and the MC6846's PCR: bits 6
// and 7 are read-only flags; bit 3 keeps its value unless bits 4-5 are set.
constexpr int to7_control_write(int old, int value) {
    return (value & 0x30) ? ((value & 0x3F) | (old & 0xC0)) : ((value & 0x37) | (old & 0xC8));
}
