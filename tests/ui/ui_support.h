// Shared helpers of the user-interface tests: the screen under SDL's dummy
// driver, a fake clock that drives a script of button presses, a scratch
// home folder made current, and the machine set up from the demo firmware.
//
// The fake clock: every reading of the time advances it by 1 ms and every
// wait by its length, so loops that poll or sleep always make progress and
// take no real time. Button events of the script are queued in SDL's event
// queue when their time has come, the way the keys of the handheld arrive.
// A test whose menu never returns runs out of fake time: the clock throws
// ui_test::timeout, which the test reports as a failure.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "buttons.h"
#include "font.h"
#include "settings.h"
#include "ticks.h"
#include "to7.h"
#include "ui_screen.h"
#include "video.h"

namespace ui_test {

struct timeout : std::runtime_error {
    timeout() : std::runtime_error("the fake clock ran out: a loop waited for buttons that never came") {}
};

// The Linux key code of a button bit under the dummy video driver.
inline int button_scancode(uint32_t bit) {
    for (int code = 0; code < 256; ++code)
        if (hh_scancode_button(code, hh_key_codes::linux_input) == bit) return code;
    ADD_FAILURE() << "no key for button " << bit;
    return 0;
}

inline void push_key(uint32_t bit, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<Uint8>(button_scancode(bit));
    SDL_PushEvent(&event);
}

// Button changes at given fake times.
class script {
public:
    struct step {
        uint32_t at_ms;
        uint32_t buttons;
        bool down;
    };

    // Presses buttons now and releases them hold_ms later; the next step
    // starts gap_ms after the release.
    script &tap(uint32_t buttons, uint32_t hold_ms = 40, uint32_t gap_ms = 200) {
        press(buttons);
        cursor_ += hold_ms;
        release(buttons);
        cursor_ += gap_ms;
        return *this;
    }
    script &press(uint32_t buttons) { return add(buttons, true); }
    script &release(uint32_t buttons) { return add(buttons, false); }
    script &wait(uint32_t ms) {
        cursor_ += ms;
        return *this;
    }
    uint32_t cursor() const { return cursor_; }

    // Queues the events due at time now.
    void feed(uint32_t now) {
        while (!steps_.empty() && steps_.front().at_ms <= now) {
            const step s = steps_.front();
            steps_.pop_front();
            for (uint32_t bit = 1; bit <= hh_btn_rtrigger; bit <<= 1)
                if (s.buttons & bit) push_key(bit, s.down);
        }
    }
    bool done() const { return steps_.empty(); }
    void clear() {
        steps_.clear();
        cursor_ = 0;
    }

private:
    script &add(uint32_t buttons, bool down) {
        steps_.push_back({cursor_, buttons, down});
        return *this;
    }
    std::deque<step> steps_;
    uint32_t cursor_ = 0;
};

// The fake clock and its script; installed as the time source while it lives.
class fake_clock {
public:
    fake_clock() {
        current() = this;
        hh_set_time_source(&source_);
    }
    ~fake_clock() {
        hh_set_time_source(nullptr);
        current() = nullptr;
    }
    fake_clock(const fake_clock &) = delete;
    fake_clock &operator=(const fake_clock &) = delete;

    uint32_t now() const { return now_; }
    void set(uint32_t ms) { now_ = ms; }
    // Fake milliseconds after which the clock throws timeout.
    void set_limit(uint32_t ms) { limit_ = ms; }
    uint32_t limit() const { return limit_; }
    uint32_t slept() const { return slept_; }   // total of all waits
    // The script's times are relative to the clock's time when it is started.
    script &keys() { return script_; }
    void start_script() { base_ = now_; }

private:
    static fake_clock *&current() {
        static fake_clock *clock = nullptr;
        return clock;
    }
    void advance(uint32_t ms) {
        now_ += ms;
        if (now_ - start_ > limit_) throw timeout();
        script_.feed(now_ - base_);
    }
    static uint32_t ticks() {
        current()->advance(1);
        return current()->now_;
    }
    static void delay(uint32_t ms) {
        current()->slept_ += ms;
        current()->advance(ms);
    }
    // Sleeps to the time asked, which a real clock wakes at.
    static uint32_t wait_until(uint32_t ms) {
        const uint32_t now = current()->now_;
        if (static_cast<int32_t>(ms - now) > 0) delay(ms - now);
        return current()->now_;
    }

    hh_time_source source_{ticks, delay, wait_until};
    script script_;
    uint32_t now_ = 1000, start_ = 1000, base_ = 1000, limit_ = 600000, slept_ = 0;
};

// The 400x240 screen without the splash of hh_init_video.
// Pending events are dropped and the buttons released.
inline void use_test_screen() {
    if (const char *error = open_ui_screen()) FAIL() << error;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    hh_buttons_reset();
}

inline uint16_t pixel(int x, int y) { return *hh_pixel_at(x, y); }

// The text drawn in colour fg in count cells from (x, y), read back from the
// screen: each cell is the first glyph of 0x20-0xFF whose set bits are
// exactly the cell's fg pixels, or '?' for none. Trailing spaces are
// dropped. Blank cells read as spaces when no other pixel there is fg.
inline std::string text_at(int x, int y, int count, uint16_t fg) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const int cx = x + 6 * i;
        char found = '?';
        for (int code = 0x20; code < 0x100 && found == '?'; ++code) {
            if (code >= 0x7F && code <= 0xA0) continue;
            bool same = true;
            for (int r = 0; r < 10 && same; ++r)
                for (int k = 0; k < 6 && same; ++k)
                    same = ((hh_font[code * 10 + r] & (0x20 >> k)) != 0) == (pixel(cx + k, y + r) == fg);
            if (same) found = static_cast<char>(code);
        }
        text += found;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

inline std::vector<uint8_t> read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void write_text(const std::filesystem::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A scratch home folder, current while it lives: the program's folders, its
// pictures and skin from data/, and hh_settings.hh_home_dir pointing at it.
class scratch_home {
public:
    explicit scratch_home(bool with_data = true) : old_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "septante-ui-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
        for (const char *d : {"memo7", "k7", "disk", "snap", "kbd", "set", "save", "scr"})
            std::filesystem::create_directory(path_ / d);
        if (with_data)
            std::filesystem::copy(SEPTANTE_DATA, path_,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::skip_existing);
        std::filesystem::current_path(path_);
        std::snprintf(hh_settings.hh_home_dir, sizeof hh_settings.hh_home_dir, "%s", path_.c_str());
    }
    ~scratch_home() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    scratch_home(const scratch_home &) = delete;
    scratch_home &operator=(const scratch_home &) = delete;
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path old_, path_;
};

// The machine from the demo firmware (no disk ROM, no cartridge), cold-reset.
inline void start_demo_machine() {
    to7_release();
    std::filesystem::copy_file(DEMO_ROM, "to770.rom", std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(to7_init(4), 1) << to7_error_text;
    to7_build_palette();
    to7_cold_reset();
}

// A real SAP image and K7 image of tests/fixtures.
inline std::string fixture(const std::string &name) { return std::string(SEPTANTE_FIXTURES) + "/" + name; }

// A fake clock that first shows every wait to a callback, while the screen
// still holds what the waiting code drew: the menus' one-second messages
// (hh_message) can be read back there. Waits are not added to slept().
class watching_clock : public fake_clock {
public:
    using watcher = std::function<void(uint32_t ms)>;
    explicit watching_clock(watcher w) : watcher_(std::move(w)), start_(now()), base_(now()) {
        self() = this;
        hh_set_time_source(&source_);
    }
    ~watching_clock() { self() = nullptr; }
    void start_script() {
        base_ = now();
        fake_clock::start_script();
    }

private:
    static watching_clock *&self() {
        static watching_clock *clock = nullptr;
        return clock;
    }
    void advance(uint32_t ms) {
        set(now() + ms);
        if (now() - start_ > limit()) throw timeout();
        keys().feed(now() - base_);
    }
    static uint32_t ticks() {
        self()->advance(1);
        return self()->now();
    }
    static void delay(uint32_t ms) {
        self()->watcher_(ms);
        self()->advance(ms);
    }

    watcher watcher_;
    hh_time_source source_{ticks, delay};
    uint32_t start_, base_;
};

// The one-second messages shown at (x, y), in order, with their colours
// (yellow for information, red for errors): watching_clock clock(std::ref(log)).
struct shown_message {
    std::string text;
    bool error;
    bool operator==(const shown_message &) const = default;
};
inline std::ostream &operator<<(std::ostream &out, const shown_message &m) {
    return out << (m.error ? "red \"" : "yellow \"") << m.text << '"';
}
class message_log {
public:
    message_log(int x, int y) : x_(x), y_(y) {}
    void operator()(uint32_t ms) {
        if (ms != 1000) return;
        const std::string yellow = text_at(x_, y_, 30, hh_rgb(255, 255, 0));
        const std::string red = text_at(x_, y_, 30, hh_rgb(255, 0, 0));
        if (!yellow.empty()) texts.push_back({yellow, false});
        else if (!red.empty()) texts.push_back({red, true});
    }
    std::vector<shown_message> texts;

private:
    int x_, y_;
};

}  // namespace ui_test
