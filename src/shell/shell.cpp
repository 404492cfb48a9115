#include "shell.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio.h"
#include "clock.h"
#include "dispatch.h"
#include "main_menu.h"
#include "notice.h"
#include "png_io.h"
#include "process.h"
#include "settings.h"
#include "settings_menu.h"
#include "slots.h"
#include "ticks.h"
#include "to7.h"
#include "video.h"
#include "vkbd.h"

namespace {

// The overlays a displayed frame draws over the picture. What lies outside
// the picture is not redrawn by the next frame, so when they change the
// screen is blanked before the picture is presented: no overlay that has
// gone (the virtual keyboard over the right border, the frame-rate text
// turned off or one cell shorter) stays behind.
struct overlays {
    bool keyboard = false;
    int fps_length = 0;   // cells of the frame-rate text, 0 when hidden
    bool marks = false;
    int render_mode = 0;
    bool operator==(const overlays &) const = default;
};

struct shell_state {
    uint32_t next_frame_time = 1;   // deadline of the frame being paced
    uint32_t fps_count = 0;         // frames counted in the current window
    bool fps_window_open = false;   // the first counted frame opens the first window
    uint32_t fps_window_start = 0;
    bool fast = false;              // the last frame ran fast-forward
    bool restart_pacing = false;    // the next paced frame starts a new series
    uint32_t fast_count = 0;        // frames run since the fast-forward began
    bool rewinding = false;         // the last pass stepped back instead of running
    uint32_t rewind_count = 0;      // passes since the rewind began
    bool rewind_shown = false;      // this pass put the machine back to a state
    int skip_countdown = 0;         // frames still to skip before the next displayed one
    int current_fps = 0;            // frames run (states shown while rewinding) in the last full second
    overlays overlays_shown;        // on the last displayed frame
};
shell_state shell;

// Through hh_quit, like the menu's Exit: SDL gives the console back (text
// mode, the keyboard's own mode) before the process ends.
[[noreturn]] void fatal(const char *text) {
    std::fprintf(stderr, "%s\n", text);
    hh_quit(1);
}

// The virtual keyboard draws on the screen as soon as there is one, and the
// slot thumbnails take its format.
void screen_ready(SDL_Surface *screen) {
    hh_vkbd_set_target(screen);
    hh_vkbd_load_skin();
    hh_make_slot_thumbnails(screen->format);
}

void record_home_dir() {
    if (!getcwd(hh_settings.hh_home_dir, sizeof hh_settings.hh_home_dir)) {
        char text[160];
        std::snprintf(text, sizeof text, "Could not record the home directory: %s",
                      errno == ERANGE ? "its path is longer than 255 characters" : std::strerror(errno));
        fatal(text);
    }
}

// With the disk-controller ROM if it is there, else without floppy support
// (saying why on standard output); neither: the machine's error, fatal.
// A ROM file of an unexpected size is loaded all the same, with one line
// naming it on standard output.
void set_up_machine() {
    if (!to7_init(TO7_CONFIG_DISK)) {
        char first_error[sizeof to7_error_text];
        std::snprintf(first_error, sizeof first_error, "%s", to7_error_text);
        if (!to7_init(TO7_CONFIG_NO_DISK)) fatal(to7_error_text);
        std::printf("%s\n", first_error);
    }
    if (to7_warning_text[0]) std::printf("%s\n", to7_warning_text);
    std::fflush(stdout);
}

// Frame skipping: true when this frame is shown. While rewinding, a pass is
// shown when it put a state back, or while a notice shows (a quick save
// made meanwhile; the ring may have nothing older). Fast-forward shows its
// first frame and then one in hh_fast_frames, and leaves the frame skip's
// countdown as it was. A skip outside 0-25 (a hand-edited ".set") counts as
// the nearest end, so a huge one cannot hide the game for good.
bool frame_displayed() {
    if (shell.rewinding) return shell.rewind_shown || hh_notice_showing();
    if (shell.fast) return shell.fast_count++ % hh_fast_frames == 0;
    if (shell.skip_countdown <= 0) {
        shell.skip_countdown = std::clamp(hh_settings.hh_skip_max_frame, 0, hh_skip_max_frame_max);
        return true;
    }
    --shell.skip_countdown;
    return false;
}

void display_frame() {
    char fps_text[32] = "";
    if (hh_settings.to7_view_fps)
        std::snprintf(fps_text, sizeof fps_text, "%03d %3d", hh_settings.hh_cpu_clock_applied, shell.current_fps);
    const overlays now{hh_vkbd_active() != 0, static_cast<int>(std::strlen(fps_text)), hh_settings.hh_display_lr != 0,
                       hh_settings.to7_render_mode};
    if (!(now == shell.overlays_shown)) {
        hh_fill_screen(hh_rgb(0, 0, 0));
        shell.overlays_shown = now;
    }
    hh_notice_erase();
    hh_present_frame();
    if (now.keyboard) {
        hh_vkbd_place(-10, -65);
        hh_vkbd_draw();
    }
    if (now.fps_length) hh_print_opaque(hh_fps_x, hh_fps_y, fps_text, 0xFFFF, 0);
    if (now.marks) hh_draw_layer_marks();
    // The screenshot shows the frame as presented, without the notice, which
    // is drawn after it (a failed screenshot's own notice among them).
    if (hh_screenshot_countdown != 0 && --hh_screenshot_countdown <= 0) {
        hh_save_screenshot();
        hh_screenshot_countdown = 0;
    }
    hh_notice_draw();
    hh_flip();
}

// Waits for the frame's deadline and sets the next one; returns the time
// the frame ends. A limiter below 1 (0, or a hand-edited negative value) is
// unpaced; one above 60 (hand-edited too) paces as 60. A deadline more than one
// period ahead is stale (the limiter was raised, or the clock wrapped while
// the menu was open): the series restarts instead of waiting for it. A
// rewind is paced even while "C_FAST" is held too.
uint32_t pace() {
    uint32_t now = hh_ticks_ms();
    const int limiter = std::min(hh_settings.to7_speed_limiter, hh_speed_limiter_max);
    if (limiter <= 0) return now;
    if (shell.fast && !shell.rewinding) {
        shell.restart_pacing = true;
        return now;
    }
    const uint32_t period = 1000u / static_cast<uint32_t>(limiter);
    // After a fast-forward the series starts from this frame's end.
    uint32_t deadline = shell.restart_pacing ? now : shell.next_frame_time;
    shell.restart_pacing = false;
    if (hh_ms_before(now, deadline)) {
        if (deadline - now <= period) {
            now = hh_wait_until_ms(deadline);
        } else {
            deadline = now;
        }
    }
    shell.next_frame_time = deadline + period;
    if (hh_ms_before(shell.next_frame_time, now)) shell.next_frame_time = now + period;
    return now;
}

// Emulated frames per second: a window closes on the first frame more than
// a second after it opened (unsigned, so a window left over from long ago
// closes too).
void count_frame(uint32_t now) {
    if (!hh_settings.to7_view_fps) return;
    ++shell.fps_count;
    if (!shell.fps_window_open || now - shell.fps_window_start > 1000) {
        shell.fps_window_open = true;
        shell.fps_window_start = now;
        shell.current_fps = static_cast<int>(shell.fps_count);
        shell.fps_count = 0;
    }
}

}  // namespace

void hh_startup() {
    hh_settings = hh_settings_t{};
    record_home_dir();
    hh_set_video_ready_hook(screen_ready);
    hh_set_settings_applied_hook(hh_restart_frame_skip);
    if (!hh_init_video()) {
        char text[200];
        std::snprintf(text, sizeof text, "Could not set up the screen: %s", hh_video_error());
        fatal(text);
    }
    hh_clock_init();
    hh_settings_default();
    hh_reset_game_name();
    hh_set_load_game();
    hh_settings.hh_basic128 = 1;
    hh_settings.hh_disk_mode = 0;
    hh_settings_apply_clock(hh_settings.hh_cpu_clock);
    hh_load_run_table();
    set_up_machine();   // to7_init registers the release of the machine at exit
    to7_load_memo7("./memo7/basic128.m7");
    to7_build_palette();
    hh_audio_open();
    to7_cold_reset();
    hh_clear_screens();
}

void hh_main_loop() {
    for (;;) hh_loop_pass();
}

// While "C_REWIND" is held, a pass steps back once every hh_rewind_frames
// passes (the first pass at once) instead of running a frame; otherwise it
// runs one and the ring keeps its state every few frames.
void hh_loop_pass() {
    const bool rewinding = hh_rewind_active();
    if (rewinding && !shell.rewinding) shell.rewind_count = 0;
    shell.rewind_shown = false;
    if (!rewinding) {
        if (shell.rewinding) shell.restart_pacing = true;   // on from here, without a burst
        to7_run_frame();
        to7_timeline_end_frame();
    } else if (shell.rewind_count++ % hh_rewind_frames == 0) {
        shell.rewind_shown = to7_timeline_back();
    }
    shell.rewinding = rewinding;
    hh_end_frame();
    hh_dispatch_frame();
    to7_sound_end_frame();
}

void hh_end_frame() {
    const bool fast = hh_fast_forward_active();
    if (fast && !shell.fast) shell.fast_count = 0;
    shell.fast = fast;
    if (frame_displayed()) display_frame();
    const uint32_t now = pace();
    // The rate counts frames run, and while rewinding the states shown.
    if (!shell.rewinding || shell.rewind_shown) count_frame(now);
}

uint32_t hh_frame_deadline() { return shell.next_frame_time; }
int hh_current_fps() { return shell.current_fps; }
void hh_set_current_fps(int fps) { shell.current_fps = fps; }
void hh_restart_frame_skip() { shell.skip_countdown = 0; }

void hh_shell_reset() { shell = shell_state{}; }
