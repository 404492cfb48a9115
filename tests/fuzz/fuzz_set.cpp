// Settings files ".set": the input is the file. The nine settings must take
// the file's values (names in any case, values within int), saving and
// loading them again must give the same values, and then the main loop runs
// with them: frame skipping, pacing by the speed limiter, the frame-rate
// text, the layer marks, the sound, and auto-fire at the file's period.
#include <strings.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dispatch.h"
#include "fuzz_support.h"
#include "fuzz_ui.h"
#include "settings.h"
#include "settings_menu.h"
#include "shell.h"
#include "text_files.h"

namespace {

struct setting {
    const char *name;
    int hh_settings_t::*field;
};
constexpr setting settings[] = {
    {"hh_cpu_clock", &hh_settings_t::hh_cpu_clock},
    {"hh_joystick_cursor", &hh_settings_t::hh_joystick_cursor},
    {"hh_skip_max_frame", &hh_settings_t::hh_skip_max_frame},
    {"hh_display_lr", &hh_settings_t::hh_display_lr},
    {"to7_snd_enable", &hh_settings_t::to7_snd_enable},
    {"to7_render_mode", &hh_settings_t::to7_render_mode},
    {"to7_speed_limiter", &hh_settings_t::to7_speed_limiter},
    {"to7_view_fps", &hh_settings_t::to7_view_fps},
    {"to7_auto_fire_period", &hh_settings_t::to7_auto_fire_period},
};

std::vector<int> values() {
    std::vector<int> v;
    for (const setting &s : settings) v.push_back(hh_settings.*s.field);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::scoped_work_dir in_work_dir;
    fuzz::ui_start();
    std::vector<int> want = values();
    const std::string path = fuzz::write_file("t.set", data, size);
    FUZZ_CHECK(hh_set_load(path.c_str()) == 0, "a .set file was not read");
    for (const auto &[key, value] : fuzz::text_lines(data, size))
        for (size_t i = 0; i < std::size(settings); ++i)
            if (strcasecmp(key.c_str(), settings[i].name) == 0) {
                want[i] = hh_parse_int(value.c_str());
                break;
            }
    FUZZ_CHECK(values() == want, "the loaded settings are not the file's");
    FUZZ_CHECK(hh_set_save("back.set") == 0, "saving the settings failed");
    hh_settings_default();
    FUZZ_CHECK(hh_set_load("back.set") == 0 && values() == want, "the saved settings load differently");

    // The main loop with these settings; auto-fire on so that its period is used.
    hh_set_auto_fire(1);
    for (int pass = 0; pass < 6; ++pass) hh_loop_pass();
    hh_set_auto_fire(0);
    hh_release_all_keys();
    return 0;
}
