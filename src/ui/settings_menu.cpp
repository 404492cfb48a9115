#include "settings_menu.h"
// Not built yet.
void hh_settings_default() {}
void hh_settings_apply_clock(int) {}
int hh_set_load(const char *) { return 0; }
int hh_set_save(const char *) { return 1; }
int hh_set_load_game() { return 0; }
int hh_set_save_game() { return 1; }
void hh_set_basic_version(int) {}
int hh_settings_menu() { return 1; }
void hh_settings_menu_reset() {}
