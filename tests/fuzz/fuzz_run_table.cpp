// The auto-run table "./run.txt": the input is the file. Every name in it
// must find the command of its last entry (names compare in any case), and
// the command of one of them is typed into the machine through the
// auto-type queue, frame by frame, to its end.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dispatch.h"
#include "fuzz_support.h"
#include "fuzz_ui.h"
#include "main_menu.h"
#include "settings.h"
#include "ticks.h"
#include "to7.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::scoped_work_dir in_work_dir;
    fuzz::ui_start();
    fuzz::write_file("run.txt", data, size);
    FUZZ_CHECK(hh_load_run_table() == 0, "run.txt was not read");

    const auto lines = fuzz::text_lines(data, size);
    std::vector<std::string> names = {"default", "DEFAULT", ""};
    for (size_t i = 0; i < lines.size() && names.size() < 12; ++i) names.push_back(lines[i].first);
    for (const std::string &name : names) {
        const char *want = nullptr;
        for (auto line = lines.rbegin(); line != lines.rend() && !want; ++line)
            if (strcasecmp(line->first.c_str(), name.c_str()) == 0) want = line->second.c_str();
        const char *got = hh_find_run_command(name.c_str());
        FUZZ_CHECK((want == nullptr) == (got == nullptr) && (!want || std::strcmp(want, got) == 0),
                   "the command of \"%s\" is \"%s\", not \"%s\"", name.c_str(), got ? got : "(none)",
                   want ? want : "(none)");
    }

    // The game's command, typed as the main menu's RUN item types it: one
    // key press and one release per character, 100 ms apart.
    if (lines.empty()) return 0;
    const std::string &game = lines[fuzz::hash(data, size) % lines.size()].first;
    if (game.size() >= sizeof hh_settings.hh_game_name) return 0;
    std::snprintf(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name, "%s", game.c_str());
    const std::string command = hh_command_text(0);
    hh_auto_type(command.c_str());
    int frames = 0;
    for (; hh_auto_type_active() && frames < 2 * hh_auto_type_size + 4; ++frames) {
        hh_dispatch_frame();
        if (frames % 16 == 0) to7_run_frame();   // the demo firmware reads the keys now and then
        hh_delay_ms(101);
    }
    FUZZ_CHECK(!hh_auto_type_active(), "a command of %zu bytes still typing after %d frames", command.size(), frames);
    to7_release_keys();
    return 0;
}
