// A short line over the game for about a second, after an action that
// shows nothing of its own (a quick save or load, a screenshot): in the
// bottom right corner, clear of the frame-rate text, the layer marks and
// the virtual keyboard; yellow for information, red for a failure.
//
// The main loop erases it before it presents a frame and draws it again
// after the frame's screenshot, so it is never in a screenshot, and slot
// thumbnails are made from the emulated picture alone. Nothing is read or
// drawn while no notice is showing. Main thread only.
#pragma once

#include <cstdint>

constexpr uint32_t hh_notice_ms = 1000;   // how long a notice shows
constexpr int hh_notice_cells = 30;       // longer texts are cut

// Shows text from the next displayed frame on, replacing any notice showing.
void hh_notice(const char *text, bool error);
// The cells the notice last drew, black again (before the picture is
// presented: in the modes that scale the picture it paints over them).
void hh_notice_erase();
// Draws the notice while its time lasts; when it has run out the notice ends.
void hh_notice_draw();
bool hh_notice_showing();
const char *hh_notice_text();   // "" when none is showing
void hh_notice_reset();         // none showing, nothing to erase (tests)
