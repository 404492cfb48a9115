// The user settings: their defaults, the ".set" files (nine "key=value"
// lines, "<home>/set/<game>.set" per game, "default" the global one), the
// BASIC cartridge switch and the settings menu. The record itself is
// hh_settings (settings.h). Wherever the Active Joystick or the Sound enable
// setting changes, the machine's to7_joystick_player or the audio output's
// flag follows it. Main thread only.
#pragma once

constexpr int hh_set_lines = 9;

void hh_settings_default();
void hh_settings_apply_clock(int mhz);
// The machine's to7_joystick_player takes the Active Joystick setting.
void hh_settings_apply_joystick();
// The audio output plays or mutes as Sound enable says.
void hh_settings_apply_sound();
// Reads a ".set" file into the live settings and applies the clock and the
// sound switch; a
// missing file changes nothing. 0 read, 1 not opened.
int hh_set_load(const char *path);
// 0 written, 1 failed (an older file stays as it was).
int hh_set_save(const char *path);
int hh_set_load_game();
int hh_set_save_game();
void hh_set_basic_version(int basic128);
int hh_settings_menu();
// Called when the settings menu applies its values (the shell restarts its
// frame skip there, so a new skip takes effect at the next frame); none by
// default.
using hh_settings_applied_fn = void (*)();
void hh_set_settings_applied_hook(hh_settings_applied_fn fn);

void hh_settings_menu_reset();   // selected item back to start (tests)
