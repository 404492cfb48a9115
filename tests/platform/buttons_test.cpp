#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "buttons.h"
#include "support.h"

namespace {

struct key_event {
    bool down;
    int scancode;   // -1: a mouse-motion event
};

struct pad_case {
    const char *name;
    bool desktop;                    // needs the PC keyboard's keys
    std::vector<key_event> events;   // all queued before the first read
    std::vector<uint32_t> words;     // word after each read, one read per entry
};

void PrintTo(const pad_case &c, std::ostream *os) { *os << c.name; }

void push(key_event e) {
    SDL_Event event{};
    if (e.scancode < 0) {
        event.type = SDL_MOUSEMOTION;
    } else {
        event.type = e.down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.type = event.type;
        event.key.state = e.down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = static_cast<Uint8>(e.scancode);
    }
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

void start_clean() {
    use_test_screen();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {}
    hh_buttons_reset();
}

const std::vector<pad_case> pad_cases = {
    {"a_then_b_then_release_a", false, {{true, 29}, {true, 56}, {false, 29}}, {0x0020, 0x0060, 0x0040}},
    {"unknown_key_changes_nothing", false, {{true, 29}, {true, 30}, {false, 30}}, {0x0020, 0x0020, 0x0020}},
    {"release_of_a_free_button", false, {{true, 28}, {false, 42}}, {0x0200, 0x0200}},
    {"other_events_are_consumed", false, {{true, 1}, {false, -1}, {false, 1}}, {0x0100, 0x0100, 0}},
    {"one_event_per_read", false, {{true, 103}, {true, 108}, {false, 103}, {false, 108}, {true, 57}},
     {0x0001, 0x0005, 0x0004, 0, 0x0010}},
    {"no_event_repeats_last_word", false, {{true, 15}}, {0x0400, 0x0400, 0x0400}},
    {"every_handheld_key", false,
     {{true, 103}, {true, 106}, {true, 108}, {true, 105}, {true, 57}, {true, 29},
      {true, 56}, {true, 42}, {true, 1}, {true, 28}, {true, 15}, {true, 14}},
     {0x001, 0x003, 0x007, 0x00F, 0x01F, 0x03F, 0x07F, 0x0FF, 0x1FF, 0x3FF, 0x7FF, 0xFFF}},
    // X11 reports the same physical keys 8 higher: Up, Right, Down, Left,
    // Space, left Ctrl, left Alt, left Shift, Escape, Return, Tab, Backspace.
    {"every_desktop_key", true,
     {{true, 111}, {true, 114}, {true, 116}, {true, 113}, {true, 65}, {true, 37},
      {true, 64}, {true, 50}, {true, 9}, {true, 36}, {true, 23}, {true, 22}},
     {0x001, 0x003, 0x007, 0x00F, 0x01F, 0x03F, 0x07F, 0x0FF, 0x1FF, 0x3FF, 0x7FF, 0xFFF}},
    {"desktop_and_handheld_mix", true, {{true, 111}, {true, 106}, {false, 103}, {false, 114}}, {0x1, 0x3, 0x2, 0}},
};

class PadSequence : public testing::TestWithParam<pad_case> {};

TEST_P(PadSequence, ReadsOneEventPerCall) {
    start_clean();
    const pad_case &c = GetParam();
    if (c.desktop && !hh_desktop_keys) GTEST_SKIP() << "built without the PC keyboard's keys";
    for (key_event e : c.events) push(e);
    for (size_t i = 0; i < c.words.size(); ++i) {
        hh_pad_state pad{};
        const int any = hh_read_pad(&pad);
        EXPECT_EQ(pad.buttons, c.words[i]) << "read " << i;
        EXPECT_EQ(any, c.words[i] != 0) << "read " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, PadSequence, testing::ValuesIn(pad_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Buttons, WaitPadReturnsAtOnceWhileStartIsHeld) {
    start_clean();
    push({true, 28});
    hh_pad_state pad{};
    EXPECT_EQ(hh_wait_pad(&pad), 1);
    EXPECT_EQ(pad.buttons, hh_btn_start);
    const uint32_t before = SDL_GetTicks();
    EXPECT_EQ(hh_wait_pad(&pad), 1);   // still held: no sleep
    EXPECT_LT(SDL_GetTicks() - before, 100u);
}

TEST(Buttons, WaitReleaseConsumesUntilNothingIsHeld) {
    start_clean();
    for (key_event e : std::vector<key_event>{{true, 29}, {true, 56}, {false, 29}, {false, 56}, {true, 57}}) push(e);
    hh_wait_release();
    hh_pad_state pad{};
    hh_read_pad(&pad);
    EXPECT_EQ(pad.buttons, hh_btn_x);   // the press after the releases is still queued
}

}  // namespace
