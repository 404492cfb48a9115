#include "help.h"
// Not built yet.
int hh_help_count = -1;
int hh_help_top;
int hh_help() { return 1; }
void hh_load_help() {}
void hh_draw_help() {}
const char *hh_help_line(int) { return nullptr; }
void hh_help_reset() {}
