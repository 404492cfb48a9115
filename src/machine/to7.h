// The emulated Thomson TO7/70: the machine layer's interface to the program.
//
// Set-up: to7_init(TO7_CONFIG_DISK) or to7_init(TO7_CONFIG_NO_DISK), then
// optionally to7_load_memo7(), to7_build_palette(), to7_cold_reset(); then one
// to7_run_frame() per emulated TV frame, followed by to7_timeline_end_frame()
// (rewind.h) and to7_sound_end_frame().
// Everything runs on the main thread, between frames or inside the
// processor's callbacks. Every loader (ROM images, cartridges, tapes, disk
// images, snapshots) takes regular files only: a directory, a named pipe or
// a device of the name is refused like a missing file, without waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive.h"
#include "cartridge.h"
#include "cassette.h"
#include "disk.h"
#include "display.h"
#include "io.h"
#include "keyboard.h"
#include "memory.h"
#include "timeline.h"
#include "snapshot.h"
#include "sound.h"
#include "traps.h"

constexpr int TO7_FRAME_CYCLES = 19968;        // 312 lines of 64 cycles

extern char     to7_error_text[128];
// Set by to7_init: empty when all is well; otherwise one line per ROM file
// whose size is not that of its part (the file is loaded all the same), for
// example "Attention: to770.rom fait 8192 octets au lieu de 6144.", lines
// separated by a line feed, no final line feed. Start-up prints it on
// standard output when it is not empty.
extern char     to7_warning_text[256];
extern uint64_t to7_cycle_target;
extern uint16_t to7_frame_buffer[320 * 200];

// Configurations of to7_init.
enum to7_config : int {
    TO7_CONFIG_NO_DISK = 4,   // "to770.rom" only
    TO7_CONFIG_DISK = 5,      // with the disk-controller ROM "cd90-640.rom"
};

// Set-up and the loaders: true on success, false with to7_error_text set.
// to7_init registers to7_release to run at exit.
bool to7_init(int config);
// Both resets forget the kept states and put the tape back at its start.
void to7_cold_reset();
void to7_soft_reset();
void to7_release();
void to7_run_frame();
void to7_build_palette();                        // 5-6-5 pixels unless the platform installed its mapping
bool to7_load_memo7(const char *path);

void to7_key_event(int index, int pressed);
void to7_release_keys();
bool to7_load_k7(const char *path);
// The loaders from memory (an archive's entry) read their bytes as the file
// loaders read a file's: a tape longer than TO7_K7_DATA_MAX, a disk image
// longer than TO7_SAP_DATA_MAX or a state longer than TO7_STATE_FILE_MAX is
// refused with error 4. A disk image from memory is write-protected, and
// `name` (cut to the drive's path length) stands for its path; a tape from
// memory refuses recording. A tape file is opened for reading and writing
// when it can be, read-only otherwise (see cassette.h).
bool to7_load_k7_data(std::vector<uint8_t> data);
void to7_rewind_k7();
int  to7_k7_counter();
bool to7_load_disk(int drive, const char *path);
bool to7_load_disk_data(int drive, std::vector<uint8_t> data, const char *name);
bool to7_save_state(const char *path);
bool to7_load_state(const char *path, to7_state_load how = to7_state_load::over_running);
bool to7_load_state_data(const uint8_t *data, size_t size, to7_state_load how = to7_state_load::over_running);
void to7_sound_end_frame();
