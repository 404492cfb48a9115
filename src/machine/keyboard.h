// Keyboard matrix, joysticks and light pen; the TO7/70 key table.
#pragma once

#include <initializer_list>

#include "../cpu/cpu6809.h"

struct to7_key_t {
    int code;   // bits 0-2 matrix row, bit 3 typed with SHIFT; -1 not a matrix key
    int mask;   // row bit mask, or the joystick direction code
};

struct to7_key_name_t {
    int id;
    int key;
    int letter;
    char name[12];
};

constexpr int TO7_KEY_COUNT = 81;        // 0-80: keys, cursor keys, joystick
constexpr int TO7_KEY_NAME_COUNT = 93;   // 81-92: emulator hotkeys

extern const to7_key_t      to7_keys[TO7_KEY_COUNT];
extern const to7_key_name_t to7_key_names[TO7_KEY_NAME_COUNT];

extern int to7_key_rows[8];
extern int to7_joy1_dir, to7_joy1_prev;
extern int to7_joy2_dir, to7_joy2_prev;
// Active joystick for key indices 76-80: 0 joystick 1, otherwise joystick 2.
// The front end copies its Active Joystick setting here.
extern int to7_joystick_player;

// The matrix and joystick state that a snapshot holds, and its fields in
// file order: the rows, then each joystick's current and previous code.
struct to7_keyboard_state_t {
    int key_rows[8];
    int joy1_dir, joy1_prev, joy2_dir, joy2_prev;
};

template <class Io>
void to7_walk_fields(to7_keyboard_state_t &k, Io &io) {
    for (int &row : k.key_rows) io.i32(row);
    for (int *v : {&k.joy1_dir, &k.joy1_prev, &k.joy2_dir, &k.joy2_prev}) io.i32(*v);
}

to7_keyboard_state_t to7_keyboard_state();
void to7_set_keyboard_state(const to7_keyboard_state_t &state);

// Start-up state of the matrix and joysticks (machine set-up).
void to7_init_keyboard();
void to7_shift_trap(cpu6809_regs *regs);
void to7_lightpen_trap(cpu6809_regs *regs);
