// Loop benchmark: the whole main loop (emulation, presentation, dispatch,
// sound hand-over) headless under SDL's dummy drivers, in a temporary home
// folder holding the program's pictures and a test ROM (loop_rom.asm) that
// redraws the whole picture every frame.
//
// Prints, with the speed limiter off, the host time per emulated frame for
// each run and their median, in each render mode ("normal", "fit", "full"),
// with the cost of the picture copy alone; then, with the limiter at 50,
// the process CPU time (every thread, the audio one included) per emulated
// second, in the normal mode, and how late frames start against their
// deadlines (median, 99th percentile, latest).
//
// The dispatcher opens the main menu on its first calls after start-up
// (0.8 s). The benchmark lets that happen and closes the menu the way a user
// would, with the Y button: the time source below is the real clock, and
// while the menu waits for buttons (audio paused, an idle wait of the pad)
// it queues a press and release of Y. The measured frames then run the
// normal-play path of the dispatcher, as in a game.
//
// Under tools/mips_count.sh the first run of each mode and the
// fast-forward run are counted, in that order.
//
// Usage: bench_loop [frames per run, default 500] [runs, default 5] [paced seconds, default 5]
#include <SDL.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio.h"
#include "buttons.h"
#include "marks.h"
#include "dispatch.h"
#include "video.h"
#include "settings.h"
#include "shell.h"
#include "ticks.h"
#include "to7.h"

namespace {

namespace fs = std::filesystem;

struct bench_state {
    int menu_closings = 0;   // Y presses queued for an open menu
};
bench_state bench;

void push_key(int scancode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<Uint8>(scancode);
    SDL_PushEvent(&event);
}

int y_scancode() {
    for (int code = 0; code < 256; ++code)
        if (hh_scancode_button(code, hh_key_codes::linux_input) == hh_btn_y) return code;
    return -1;
}

// The menu's idle waits are the only waits made with the audio paused.
void delay_closing_menus(uint32_t ms) {
    if (hh_audio_paused()) {
        ++bench.menu_closings;
        push_key(y_scancode(), true);
        push_key(y_scancode(), false);
    }
    hh_real_time_source()->delay_ms(ms);
}

// The real clock, with the delays above.
hh_time_source bench_time() {
    hh_time_source source = *hh_real_time_source();
    source.delay_ms = delay_closing_menus;
    return source;
}

// A scratch home: the program's pictures and skin, its folders, the ROM.
bool make_home(fs::path &home) {
    std::string pattern = (fs::temp_directory_path() / "septante-bench-loop-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    home = pattern;
    std::error_code ec;
    fs::copy(SEPTANTE_DATA, home, fs::copy_options::recursive, ec);
    if (ec) return false;
    for (const char *d : {"memo7", "k7", "disk", "snap", "kbd", "set", "save", "scr"}) fs::create_directory(home / d, ec);
    fs::copy_file(LOOP_ROM, home / "to770.rom", ec);
    return !ec;
}

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

fs::path home_to_remove;
void remove_home() {
    std::error_code ec;
    if (!home_to_remove.empty()) fs::remove_all(home_to_remove, ec);
}

}  // namespace

int main(int argc, char **argv) {
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 500;
    const long runs = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 5;
    const long seconds = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 5;
    if (argc > 4 || frames < 1 || frames > 1000000 || runs < 1 || runs > 1000 || seconds < 1 || seconds > 3600) {
        std::fprintf(stderr, "usage: %s [frames 1-1000000] [runs 1-1000] [paced seconds 1-3600]\n", argv[0]);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (y_scancode() < 0) {
        std::fprintf(stderr, "%s: no key for the Y button\n", argv[0]);
        return 1;
    }
    fs::path home;
    if (!make_home(home)) {
        std::fprintf(stderr, "%s: cannot prepare a home folder in %s\n", argv[0], fs::temp_directory_path().c_str());
        return 1;
    }
    home_to_remove = home;
    std::atexit(remove_home);   // runs after the program's own at-exit handlers
    fs::current_path(home);
    static const hh_time_source time_source = bench_time();
    hh_set_time_source(&time_source);
    hh_startup();

    // Up to the first-run menu and back: at most ten seconds.
    const double warm_up_end = wall_seconds() + 10;
    while (bench.menu_closings == 0 || hh_audio_paused()) {
        if (wall_seconds() > warm_up_end) {
            std::fprintf(stderr, "%s: the start-up menu did not open and close\n", argv[0]);
            return 1;
        }
        hh_loop_pass();
    }
    const int closings = bench.menu_closings;
    const std::vector<uint16_t> before(std::begin(to7_frame_buffer), std::end(to7_frame_buffer));
    hh_loop_pass();
    if (std::equal(before.begin(), before.end(), std::begin(to7_frame_buffer))) {
        std::fprintf(stderr, "%s: the test program does not redraw the picture\n", argv[0]);
        return 1;
    }

    hh_settings.to7_speed_limiter = 0;
    for (int mode = 0; mode < hh_render_modes; ++mode) {
        hh_settings.to7_render_mode = mode;
        const char *name = hh_render_mode_name(mode);
        std::vector<double> per_frame;
        for (long r = 0; r < runs; ++r) {
            const double start = wall_seconds();
            if (r == 0) mips_count_mark(1);
            for (long i = 0; i < frames; ++i) hh_loop_pass();
            if (r == 0) mips_count_mark(2);
            const double ms = (wall_seconds() - start) * 1000 / static_cast<double>(frames);
            per_frame.push_back(ms);
            std::printf("%s: unpaced run %ld: %.3f ms per frame, %.1f x real time\n", name, r + 1, ms, 20 / ms);
        }
        std::sort(per_frame.begin(), per_frame.end());
        const double median = per_frame[per_frame.size() / 2];
        const double copy_start = wall_seconds();
        for (long i = 0; i < frames; ++i) hh_present_frame();
        const double copy_us = (wall_seconds() - copy_start) * 1e6 / static_cast<double>(frames);
        std::printf("%s: unpaced median %.3f ms per frame, %.1f x real time; picture copy %.1f us\n", name, median,
                    20 / median, copy_us);
    }
    hh_settings.to7_render_mode = 0;

    // Fast-forward as the "C_FAST" button gives it: one frame in eight shown.
    hh_settings.to7_speed_limiter = 50;
    hh_set_fast_forward(1);
    const double fast_start = wall_seconds();
    mips_count_mark(1);
    for (long i = 0; i < frames; ++i) hh_loop_pass();
    mips_count_mark(2);
    const double fast_ms = (wall_seconds() - fast_start) * 1000 / static_cast<double>(frames);
    hh_set_fast_forward(0);
    std::printf("fast-forward: %.3f ms per frame, %.1f x real time\n", fast_ms, 20 / fast_ms);

    // Paced play. A frame starts when the pass before it returns; its
    // lateness is how long after its deadline (the one that pass waited for)
    // that was.
    hh_settings.to7_speed_limiter = 50;
    hh_loop_pass();   // the first paced frame starts the series of deadlines
    std::vector<double> lateness_ms;
    const double cpu_start = cpu_seconds(), wall_start = wall_seconds();
    for (long i = 0; i < 50 * seconds; ++i) {
        const uint32_t deadline = hh_frame_deadline();
        hh_loop_pass();
        lateness_ms.push_back(static_cast<double>(hh_real_us_after(deadline)) / 1000);
    }
    const double cpu = cpu_seconds() - cpu_start, wall = wall_seconds() - wall_start;
    std::printf("limiter 50: %.1f ms of CPU per emulated second (%.1f %% of one core), %.2f s wall for %ld s\n",
                cpu * 1000 / static_cast<double>(seconds), cpu / wall * 100, wall, seconds);
    std::sort(lateness_ms.begin(), lateness_ms.end());
    std::printf("limiter 50: frame starts after their deadlines: median %.3f ms, 99th percentile %.3f ms, "
                "latest %.3f ms\n",
                lateness_ms[lateness_ms.size() / 2], lateness_ms[lateness_ms.size() * 99 / 100], lateness_ms.back());
    const to7_timeline_stats_t rewind = to7_timeline_stats();
    std::printf("rewind: %.0f bytes per second of play, %.0f s reach in %zu MB\n", to7_timeline_bytes_per_second(rewind),
                to7_timeline_reach_seconds(rewind), TO7_TIMELINE_BYTES >> 20);

    if (bench.menu_closings != closings) {
        std::fprintf(stderr, "%s: the main menu opened during the measurement\n", argv[0]);
        return 1;
    }
    return 0;
}
