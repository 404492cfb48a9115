#include "main_menu.h"
// Not built yet.
int hh_menu_item = 10;
int hh_command_index;
int hh_main_menu() { return 1; }
void hh_draw_main_menu() {}
int hh_load_run_table() { return 1; }
const char *hh_find_run_command(const char *) { return nullptr; }
int hh_confirm_exit() { return 0; }
int hh_menu_load(int, int) { return 0; }
void hh_main_menu_reset() {}
