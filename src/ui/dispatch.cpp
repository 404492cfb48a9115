#include "dispatch.h"
// Not built yet.
int32_t hh_map_normal[hh_button_slots];
int32_t hh_map_left[hh_button_slots];
int32_t hh_map_right[hh_button_slots];
const int32_t hh_map_default_normal[hh_button_slots] = {};
const int32_t hh_map_default_left[hh_button_slots] = {};
const int32_t hh_map_default_right[hh_button_slots] = {};
int32_t hh_held_key[hh_button_slots];
int hh_layer_left;
int hh_layer_right;
const hh_ascii_key_t hh_ascii_keys[hh_ascii_key_slots] = {};
char hh_auto_type_text[hh_auto_type_size];
int hh_dispatch_frame() { return 0; }
void hh_button_action(int, int) {}
void hh_key_action(int, int) {}
void hh_run_hotkey(int) {}
void hh_auto_type(const char *) {}
int hh_auto_type_active() { return 0; }
void hh_set_auto_fire(int) {}
void hh_release_all_keys() {}
void hh_draw_layer_marks() {}
void hh_dispatch_reset() {}
