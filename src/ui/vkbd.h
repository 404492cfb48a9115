// The virtual keyboard: a 150x150 on-screen keyboard of 3x3 cells with four
// characters each, drawn from an exchangeable skin under "./graphics/".
// The d-pad picks the cell, X/Y/B/A the character, the left shoulder
// toggles letters and numbers, the right shoulder shifts. Serves the game
// (START), the file browser's letter search and the key-mapping menu.
// Main thread only.
#pragma once

#include <cstdint>

struct SDL_Surface;

constexpr int hh_vkbd_size = 150;
constexpr int hh_vkbd_max_skins = 128;
constexpr int hh_vkbd_pictures = 12;

// The 4 layouts x 9 cells x 4 characters (and a zero byte per cell).
extern const char hh_vkbd_layouts[180];

void hh_vkbd_set_target(SDL_Surface *target);   // origin at (width - 150, height - 150)
void hh_vkbd_place(int dx, int dy);             // origin at (width + dx - 150, height + dy - 150)
int hh_vkbd_origin_x();
int hh_vkbd_origin_y();

// Loads the current skin's 12 pictures (on the first call, lists the
// folders of "./graphics/" that hold the 12 pictures and picks "default/");
// no skin or a picture that fails (unreadable, or larger than the screen)
// ends the process with status 1 and a message on standard output and
// standard error. Returns 1.
int hh_vkbd_load_skin();
// After a change of the skin index: the new skin's pictures, or, when one
// of them fails, 0 with the loaded skin and its index kept. 1 on success.
int hh_vkbd_reload_skin();
int hh_vkbd_skin_index();
void hh_vkbd_set_skin_index(int index);
int hh_vkbd_skin_last();                 // count - 1
const char *hh_vkbd_skin_name(int index);   // ends in "/"; "" outside the list

// One button word: 0 nothing, 1 SELECT, 2 START, otherwise the character.
signed char hh_vkbd_input(uint32_t word);
// Called when START opens the keyboard (in game, in the file browser, in the
// key-mapping menu): START acts again only after it was let go, so a held
// START, repeated by a menu, does not close the keyboard at once.
void hh_vkbd_opened();
void hh_vkbd_draw();
int hh_vkbd_mode();                     // 0 letters, 1 numbers

// The in-game keyboard mode: the dispatcher calls it on START and on every
// frame while it is active. It looks at the buttons every 150 ms, and a
// button pressed since the last look counts once even when it is up again.
int hh_vkbd_frame();
int hh_vkbd_active();

void hh_vkbd_reset();          // input state, mode and in-game state back to start; skins kept (tests)
void hh_vkbd_forget_skins();   // frees the pictures, rescans the list on the next load (tests)
