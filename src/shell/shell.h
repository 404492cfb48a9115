// The program itself: the start-up sequence and the endless main loop, one
// emulated TV frame per pass (emulation, presentation, input, sound).
//
// hh_end_frame shows the frame or skips it, takes a pending screenshot,
// paces to to7_speed_limiter frames per second and counts the frame rate.
// Pacing keeps one deadline per frame, 1000 / limiter ms apart; a late
// frame starts a new series at now + period instead of rushing to catch up.
// It sleeps until the deadline (hh_wait_until_ms), without polling the
// clock. A limiter of 0 or below is unpaced, one above 60 paces as 60. Every reading and wait goes
// through the time source (ticks.h). Main thread only.
//
// While "C_FAST" is held (hh_fast_forward_active) the loop is unpaced and
// shows one frame in hh_fast_frames, whatever the frame skip; when it ends
// the pacing starts a new series from the current time, so no burst of
// catch-up frames follows.
//
// While "C_REWIND" is held (hh_rewind_active) a pass runs no frame: every
// hh_rewind_frames passes it puts the machine back one kept state and shows
// it, paced as frames are; the first pass after the release runs the
// machine on from that state and starts the pacing anew from its end.
#pragma once

#include <cstdint>

// Start-up up to the first frame: the home directory, the screen, the
// clock, the settings, the machine with its ROM images and cartridge, the
// palette, the audio, a cold reset and black screens. A failure that leaves
// nothing to run prints one line on standard error and ends the process
// with status 1.
void hh_startup();
[[noreturn]] void hh_main_loop();
// One pass of the main loop: to7_run_frame and to7_timeline_end_frame (or,
// while "C_REWIND" is held, to7_timeline_back every hh_rewind_frames passes),
// hh_end_frame, hh_dispatch_frame, to7_sound_end_frame.
void hh_loop_pass();
void hh_end_frame();
constexpr int hh_rewind_frames = 4;   // passes per state stepped back: 2.5 times real time

uint32_t hh_frame_deadline();   // the earliest time the next frame may end
int hh_current_fps();           // emulated frames in the last full second, as shown
void hh_set_current_fps(int fps);   // (tests)
// The next frame is shown and the frame skip counts from there (the
// settings menu's applied hook).
void hh_restart_frame_skip();
void hh_shell_reset();          // all of the loop's state back to start (tests)
