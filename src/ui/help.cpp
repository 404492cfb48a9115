// The help viewer.
#include "help.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "buttons.h"
#include "menu_input.h"
#include "text_files.h"
#include "video.h"

// Shows a text file as a scrollable page over a picture. The lines are read once into a shared
// list; drawing takes 24 of them from the current top line and fits them to the page width. The
// input loop moves only that top line and redraws, so its checks keep the page from running past
// the last line. Loading must come before drawing, since an empty list draws as blank rows.
int hh_help_count = -1;
int hh_help_top = 0;

namespace {

constexpr const char *help_path = "./help.txt";
constexpr const char *missing_text = "no help file found !";
constexpr int row_bytes = 53;
constexpr int help_x = 40;
constexpr int page_step = 24;

struct state_t {
    std::vector<std::string> lines;
};
state_t state;

bool utf8_lead(unsigned char c) { return c == 0xC2 || c == 0xC3; }

// One row: the line cut to 53 bytes and padded with spaces to 53. A
// two-byte letter split by the cut would leave its lead byte drawn as a
// glyph of its own; it becomes a space instead. Cells are found the way
// hh_print pairs bytes.
void format_row(char (&row)[row_bytes + 1], const char *line) {
    // Counting stops at 54 bytes, enough to tell a line that fits from one that is cut.
    const size_t length = strnlen(line, row_bytes + 1);
    const size_t kept = length < row_bytes ? length : row_bytes;
    std::memcpy(row, line, kept);
    row[kept] = '\0';
    if (length > row_bytes) {
        // Steps over whole letters to find where the last cell starts. Landing on 52 with a lead
        // byte there means its second byte was cut off; a pair filling bytes 51 and 52 ends the
        // walk on 53 and stays.
        size_t cell = 0;
        while (cell < row_bytes - 1) cell += utf8_lead(static_cast<unsigned char>(row[cell])) ? 2 : 1;
        if (cell == row_bytes - 1 && utf8_lead(static_cast<unsigned char>(row[cell]))) row[cell] = ' ';
    }
    hh_pad_text(row, row_bytes);
}

}  // namespace

void hh_load_help() {
    if (hh_help_count > 0) return;
    hh_help_top = 0;
    state.lines.clear();
    // Only a regular file is read: a named pipe would block the viewer.
    FILE *file = hh_is_regular_file(help_path) ? std::fopen(help_path, "r") : nullptr;
    // The notice is stored as an ordinary line and the count becomes 1, so later openings do not
    // look for the file again.
    if (!file) {
        state.lines.emplace_back(missing_text);
        hh_help_count = 1;
        return;
    }
    char buffer[512];
    // A line longer than 511 bytes comes back from fgets in pieces, and each piece is stored as a
    // line of its own.
    while (static_cast<int>(state.lines.size()) < hh_help_max_lines && std::fgets(buffer, sizeof buffer, file)) {
        buffer[std::strcspn(buffer, "\n")] = '\0';
        buffer[std::strcspn(buffer, "\r")] = '\0';
        state.lines.emplace_back(buffer);
    }
    std::fclose(file);
    hh_help_count = static_cast<int>(state.lines.size());
}

void hh_draw_help() {
    hh_draw_help_background();
    const uint16_t white = hh_rgb(255, 255, 255);
    for (int r = 0; r < hh_help_rows; ++r) {
        const char *line = hh_help_line(hh_help_top + r);
        char row[row_bytes + 1];
        format_row(row, line ? line : "");
        hh_print(help_x, 10 * r, row, white);
    }
}

int hh_help() {
    hh_wait_release();
    hh_load_help();
    hh_menu_input input;
    for (;;) {
        hh_draw_help();
        hh_flip();
        const uint32_t w = input.wait();
        if (w & hh_btn_select) {
            hh_wait_release();
            return 1;
        }
        if (w & hh_btn_up) {
            if (hh_help_top > 0) --hh_help_top;
        } else if (w & hh_btn_down) {
            if (hh_help_top + 1 < hh_help_count) ++hh_help_top;
        } else if (w == hh_btn_left) {
            hh_help_top = hh_help_top < page_step + 1 ? 0 : hh_help_top - page_step;
        } else if (w == hh_btn_right) {
            // With 50 lines the top goes 0, 24, 48 and then stays, as 48 + 25 is not below 50.
            if (hh_help_top + page_step + 1 < hh_help_count) hh_help_top += page_step;
        }
    }
}

const char *hh_help_line(int index) {
    if (index < 0 || index >= static_cast<int>(state.lines.size())) return nullptr;
    return state.lines[index].c_str();
}

void hh_help_reset() {
    state = state_t{};
    hh_help_count = -1;
    hh_help_top = 0;
}
