// The main menu over the paused machine: screenshot, volume, cassette
// rewind, BASIC run commands, the five save slots, help, loading media and
// states, key mapping, settings, resets and Exit; and the auto-run table
// "./run.txt" (game name=command). Main thread only.
#pragma once

#include <string>

constexpr int hh_menu_items = 17;
constexpr int hh_menu_commands = 4;   // RUN, LOAD, LOADM, DIR

extern int hh_menu_item;       // highlighted item, 10 "Load K7" at first
extern int hh_command_index;   // 0 RUN, 1 LOAD, 2 LOADM, 3 DIR

int hh_main_menu();            // until the user goes back to the machine; 1
void hh_draw_main_menu();      // the whole picture, not flipped
int hh_load_run_table();       // 0 read, 1 "./run.txt" not opened
const char *hh_find_run_command(const char *game);   // last entry of that name (any case), or null
int hh_confirm_exit();         // ends the process on B, else 0
int hh_menu_load(int kind, int drive);   // browse and load with the menu's messages; 1 loaded

// What the "Command" item types for a command (0-3) in the current state:
// the game's run-table text as stored, else the standard command with a
// line feed (its form after hh_disk_mode and hh_basic128); "DIR" with a line
// feed only in disk mode. Empty when nothing is typed or the index is not 0-3.
std::string hh_command_text(int command);

void hh_main_menu_reset();     // menu state back to start, run table emptied (tests)
