// Key-mapping files ".kbd": the input is the file. The live tables must be
// the defaults with each named line's value (names in any case, values as
// atoi reads them, within int), and saving and loading them again must give
// the same tables. Then every button is pressed and released through the
// mapping, alone and while each other button is held (layer switches,
// TO7/70 keys, joystick moves, hotkeys and values that are none of these),
// with a frame run after each round.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dispatch.h"
#include "fuzz_support.h"
#include "fuzz_ui.h"
#include "keymap.h"
#include "text_files.h"
#include "ticks.h"
#include "to7.h"

namespace {

constexpr int slots = hh_button_slots;
using tables = std::vector<int32_t>;   // normal, left, right layers, 17 slots each

tables live() {
    tables t(hh_map_normal, hh_map_normal + slots);
    t.insert(t.end(), hh_map_left, hh_map_left + slots);
    t.insert(t.end(), hh_map_right, hh_map_right + slots);
    return t;
}

tables defaults() {
    tables t(hh_map_default_normal, hh_map_default_normal + slots);
    t.insert(t.end(), hh_map_default_left, hh_map_default_left + slots);
    t.insert(t.end(), hh_map_default_right, hh_map_default_right + slots);
    return t;
}

// The SELECT and START buttons open the menus, which wait for buttons.
bool opens_a_screen(int button) { return button == 8 || button == 9; }

void tap(int button) {
    hh_button_action(button, 1);
    hh_delay_ms(20);
    hh_button_action(button, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::scoped_work_dir in_work_dir;
    fuzz::ui_start();
    const std::string path = fuzz::write_file("t.kbd", data, size);
    FUZZ_CHECK(hh_kbd_load(path.c_str()) == 0, "a .kbd file was not read");
    FUZZ_CHECK(!hh_layer_left && !hh_layer_right, "a layer is on after a load");

    tables want = defaults();
    for (const auto &[key, value] : fuzz::text_lines(data, size))
        for (int line = 0; line < hh_kbd_lines; ++line)
            if (strcasecmp(key.c_str(), hh_kbd_names[line]) == 0) {
                want[line] = hh_parse_int(value.c_str());
                break;
            }
    FUZZ_CHECK(live() == want, "the loaded tables are not the file's");

    FUZZ_CHECK(hh_kbd_save("back.kbd") == 0, "saving the tables failed");
    hh_map_reset();
    FUZZ_CHECK(hh_kbd_load("back.kbd") == 0 && live() == want, "the saved tables load differently");

    for (int button = 0; button < slots; ++button)
        if (!opens_a_screen(button)) tap(button);
    to7_run_frame();
    const int held = static_cast<int>(fuzz::hash(data, size) % slots);
    if (!opens_a_screen(held)) {
        hh_button_action(held, 1);
        for (int button = 0; button < slots; ++button)
            if (button != held && !opens_a_screen(button)) tap(button);
        hh_button_action(held, 0);
    }
    hh_dispatch_frame();
    to7_run_frame();
    hh_release_all_keys();
    return 0;
}
