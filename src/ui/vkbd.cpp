#include "vkbd.h"
// Not built yet.
const char hh_vkbd_layouts[180] = {};
void hh_vkbd_set_target(SDL_Surface *) {}
void hh_vkbd_place(int, int) {}
int hh_vkbd_origin_x() { return 0; }
int hh_vkbd_origin_y() { return 0; }
int hh_vkbd_load_skin() { return 1; }
int hh_vkbd_reload_skin() { return 1; }
int hh_vkbd_skin_index() { return -1; }
void hh_vkbd_set_skin_index(int) {}
int hh_vkbd_skin_last() { return -1; }
const char *hh_vkbd_skin_name(int) { return ""; }
signed char hh_vkbd_input(uint32_t) { return 0; }
void hh_vkbd_draw() {}
int hh_vkbd_mode() { return 0; }
int hh_vkbd_frame() { return 0; }
int hh_vkbd_active() { return 0; }
void hh_vkbd_reset() {}
void hh_vkbd_forget_skins() {}
