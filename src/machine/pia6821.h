// MC6821 peripheral interface adapter, as wired in the TO7/70: the data
// direction or output register of a port is chosen by control bit 2; the
// registers sit at port A, port B, CRA, CRB.
#pragma once

#include <initializer_list>

struct to7_pia_t {
    int cra, ddra, ora, ina, crb, ddrb, orb, inb;
};

// A PIA's snapshot fields, in file order (see to7_walk_fields in mc6846.h).
template <class Io>
void to7_walk_fields(to7_pia_t &p, Io &io) {
    for (int *v : {&p.cra, &p.ddra, &p.ora, &p.ina, &p.crb, &p.ddrb, &p.orb, &p.inb}) io.i32(*v);
}

enum class to7_pia_port : int { a = 0, b = 1 };

// The flags of a control register that its port's two control lines drive:
// bit 7 line 1 (CA1, CB1), bit 6 line 2 (CA2, CB2). As wired here a flag
// follows its line's level: set while the line is high (idle), clear while
// it is pulled low.
enum to7_pia_line : int { TO7_PIA_LINE1 = 0x80, TO7_PIA_LINE2 = 0x40 };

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
// The outside world's levels on the pins of a port that `mask` selects:
// those bits of the port's inputs (ina, inb) take the bits of `level`.
// Inline: the system PIA's row selection sets port A on every port B write.
inline void to7_pia_set_inputs(to7_pia_t &pia, to7_pia_port port, int mask, int level) {
    int &in = port == to7_pia_port::a ? pia.ina : pia.inb;
    in = (in & ~mask) | (level & mask);
}
// Control lines of a port (`lines`, an OR of to7_pia_line) driven high or
// low; their flags follow.
inline void to7_pia_set_lines(to7_pia_t &pia, to7_pia_port port, int lines, bool high) {
    int &control = port == to7_pia_port::a ? pia.cra : pia.crb;
    control = high ? (control | lines) : (control & ~lines);
}
// Control-register write shared by the PIAs and the MC6846's PCR: bits 6
// and 7 are read-only flags; bit 3 keeps its value unless bits 4-5 are set.
constexpr int to7_control_write(int old, int value) {
    return (value & 0x30) ? ((value & 0x3F) | (old & 0xC0)) : ((value & 0x37) | (old & 0xC8));
}
