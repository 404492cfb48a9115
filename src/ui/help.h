// The help viewer: "./help.txt" page by page (24 rows of 53 bytes) over the
// help picture, read once per run; the page is kept between openings.
// Main thread only.
#pragma once

constexpr int hh_help_max_lines = 4096;
constexpr int hh_help_rows = 24;

extern int hh_help_count;   // lines stored, -1 before the first load
extern int hh_help_top;     // line at the top of the page

int hh_help();              // until SELECT; 1
void hh_load_help();
void hh_draw_help();
const char *hh_help_line(int index);   // a stored line, null outside

void hh_help_reset();       // frees the lines, back to -1 (tests)
