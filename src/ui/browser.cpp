#include "browser.h"
// Not built yet.
int hh_browser_index;
int hh_browse_and_load(int, int) { return 0; }
int hh_browse(int, char (&)[hh_path_size], char (&)[hh_path_size]) { return 0; }
void hh_list_dir(const char *, int) {}
int hh_file_kind(const char *) { return hh_kind_none; }
int hh_compare_entries(const hh_dir_entry *, const hh_dir_entry *) { return 0; }
int hh_browser_count() { return 0; }
const hh_dir_entry *hh_browser_entry(int) { return nullptr; }
int hh_load_k7_file(const char *) { return 1; }
int hh_load_disk_file(const char *, int) { return 1; }
int hh_load_state_file(const char *) { return 1; }
void hh_browser_reset() {}
