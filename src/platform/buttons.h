// The handheld's buttons as one button word.
//
// SDL 1.2 delivers each button as a key-down and a key-up event; the key's
// scancode selects the bit. Each hh_read_pad takes at most one button
// change, so a burst of changes shows over as many reads; the events that
// change no button before it are dropped in the same read. Times are
// hh_ticks_ms() x 1000 in 32 bits: compare two stamps by unsigned
// subtraction (later - earlier). Main thread only.
#pragma once

#include <cstdint>

struct hh_pad_state {
    uint32_t buttons;   // bit set = button held
    uint32_t time_us;   // time of the read
};

// Bits of the button word, in bit order; the bit number is also the button
// index of the key-mapping tables.
constexpr uint32_t hh_btn_up       = 0x0001;
constexpr uint32_t hh_btn_right    = 0x0002;
constexpr uint32_t hh_btn_down     = 0x0004;
constexpr uint32_t hh_btn_left     = 0x0008;
constexpr uint32_t hh_btn_x        = 0x0010;
constexpr uint32_t hh_btn_a        = 0x0020;
constexpr uint32_t hh_btn_b        = 0x0040;
constexpr uint32_t hh_btn_y        = 0x0080;
constexpr uint32_t hh_btn_select   = 0x0100;
constexpr uint32_t hh_btn_start    = 0x0200;
constexpr uint32_t hh_btn_ltrigger = 0x0400;
constexpr uint32_t hh_btn_rtrigger = 0x0800;
constexpr uint32_t hh_btn_joy_fire = 0x1000;   // pseudo-button: no key sets it
constexpr uint32_t hh_btn_mask     = 0x7FFF;   // "any button"

// Takes queued events up to the first that changes the button word;
// returns 1 if any button is held. Never blocks. A quit event (the desktop window closed, SIGINT, SIGTERM) ends the
// program as the menu's Exit does.
int  hh_read_pad(hh_pad_state *pad);
// The word of the last read, without reading: what the buttons were after
// the last event taken, whoever took it.
uint32_t hh_pad_word();
// Returns 1 as soon as a button is held, sleeping 100 ms between idle reads.
int  hh_wait_pad(hh_pad_state *pad);
// Reads until no button is held, napping hh_nap_ms between reads.
void hh_wait_release();
// A question's answer ("press B to confirm !"): waits until no button is
// held, then for a press, then for its release; the word of the press.
uint32_t hh_wait_answer();
// The nap of input loops between two reads that brought nothing new: short
// beside the menus' 150 ms repeat, long enough that a waiting menu costs
// next to no processor time.
constexpr uint32_t hh_nap_ms = 10;

// The buttons that went down and up between two takes of one reader.
struct hh_pad_edges {
    uint32_t pressed;
    uint32_t released;
};

// How the game, the menus and the virtual keyboard see button edges: each
// read's change is taken against the pad's word before it, not against this
// reader's last read, so a button that another reader saw go up (the SELECT
// that opened a menu) presses anew here, and what another reader took is
// not taken twice. The edges add up until taken: a tap between two takes
// shows as both edges.
class hh_pad_reader {
public:
    // One hh_read_pad; its edge is added to the untaken ones.
    hh_pad_state read();
    // The untaken edges (without taking them), then taking them.
    hh_pad_edges peek() const { return edges_; }
    hh_pad_edges take();
    void clear() { edges_ = {}; }

private:
    hh_pad_edges edges_{};
};

// What the scancodes of key events are: Linux input key codes (the
// handheld's framebuffer console) or X keycodes, the same keys 8 higher
// (the desktop under X11).
enum class hh_key_codes { linux_input, x11 };

// Whether this build takes the PC keyboard's keys under X11 at all; off in
// the handheld build.
extern const bool hh_desktop_keys;

// The bit of a key scancode, 0 if the key is not a button. X keycodes select
// buttons only when hh_desktop_keys is set.
uint32_t hh_scancode_button(int scancode, hh_key_codes codes);

// Forgets the held and reported words and the video driver's key codes (tests).
void hh_buttons_reset();
