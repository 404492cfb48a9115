/*
 * Keeps one text notice and paints it over the screen until its time runs out. Setting a notice
 * only records the text and its start time; the draw call paints it and notes which cells it
 * covered, and the erase call blackens those cells, so each frame erases first and draws
 * afterwards.
 */
#include "notice.h"

#include <cstdio>
#include <cstring>

#include "ticks.h"
#include "video.h"

namespace {

struct notice_module {
    bool showing = false;
    char text[hh_notice_cells + 1] = {};
    int cells = 0;   // of text, as drawn
    bool error = false;
    uint32_t start_ms = 0;
    // The cells drawn on the screen, erased before the next picture.
    bool drawn = false;
    // Kept apart from cells because a new text can replace the old one before the erase, which
    // must still cover the old width.
    int drawn_x = 0, drawn_cells = 0;
};
notice_module notice;

// Cells of the text as hh_print draws them: two-byte UTF-8 for U+0080-U+00FF
// takes one.
int cells_of(const char *text) {
    int cells = 0;
    hh_text_walk(0, 0, text, [&cells](unsigned, int, int) { ++cells; });
    return cells;
}

}  // namespace

void hh_notice(const char *text, bool error) {
    std::snprintf(notice.text, sizeof notice.text, "%s", text ? text : "");
    notice.cells = cells_of(notice.text);
    notice.error = error;
    notice.start_ms = hh_ticks_ms();
    notice.showing = notice.text[0] != '\0';
}

void hh_notice_erase() {
    if (!notice.drawn) return;
    notice.drawn = false;
    if (hh_screen) hh_fill_rect(notice.drawn_x, hh_notice_y, 6 * notice.drawn_cells, 10, hh_rgb(0, 0, 0));
}

void hh_notice_draw() {
    if (!notice.showing || !hh_screen) return;
    // Unsigned subtraction survives the clock's wrap: a start of 0xFFFFFF00 read at 0x00000100
    // gives 512 ms.
    if (hh_ticks_ms() - notice.start_ms >= hh_notice_ms) {
        notice.showing = false;
        return;
    }
    const int x = hh_notice_end_x - 6 * notice.cells;
    const uint16_t colour = notice.error ? hh_rgb(255, 0, 0) : hh_rgb(255, 255, 0);
    hh_print_opaque(x, hh_notice_y, notice.text, colour, hh_rgb(0, 0, 0));
    notice.drawn = true;
    notice.drawn_x = x;
    notice.drawn_cells = notice.cells;
}

bool hh_notice_showing() { return notice.showing; }

const char *hh_notice_text() { return notice.showing ? notice.text : ""; }

void hh_notice_reset() { notice = notice_module{}; }
