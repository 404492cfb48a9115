#include "slots.h"
// Not built yet.
void hh_set_game_name(const char *) {}
void hh_reset_game_name() {}
void hh_rescan_slots() {}
int hh_slot_load(int) { return 1; }
int hh_slot_save(int) { return 1; }
int hh_slot_delete(int) { return 1; }
int hh_quick_load() { return -1; }
int hh_quick_save() { return 1; }
bool hh_slot_path(char *, int, int, const char *) { return false; }
