/*
 * Gives the fuzz targets of the front end a repeatable start and a second, separate reading of its
 * text files. ui_start opens the screen and installs a simulated clock once, then puts settings,
 * front-end modules and the machine back to a known state on every call. That clock moves only
 * when it is read or waited on, so waits cost no real time and an endless loop that uses it ends
 * as a failure. text_lines uses none of this state and works from the bytes alone.
 */
#include "fuzz_ui.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "browser.h"
#include "buttons.h"
#include "dispatch.h"
#include "fuzz_support.h"
#include "help.h"
#include "keymap.h"
#include "main_menu.h"
#include "settings.h"
#include "settings_menu.h"
#include "shell.h"
#include "ticks.h"
#include "to7.h"
#include "ui_screen.h"
#include "video.h"
#include "vkbd.h"

namespace fuzz {

namespace {

// The budget counts from start, not from zero: with start 1000 and budget 600000, now may reach
// 601000 and fails at 601001. The unsigned difference stays right when now wraps.
struct fake_time {
    uint32_t now = 1000;
    uint32_t start = 1000;
    uint32_t budget = 600000;
    void advance(uint32_t ms) {
        now += ms;
        if (now - start > budget) fail("the run used more than %u fake ms: a loop that never ends", budget);
    }
};
fake_time clock_state;

uint32_t fake_ticks() {
    clock_state.advance(1);
    return clock_state.now;
}
void fake_delay(uint32_t ms) { clock_state.advance(ms); }
const hh_time_source fake_source{fake_ticks, fake_delay};

void first_start() {
    // The last argument 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (const char *error = open_ui_screen()) fail("no screen: %s", error);
    for (const char *d : {"memo7", "k7", "disk", "snap", "kbd", "set", "save", "scr"})
        std::filesystem::create_directories(std::filesystem::path(work_dir()) / d);
    hh_set_time_source(&fake_source);
}

}  // namespace

void ui_start(uint32_t budget_ms) {
    static bool started = false;
    if (!started) {
        first_start();
        started = true;
    }
    // Only start moves, so the clock never jumps back between runs.
    clock_state.start = clock_state.now;
    clock_state.budget = budget_ms;

    hh_settings_default();
    hh_settings.hh_skip_max_frame = 0;
    std::snprintf(hh_settings.hh_home_dir, sizeof hh_settings.hh_home_dir, "%s", work_dir().c_str());
    std::snprintf(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name, "%s", "default");
    SDL_Event event;
    // Events left by an earlier input must not reach this run.
    while (SDL_PollEvent(&event)) {
    }
    hh_buttons_reset();
    hh_dispatch_reset();
    hh_dispatch_end_first_run();
    hh_main_menu_reset();
    hh_keymap_menu_reset();
    hh_settings_menu_reset();
    hh_browser_reset();
    hh_vkbd_reset();
    hh_help_reset();
    hh_shell_reset();

    to7_release();
    write_file("to770.rom", read_file(DEMO_ROM));
    if (!to7_init(4)) fail("demo set-up failed: %s", to7_error_text);
    to7_build_palette();
    to7_cold_reset();
}

uint32_t fake_now_ms() { return clock_state.now; }

// Spaces and tabs off both ends.
std::string trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::pair<std::string, std::string>> text_lines(const uint8_t *data, size_t size) {
    std::vector<std::pair<std::string, std::string>> lines;
    size_t at = 0;
    // A line of 600 bytes gives pieces of 511 and 89 bytes plus the line feed, and the second is
    // parsed as a line of its own.
    for (bool first = true; at < size; first = false) {
        // One fgets piece: up to and with a line feed, at most 511 bytes.
        size_t end = at;
        while (end < size && end - at < 511 && data[end] != '\n') ++end;
        if (end < size && end - at < 511) ++end;   // the line feed belongs to this piece
        std::string line(reinterpret_cast<const char *>(data + at), end - at);
        at = end;
        line = line.substr(0, std::strlen(line.c_str()));   // a C string ends at NUL
        line = line.substr(0, line.find('\n'));
        line = line.substr(0, line.find('\r'));
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);   // a byte-order mark
        // A line of blanks finds nothing, and min turns that npos into the full length, so the
        // line becomes empty and is skipped.
        line.erase(0, std::min(line.find_first_not_of(" \t"), line.size()));
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        lines.emplace_back(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
    }
    return lines;
}

}  // namespace fuzz
