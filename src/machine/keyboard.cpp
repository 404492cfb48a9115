// Keyboard matrix, joysticks and light pen.
//
// The system ROM scans the 8 x 8 matrix through the system PIA (row number on
// port B, row bits on port A); the joysticks and their fire buttons sit on the
// game PIA's port A and port B bits 6-7. A held key or direction is a cleared
// bit.
#include "keyboard.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "io.h"
#include "mc6846.h"
#include "pia6821.h"
#include "traps.h"

namespace {

constexpr int SHIFTED = 8;      // code bit 3: typed with SHIFT
constexpr int SHIFT_ROW = 7;    // SHIFT is row 7, bit 0
constexpr int SHIFT_MASK = 0x01;

constexpr int JOY1_IDLE = 0x0F;
constexpr int JOY2_IDLE = 0xF0;
constexpr int FIRST_DIRECTION = 76;
constexpr int FIRE = 80;

// Game PIA wiring: the directions on port A, the fire buttons on port B
// bits 6 (joystick 1) and 7 (joystick 2), with the fire line also on CA1.
constexpr int JOY1_FIRE = 0x40;
constexpr int JOY2_FIRE = 0x80;
constexpr int GAME_PORT_B_IDLE = 0xCF;
constexpr int LIGHTPEN_BUTTON = 0x02;   // MC6846 port C bit 1, reads 0

// Characters the ROM produces for shifted keys 0x2A-0x3C.
constexpr uint8_t shifted_chars[19] = {
    0x24, 0x3D, 0x3F, 0x29, 0x2E, 0x2F, 0x40, 0x26, 0x23, 0x22,
    0x27, 0x28, 0x2D, 0x20, 0x21, 0x5E, 0x2F, 0x2E, 0x3E,
};

// The light pen is never moved: its routine always answers (0, 0).
struct lightpen_t {
    int x = 0, y = 0;
};
lightpen_t lightpen;

// The keys held, and how many of them hold SHIFT down: the SHIFT keys and
// the keys typed with SHIFT. SHIFT is down while any of them is held, so a
// release of all keys in between or two shifted keys at once leave it right.
struct held_keys_t {
    bool held[TO7_KEY_COUNT] = {};
    int shift_holders = 0;
};
held_keys_t held_keys;

bool holds_shift(const to7_key_t &key) {
    return (key.code & SHIFTED) || ((key.code & 7) == SHIFT_ROW && key.mask == SHIFT_MASK);
}

void press_matrix_key(int index, bool pressed) {
    const to7_key_t &key = to7_keys[index];
    const bool shift = holds_shift(key);
    if (shift && pressed != held_keys.held[index]) held_keys.shift_holders += pressed ? 1 : -1;
    held_keys.held[index] = pressed;
    int &shift_row = to7_key_rows[SHIFT_ROW];
    if (shift) shift_row = held_keys.shift_holders > 0 ? (shift_row & ~SHIFT_MASK) : (shift_row | SHIFT_MASK);
    if (key.code & SHIFTED || !shift) {
        int &row = to7_key_rows[key.code & 7];
        row = pressed ? (row & ~key.mask) : (row | key.mask);
    }
}

void move_joystick(int *current, int *previous, int idle, int code, bool pressed) {
    if (pressed) {
        if (code != *current) {
            *previous = *current;
            *current = code;
        }
    } else if (code == *current) {
        *current = *previous;
        *previous = idle;
    } else if (code == *previous) {
        *previous = idle;
    }
}

}  // namespace

int to7_key_rows[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
int to7_joy1_dir = JOY1_IDLE, to7_joy1_prev = JOY1_IDLE;
int to7_joy2_dir = JOY2_IDLE, to7_joy2_prev = JOY2_IDLE;
int to7_joystick_player;

// Row in bits 0-2, SHIFTED when the key is typed with SHIFT.
const to7_key_t to7_keys[TO7_KEY_COUNT] = {
    {5, 0x80}, {4, 0x80}, {3, 0x80}, {2, 0x80}, {1, 0x80},            // 1 2 3 4 5
    {0, 0x80}, {0, 0x40}, {1, 0x40}, {2, 0x40}, {3, 0x40},            // 6 7 8 9 0
    {0 | SHIFTED, 0x80}, {5, 0x40}, {6, 0x20},                        // - + ACCENT
    {4 | SHIFTED, 0x10}, {5, 0x10}, {1, 0x01}, {2 | SHIFTED, 0x01},   // / * , .
    {3 | SHIFTED, 0x40}, {1 | SHIFTED, 0x40}, {3 | SHIFTED, 0x80},    // @ ! "
    {4 | SHIFTED, 0x80}, {5 | SHIFTED, 0x10}, {4, 0x40},              // # $ %
    {5 | SHIFTED, 0x80}, {2 | SHIFTED, 0x80}, {1 | SHIFTED, 0x80},    // & ' (
    {4 | SHIFTED, 0x40}, {5 | SHIFTED, 0x20}, {5 | SHIFTED, 0x40},    // ) ` =
    {2, 0x01}, {1 | SHIFTED, 0x01}, {4, 0x10},                        // ; ? :
    {3, 0x01}, {3 | SHIFTED, 0x01}, {3 | SHIFTED, 0x80},              // < > ^
    {-1, 0}, {6, 0x20}, {6, 0x08}, {7, 0x01}, {7, 0x01},              // STOP CNT RAZ SHIFT_L SHIFT_R
    {5, 0x20}, {4, 0x04}, {6, 0x04}, {3, 0x08}, {3, 0x20},            // A B C D E
    {2, 0x08}, {1, 0x08}, {0, 0x08}, {1, 0x10}, {0, 0x04},            // F G H I J
    {1, 0x04}, {2, 0x04}, {3, 0x04}, {0, 0x01}, {2, 0x10},            // K L M N O
    {3, 0x10}, {5, 0x08}, {2, 0x20}, {4, 0x08}, {1, 0x20},            // P Q R S T
    {0, 0x10}, {5, 0x04}, {6, 0x01}, {5, 0x01}, {0, 0x20},            // U V W X Y
    {4, 0x20}, {4, 0x01}, {6, 0x10}, {2, 0x02}, {0, 0x02},            // Z SPACE RETURN TOP DELETE
    {1, 0x02}, {4 | SHIFTED, 0x01},                                   // INSERT CAPSLOCK
    {5, 0x02}, {6, 0x02}, {3, 0x02}, {4, 0x02},                       // LEFT UP RIGHT DOWN
    {-1, 14}, {-1, 13}, {-1, 11}, {-1, 7},                            // joystick directions
    {-1, 0},                                                          // JOY_FIRE
};

const to7_key_name_t to7_key_names[TO7_KEY_NAME_COUNT] = {
    {0, 0, 0, "1"}, {1, 1, 0, "2"}, {2, 2, 0, "3"}, {3, 3, 0, "4"}, {4, 4, 0, "5"},
    {5, 5, 0, "6"}, {6, 6, 0, "7"}, {7, 7, 0, "8"}, {8, 8, 0, "9"}, {9, 9, 0, "0"},
    {10, 10, 0, "-"}, {11, 11, 0, "+"}, {12, 12, 0, "ACCENT"}, {13, 13, 0, "/"},
    {14, 14, 0, "*"}, {15, 15, 0, ","}, {16, 16, 0, "."}, {17, 17, 0, "@"},
    {18, 18, 0, "!"}, {19, 19, 0, "\""}, {20, 20, 0, "#"}, {21, 21, 0, "$"},
    {22, 22, 0, "%"}, {23, 23, 0, "&"}, {24, 24, 0, "'"}, {25, 25, 0, "("},
    {26, 26, 0, ")"}, {27, 27, 0, "`"}, {28, 28, 0, "="}, {29, 29, 0, ";"},
    {30, 30, 0, "?"}, {31, 31, 0, ":"}, {32, 32, 0, "<"}, {33, 33, 0, ">"},
    {34, 34, 0, "^"}, {35, 35, 0, "STOP"}, {36, 36, 0, "CNT"}, {37, 37, 0, "RAZ"},
    {38, 38, 0, "SHIFT_L"}, {39, 39, 0, "SHIFT_R"},
    {40, 40, 1, "A"}, {41, 41, 1, "B"}, {42, 42, 1, "C"}, {43, 43, 1, "D"},
    {44, 44, 1, "E"}, {45, 45, 1, "F"}, {46, 46, 1, "G"}, {47, 47, 1, "H"},
    {48, 48, 1, "I"}, {49, 49, 1, "J"}, {50, 50, 1, "K"}, {51, 51, 1, "L"},
    {52, 52, 1, "M"}, {53, 53, 1, "N"}, {54, 54, 1, "O"}, {55, 55, 1, "P"},
    {56, 56, 1, "Q"}, {57, 57, 1, "R"}, {58, 58, 1, "S"}, {59, 59, 1, "T"},
    {60, 60, 1, "U"}, {61, 61, 1, "V"}, {62, 62, 1, "W"}, {63, 63, 1, "X"},
    {64, 64, 1, "Y"}, {65, 65, 1, "Z"},
    {66, 66, 0, "SPACE"}, {67, 67, 0, "RETURN"}, {68, 68, 0, "TOP"},
    {69, 69, 0, "DELETE"}, {70, 70, 0, "INSERT"}, {71, 71, 0, "CAPSLOCK"},
    {72, 72, 0, "LEFT"}, {73, 73, 0, "UP"}, {74, 74, 0, "RIGHT"}, {75, 75, 0, "DOWN"},
    {76, 76, 0, "JOY_UP"}, {77, 77, 0, "JOY_DOWN"}, {78, 78, 0, "JOY_LEFT"},
    {79, 79, 0, "JOY_RIGHT"}, {80, 80, 0, "JOY_FIRE"},
    {81, 0, 0, "C_FPS"}, {82, 0, 0, "C_JOY"}, {83, 0, 0, "C_RENDER"}, {84, 0, 0, "C_LOAD"},
    {85, 0, 0, "C_SAVE"}, {86, 0, 0, "C_RESET"}, {87, 0, 0, "C_AUTOFIRE"},
    {88, 0, 0, "C_INCFIRE"}, {89, 0, 0, "C_DECFIRE"}, {90, 0, 0, "C_SCREEN"},
    {91, 0, 0, "C_FAST"}, {92, 0, 0, "C_REWIND"},
};

void to7_init_keyboard() {
    for (int &row : to7_key_rows) row = 0xFF;
    to7_joy1_dir = to7_joy1_prev = JOY1_IDLE;
    to7_joy2_dir = to7_joy2_prev = JOY2_IDLE;
    lightpen = lightpen_t{};
    held_keys = held_keys_t{};
}

to7_keyboard_state_t to7_keyboard_state() {
    to7_keyboard_state_t state{};
    std::copy(std::begin(to7_key_rows), std::end(to7_key_rows), state.key_rows);
    state.joy1_dir = to7_joy1_dir;
    state.joy1_prev = to7_joy1_prev;
    state.joy2_dir = to7_joy2_dir;
    state.joy2_prev = to7_joy2_prev;
    return state;
}

void to7_set_keyboard_state(const to7_keyboard_state_t &state) {
    std::copy(std::begin(state.key_rows), std::end(state.key_rows), to7_key_rows);
    to7_joy1_dir = state.joy1_dir;
    to7_joy1_prev = state.joy1_prev;
    to7_joy2_dir = state.joy2_dir;
    to7_joy2_prev = state.joy2_prev;
}

void to7_key_event(int index, int pressed) {
    if (index < 0 || index >= TO7_KEY_COUNT) return;
    const to7_key_t &key = to7_keys[index];
    const bool player2 = to7_joystick_player != 0;

    if (index < FIRST_DIRECTION) {
        if (key.code >= 0) press_matrix_key(index, pressed != 0);
        return;
    }

    if (index < FIRE) {
        if (player2)
            move_joystick(&to7_joy2_dir, &to7_joy2_prev, JOY2_IDLE, key.mask << 4, pressed);
        else
            move_joystick(&to7_joy1_dir, &to7_joy1_prev, JOY1_IDLE, key.mask, pressed);
        to7_pia_set_inputs(to7_game_pia, to7_pia_port::a, 0xFF, to7_joy1_dir | to7_joy2_dir);
        return;
    }

    // A pressed button pulls its pin and the fire line low.
    const bool released = !pressed;
    to7_pia_set_inputs(to7_game_pia, to7_pia_port::b, player2 ? JOY2_FIRE : JOY1_FIRE, released ? 0xFF : 0);
    to7_pia_set_lines(to7_game_pia, to7_pia_port::a, TO7_PIA_LINE1, released);
}

void to7_release_keys() {
    for (to7_pia_port port : {to7_pia_port::a, to7_pia_port::b})
        to7_pia_set_lines(to7_game_pia, port, TO7_PIA_LINE1 | TO7_PIA_LINE2, true);
    to7_joy1_dir = to7_joy1_prev = JOY1_IDLE;
    to7_joy2_dir = to7_joy2_prev = JOY2_IDLE;
    to7_pia_set_inputs(to7_game_pia, to7_pia_port::b, 0xFF, GAME_PORT_B_IDLE);
    to7_pia_set_inputs(to7_game_pia, to7_pia_port::a, 0xFF, to7_joy1_dir | to7_joy2_dir);
    for (int &row : to7_key_rows) row = 0xFF;
    held_keys = held_keys_t{};
    to7_mc6846_set_port_c_inputs(LIGHTPEN_BUTTON, 0);
}

void to7_shift_trap(cpu6809_regs *regs) {
    if (!(regs->cc & TO7_CC_N)) return;
    const int b = regs->b;
    if (b == 0x25) {
        regs->b = 0x29;
    } else if (b >= 0x2A && b <= 0x3C) {
        regs->b = shifted_chars[b - 0x2A];
    } else {
        return;
    }
    regs->cc &= ~TO7_CC_N;
}

void to7_lightpen_trap(cpu6809_regs *regs) {
    regs->x = lightpen.x;
    regs->y = lightpen.y;
    regs->cc &= ~TO7_CC_C;
}
