// The process around the program: its standard descriptors at start-up and
// its end. Kept apart from the screen and the buttons, which both end the
// program (the menu's Exit, a closed window) without needing each other.
#pragma once

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed. Run
// first thing in main: a file or connection opened later would otherwise
// take a free standard number, and a message written to standard output or
// error would land in it (the X connection, say, which then stops
// answering).
void hh_open_standard_descriptors();

// Closes the audio device and SDL, then ends the process with status.
[[noreturn]] void hh_quit(int status);
