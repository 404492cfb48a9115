#include "buttons.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "process.h"
#include "ticks.h"

#ifndef SEPTANTE_DESKTOP_KEYS
#define SEPTANTE_DESKTOP_KEYS 1
#endif

const bool hh_desktop_keys = SEPTANTE_DESKTOP_KEYS;

namespace {

struct key_bit {
    int scancode;
    uint32_t bit;
};

// The handheld: SDL on the framebuffer console reports Linux input key codes.
constexpr std::array<key_bit, 12> handheld_keys{{
    {103, hh_btn_up},    {106, hh_btn_right},    {108, hh_btn_down},   {105, hh_btn_left},
    {57, hh_btn_x},      {29, hh_btn_a},         {56, hh_btn_b},       {42, hh_btn_y},
    {1, hh_btn_select},  {28, hh_btn_start},     {15, hh_btn_ltrigger}, {14, hh_btn_rtrigger},
}};

// The desktop under X11: SDL reports the X keycode, the same physical keys'
// Linux codes plus 8 (arrows, Space, left Ctrl, left Alt, left Shift, Escape,
// Return, Tab, Backspace).
constexpr int x11_offset = 8;
constexpr auto desktop_keys = [] {
    std::array<key_bit, handheld_keys.size()> keys{};
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = {handheld_keys[i].scancode + x11_offset, handheld_keys[i].bit};
    return keys;
}();

// Each event's code is looked up in the one table of the video driver, so
// that on a desktop the X keys that carry handheld codes (28 is "T", 29 "Y",
// 56 "B", 14 "5"...) select nothing, and on the handheld the Linux keys 8
// above its buttons (116 KEY_POWER, 114 KEY_VOLUMEDOWN...) neither.

struct pad_module {
    uint32_t held;       // buttons whose last event was a key-down
    bool codes_known;    // the video driver was asked
    hh_key_codes codes;
    bool kinds_ignored;  // SDL told to drop the event kinds no button comes from
};
pad_module pad;

// The key codes of SDL's video driver, asked once it is set up.
hh_key_codes driver_codes() {
    if (!pad.codes_known) {
        char name[32];
        if (SDL_VideoDriverName(name, sizeof name)) {
            pad.codes_known = true;
            pad.codes = std::strcmp(name, "x11") == 0 ? hh_key_codes::x11 : hh_key_codes::linux_input;
        }
    }
    return pad.codes_known ? pad.codes : hh_key_codes::linux_input;
}

// Event kinds no button comes from: SDL drops them as they arrive instead of
// queueing them, so that the pointer or a joystick's motion can neither fill
// SDL's queue (which then drops key events, a release among them) nor stand
// in front of a press. Set once the video is up, as its set-up enables every
// kind. SDL 1.2 empties its whole queue when told to drop a kind: what was
// queued is kept aside and queued again.
constexpr Uint8 unused_kinds[] = {
    SDL_ACTIVEEVENT,     SDL_MOUSEMOTION,    SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
    SDL_JOYAXISMOTION,   SDL_JOYBALLMOTION,  SDL_JOYHATMOTION,    SDL_JOYBUTTONDOWN,
    SDL_JOYBUTTONUP,     SDL_VIDEORESIZE,    SDL_VIDEOEXPOSE,
};

constexpr int sdl_queue_size = 128;   // SDL 1.2 keeps at most 127 events

void ignore_unused_kinds() {
    if (pad.kinds_ignored || !SDL_WasInit(SDL_INIT_VIDEO)) return;
    pad.kinds_ignored = true;
    SDL_Event queued[sdl_queue_size];
    const int count = std::max(SDL_PeepEvents(queued, sdl_queue_size, SDL_GETEVENT, SDL_ALLEVENTS), 0);
    for (Uint8 kind : unused_kinds) SDL_EventState(kind, SDL_IGNORE);
    for (int i = 0; i < count; ++i)
        if (SDL_EventState(queued[i].type, SDL_QUERY) == SDL_ENABLE) SDL_PeepEvents(&queued[i], 1, SDL_ADDEVENT, 0);
}

// The held word after one event; a quit event ends the program.
uint32_t apply(const SDL_Event &event, uint32_t held) {
    switch (event.type) {
    case SDL_KEYDOWN: return held | hh_scancode_button(event.key.keysym.scancode, driver_codes());
    case SDL_KEYUP: return held & ~hh_scancode_button(event.key.keysym.scancode, driver_codes());
    case SDL_QUIT: hh_quit(0);   // the window closed, or SIGINT/SIGTERM (SDL turns them into this event)
    default: return held;
    }
}

}  // namespace

uint32_t hh_scancode_button(int scancode, hh_key_codes codes) {
    if (codes == hh_key_codes::x11 && !hh_desktop_keys) return 0;
    for (auto k : codes == hh_key_codes::x11 ? desktop_keys : handheld_keys)
        if (k.scancode == scancode) return k.bit;
    return 0;
}

int hh_read_pad(hh_pad_state *state) {
    *state = {};
    state->time_us = hh_ticks_us();
    ignore_unused_kinds();
    // Events that change no button (other kinds, other keys, a release of a
    // free button) are drained up to the first that does, which is the
    // read's one change: a press and its release still take two reads.
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        const uint32_t held = apply(event, pad.held);
        if (held != pad.held) {
            pad.held = held;
            break;
        }
    }
    state->buttons = pad.held;
    return state->buttons != 0;
}

uint32_t hh_pad_word() { return pad.held; }

hh_pad_state hh_pad_reader::read() {
    const uint32_t before = pad.held & hh_btn_mask;
    hh_pad_state state;
    hh_read_pad(&state);
    const uint32_t now = state.buttons & hh_btn_mask;
    edges_.pressed |= now & ~before;
    edges_.released |= before & ~now;
    return state;
}

hh_pad_edges hh_pad_reader::take() {
    const hh_pad_edges edges = edges_;
    edges_ = {};
    return edges;
}

int hh_wait_pad(hh_pad_state *state) {
    while (!hh_read_pad(state)) hh_delay_ms(100);
    return 1;
}

void hh_wait_release() {
    hh_pad_state state;
    while (hh_read_pad(&state), state.buttons & hh_btn_mask) hh_delay_ms(hh_nap_ms);
}

uint32_t hh_wait_answer() {
    hh_wait_release();
    hh_pad_state pad;
    hh_wait_pad(&pad);
    hh_wait_release();
    return pad.buttons;
}

void hh_buttons_reset() { pad = {}; }
