#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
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
    std::vector<key_event> events;   // all queued before the first read
    std::vector<uint32_t> words;     // word after each read, one read per entry
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// pad_case; otherwise a failing case is printed as raw bytes.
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

// Draining comes after use_test_screen, so events queued while the screen is set up go too; one
// left over would be read in place of a test's first event.
void start_clean() {
    use_test_screen();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {}
    hh_buttons_reset();
}

const std::vector<pad_case> pad_cases = {
    {"a_then_b_then_release_a", {{true, 29}, {true, 56}, {false, 29}}, {0x0020, 0x0060, 0x0040}},
    {"unknown_key_changes_nothing", {{true, 29}, {true, 30}, {false, 30}}, {0x0020, 0x0020, 0x0020}},
    {"release_of_a_free_button", {{true, 28}, {false, 42}}, {0x0200, 0x0200}},
    {"other_events_are_skipped", {{true, 1}, {false, -1}, {false, 1}}, {0x0100, 0, 0}},
    {"unknown_keys_are_skipped", {{true, 30}, {false, 30}, {true, 57}, {false, 42}, {false, 57}}, {0x0010, 0, 0}},
    {"one_event_per_read", {{true, 103}, {true, 108}, {false, 103}, {false, 108}, {true, 57}},
     {0x0001, 0x0005, 0x0004, 0, 0x0010}},
    {"no_event_repeats_last_word", {{true, 15}}, {0x0400, 0x0400, 0x0400}},
    {"tap_queued_between_two_reads", {{true, 28}, {false, 28}}, {0x0200, 0, 0}},
    {"x_keycodes_off_x11_are_no_buttons", {{true, 111}, {true, 106}, {true, 36}}, {0x0002, 0x0002}},
    {"every_handheld_key",
     {{true, 103}, {true, 106}, {true, 108}, {true, 105}, {true, 57}, {true, 29},
      {true, 56}, {true, 42}, {true, 1}, {true, 28}, {true, 15}, {true, 14}},
     {0x001, 0x003, 0x007, 0x00F, 0x01F, 0x03F, 0x07F, 0x0FF, 0x1FF, 0x3FF, 0x7FF, 0xFFF}},
};

class PadSequence : public testing::TestWithParam<pad_case> {};

TEST_P(PadSequence, ReadsOneChangePerCall) {
    start_clean();
    const pad_case &c = GetParam();
    for (key_event e : c.events) push(e);
    for (size_t i = 0; i < c.words.size(); ++i) {
        hh_pad_state pad{};
        const int any = hh_read_pad(&pad);
        EXPECT_EQ(pad.buttons, c.words[i]) << "read " << i;
        EXPECT_EQ(any, c.words[i] != 0) << "read " << i;
        EXPECT_EQ(hh_pad_word(), c.words[i]) << "read " << i;
    }
    EXPECT_EQ(hh_pad_word(), c.words.back()) << "asking for the word reads nothing";
}

// Case names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Buttons, PadSequence, testing::ValuesIn(pad_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// X11 reports the same physical keys 8 higher: Up, Right, Down, Left, Space,
// left Ctrl, left Alt, left Shift, Escape, Return, Tab, Backspace. Each
// driver's codes select buttons through their own table only.
TEST(Buttons, ScancodesOfEachDriver) {
    const int linux_codes[] = {103, 106, 108, 105, 57, 29, 56, 42, 1, 28, 15, 14};
    // As a mask this keeps the expected X11 bits where desktop keys are built in and turns them to
    // 0 elsewhere.
    const uint32_t x11 = hh_desktop_keys ? ~0u : 0u;
    const struct { int scancode; uint32_t linux_bit, x11_bit; } cases[] = {
        {30, 0, 0},                    // KEY_A / X "Q"
        {28, hh_btn_start, 0},         // X keycode 28 is "T"
        {116, 0, hh_btn_down & x11},   // KEY_POWER on the handheld
        {0, 0, 0}, {255, 0, 0},
    };
    for (auto c : cases) {
        EXPECT_EQ(hh_scancode_button(c.scancode, hh_key_codes::linux_input), c.linux_bit) << c.scancode;
        EXPECT_EQ(hh_scancode_button(c.scancode, hh_key_codes::x11), c.x11_bit) << c.scancode;
    }
    // The index in linux_codes is the bit number: entry 5 is 29, or 37 for X11, and selects 1 << 5
    // = 0x20.
    for (int bit = 0; bit < 12; ++bit) {
        EXPECT_EQ(hh_scancode_button(linux_codes[bit], hh_key_codes::linux_input), 1u << bit) << bit;
        EXPECT_EQ(hh_scancode_button(linux_codes[bit] + 8, hh_key_codes::x11), (1u << bit) & x11) << bit;
    }
}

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
    // The word runs 0x20, 0x60, 0x40, 0, and the wait has to stop there; one read more would
    // swallow the press of 57.
    for (key_event e : std::vector<key_event>{{true, 29}, {true, 56}, {false, 29}, {false, 56}, {true, 57}}) push(e);
    hh_wait_release();
    hh_pad_state pad{};
    hh_read_pad(&pad);
    EXPECT_EQ(pad.buttons, hh_btn_x);   // the press after the releases is still queued
}

void push_kind(Uint8 type) {
    SDL_Event event{};
    event.type = type;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

// Pointer and joystick motion (and events of kinds nobody asked for) queued
// in front of a press: the press is seen in the very next read, whether the
// flood came before the first read or after, and its release in the read
// after, with SDL's queue full up to its last place.
TEST(Buttons, FloodOfOtherEventsDelaysNoPress) {
    const Uint8 kinds[] = {SDL_MOUSEMOTION, SDL_JOYAXISMOTION, SDL_JOYHATMOTION, SDL_MOUSEBUTTONDOWN,
                           SDL_ACTIVEEVENT, SDL_USEREVENT};
    for (bool read_first : {false, true}) {
        SCOPED_TRACE(read_first ? "after a read" : "before any read");
        start_clean();
        hh_pad_state pad{};
        if (read_first) hh_read_pad(&pad);
        constexpr int queue_room = 127;   // SDL 1.2's queue
        for (int i = 0; i < queue_room - 2; ++i) push_kind(kinds[i % std::size(kinds)]);
        push({true, 29});
        push({false, 29});
        SDL_Event spare{};
        spare.type = SDL_USEREVENT;
        EXPECT_EQ(SDL_PushEvent(&spare), -1) << "the queue is full";
        EXPECT_EQ(hh_read_pad(&pad), 1);
        EXPECT_EQ(pad.buttons, hh_btn_a);
        EXPECT_EQ(hh_read_pad(&pad), 0);
        EXPECT_EQ(pad.buttons, 0u) << "the release is not lost";
        SDL_Event left;
        EXPECT_EQ(SDL_PollEvent(&left), 0) << "the flood is drained";
    }
}

// Once the video is up, SDL drops the kinds that carry no button as they
// arrive: the pointer moving over the window never fills the queue.
TEST(Buttons, UnusedKindsAreNotQueued) {
    start_clean();
    hh_pad_state pad{};
    hh_read_pad(&pad);
    for (Uint8 kind : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_JOYAXISMOTION, SDL_JOYBALLMOTION,
                       SDL_JOYHATMOTION, SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP})
        EXPECT_EQ(SDL_EventState(kind, SDL_QUERY), SDL_IGNORE) << static_cast<int>(kind);
    for (Uint8 kind : {SDL_KEYDOWN, SDL_KEYUP, SDL_QUIT})
        EXPECT_EQ(SDL_EventState(kind, SDL_QUERY), SDL_ENABLE) << static_cast<int>(kind);
}

// Each reader's edges add up until it takes them; what another reader read
// in between is not taken twice, and a button that reader saw go up
// presses anew.
TEST(Buttons, ReadersTakeEdgesOfTheirOwnReads) {
    start_clean();
    hh_pad_reader game, menu;
    push({true, 29});
    push({false, 29});
    push({true, 56});
    game.read();
    game.read();
    EXPECT_EQ(game.peek().pressed, hh_btn_a);
    const hh_pad_edges tap = game.take();
    EXPECT_EQ(tap.pressed, hh_btn_a);
    EXPECT_EQ(tap.released, hh_btn_a);
    EXPECT_EQ(game.take().pressed, 0u);
    menu.read();   // B down, seen by the menu only
    push({false, 56});
    push({true, 56});
    menu.read();
    game.read();
    const hh_pad_edges again = game.take();
    EXPECT_EQ(again.pressed, hh_btn_b);
    EXPECT_EQ(again.released, 0u);
    EXPECT_EQ(menu.take().pressed, hh_btn_b);
}

TEST(Buttons, QuitEventEndsTheProgramAsExitDoes) {
    // The statement runs in a child process, and exit code 3 would show that hh_read_pad returned.
    EXPECT_EXIT(
        {
            start_clean();
            SDL_Event event{};
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
            hh_pad_state pad{};
            hh_read_pad(&pad);
            std::_Exit(3);   // not reached
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
