// The process around the program: its standard descriptors at start-up and
// its end. Kept apart from the screen, so that the buttons (a closed window,
// SIGINT, SIGTERM) and the menus (Exit) end the program without it.
#pragma once

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed. Run
// first thing in main: a file or connection opened later would otherwise
// take a free standard number, and a message written to standard output or
// error would land in it (the X connection, say, which then stops
// answering).
void hh_open_standard_descriptors();

// Closes the audio device and SDL, then ends the process with status.
[[noreturn]] void hh_quit(int status);
