// MC6821 PIA registers (Motorola MC6821 datasheet: control register bit 2
// selects between the data direction and the output register).
#include "pia6821.h"

namespace {

constexpr int select_output = 0x04;

int &control(to7_pia_t &pia, to7_pia_port port) { return port == to7_pia_port::a ? pia.cra : pia.crb; }
int control(const to7_pia_t &pia, to7_pia_port port) { return port == to7_pia_port::a ? pia.cra : pia.crb; }

}  // namespace

// Both direction registers start at zero, so every pin is an input and shows in_a or in_b.
void to7_pia_reset(to7_pia_t &pia, int control_value, int in_a, int in_b) {
    pia = to7_pia_t{control_value, 0, 0, in_a, control_value, 0, 0, in_b};
}

int to7_pia_pins(const to7_pia_t &pia, to7_pia_port port) {
    // With ora 0xF0, ddra 0x3C and ina 0x0F, the outputs give 0x30 and the inputs 0x03, so the
    // pins read 0x33.
    if (port == to7_pia_port::a) return ((pia.ora & pia.ddra) | (pia.ina & ~pia.ddra)) & 0xFF;
    return ((pia.orb & pia.ddrb) | (pia.inb & ~pia.ddrb)) & 0xFF;
}

int to7_pia_read_port(const to7_pia_t &pia, to7_pia_port port) {
    // Reading changes nothing, control flags included, because those follow their lines' levels.
    if (control(pia, port) & select_output) return to7_pia_pins(pia, port);
    return port == to7_pia_port::a ? pia.ddra : pia.ddrb;
}

void to7_pia_write_port(to7_pia_t &pia, to7_pia_port port, int value) {
    // The output register keeps bits written for input pins; they reach the pins once their
    // direction bits become 1.
    const bool output = control(pia, port) & select_output;
    if (port == to7_pia_port::a)
        (output ? pia.ora : pia.ddra) = value;
    else
        (output ? pia.orb : pia.ddrb) = value;
}
