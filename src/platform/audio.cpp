#include "audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "to7.h"

namespace {

constexpr uint32_t mask = hh_audio_capacity - 1;
constexpr int max_push_slots = TO7_SOUND_SLOTS;
constexpr int blocker_shift = 12;     // pole 1 - 2^-12: a high-pass at about 1.7 Hz
constexpr int fraction_bits = 16;     // of the blocker's output

struct audio_module {
    // One sample per output frame; both channels carry it.
    int32_t ring[hh_audio_capacity];
    std::atomic<uint32_t> head{0};   // written by the producer only
    std::atomic<uint32_t> tail{0};   // written by the consumer only
    // Consumer-only state: the queue's side.
    int32_t held = 0;                // last sample taken, held when nothing is queued
    bool playing = false;            // primed: draining the queue
    // Consumer-only state: the shaping.
    int32_t last_in = 0;             // previous sample into the DC blocker
    int64_t level = 0;               // its output, fraction_bits below the point
    int gain = hh_audio_fade;        // 0 (muted) ... hh_audio_fade (full)
    // The flags the audio thread reads, written by the main thread.
    std::atomic<int> fast{0};        // fast-forward: muted
    std::atomic<int> paused{0};      // a menu is open
    std::atomic<int> enabled{1};     // the "to7_snd_enable" setting
};
audio_module audio;

bool muted() {
    return audio.fast.load(std::memory_order_relaxed) != 0 || audio.paused.load(std::memory_order_relaxed) != 0 ||
           audio.enabled.load(std::memory_order_relaxed) == 0;
}

// DC blocker y = x - x_prev + (1 - 2^-12) y_prev, then the fade gain, into
// both channels. A block that does not continue the previous one starts
// from its own first sample, so the jump between them is not heard.
//
// The blocker's output is the input less a running mean of the inputs
// before it (x - y), which stays within the samples' range; so the output
// stays within their span, which fits in 16 bits (sound.h). Where a block
// does not continue the previous one, that mean is kept within the range
// too: the output picks the new stream up where it stands only as far as
// that allows, or else a swing could reach twice the span.
void shape(const int32_t *in, int frames, bool continuous, int gain_target, int16_t *out) {
    audio_module &a = audio;
    if (!continuous && frames > 0) {
        a.last_in = in[0];
        constexpr int64_t one = int64_t{1} << fraction_bits;
        a.level = std::clamp<int64_t>(a.level, (in[0] - TO7_SOUND_SAMPLE_MAX) * one, (in[0] - TO7_SOUND_SAMPLE_MIN) * one);
    }
    for (int i = 0; i < frames; ++i) {
        a.level += static_cast<int64_t>(in[i] - a.last_in) * (int64_t{1} << fraction_bits);
        a.level -= a.level >> blocker_shift;
        a.last_in = in[i];
        a.gain += (a.gain < gain_target) - (a.gain > gain_target);
        const int64_t faded = a.level * a.gain / hh_audio_fade;
        const int64_t sample = (faded + (int64_t{1} << (fraction_bits - 1))) >> fraction_bits;
        out[2 * i] = out[2 * i + 1] = static_cast<int16_t>(std::clamp<int64_t>(sample, -32768, 32767));
    }
}

}  // namespace

void hh_audio_push(const uint16_t *levels, int count) {
    if (muted()) return;
    count = std::clamp(count, 0, max_push_slots);
    const uint32_t head = audio.head.load(std::memory_order_relaxed);
    const uint32_t tail = audio.tail.load(std::memory_order_acquire);
    const uint32_t room = hh_audio_capacity - (head - tail);
    const uint32_t frames = std::min<uint32_t>(2u * count, room & ~1u);
    for (uint32_t i = 0; i < frames; ++i) audio.ring[(head + i) & mask] = to7_sound_sample(levels[i / 2]);
    audio.head.store(head + frames, std::memory_order_release);
}

bool hh_audio_take(int32_t *samples, int frames) {
    if (frames <= 0) return true;
    const uint32_t head = audio.head.load(std::memory_order_acquire);
    uint32_t tail = audio.tail.load(std::memory_order_relaxed);
    if (muted()) {
        std::fill_n(samples, frames, audio.held);
        audio.playing = false;
        audio.tail.store(head, std::memory_order_release);
        return true;
    }
    bool continuous = true;
    uint32_t queued = head - tail;
    if (queued > hh_audio_high_water) {
        tail = head - hh_audio_prime;
        queued = hh_audio_prime;
        continuous = false;
    }
    if (!audio.playing && queued >= hh_audio_prime) {
        audio.playing = true;
        continuous = false;
    }
    int taken = 0;
    if (audio.playing) {
        taken = static_cast<int>(std::min<uint32_t>(queued, static_cast<uint32_t>(frames)));
        for (int i = 0; i < taken; ++i) samples[i] = audio.ring[(tail + i) & mask];
        if (taken > 0) audio.held = samples[taken - 1];
        tail += static_cast<uint32_t>(taken);
        if (taken < frames) audio.playing = false;   // underrun: hold, then prime again
    }
    std::fill_n(samples + taken, frames - taken, audio.held);
    audio.tail.store(tail, std::memory_order_release);
    return continuous;
}

void hh_audio_callback(void *, uint8_t *stream, int length) {
    if (length <= 0) return;
    auto *out = reinterpret_cast<int16_t *>(stream);
    const int frames = length / 4;
    const int gain_target = muted() ? 0 : hh_audio_fade;
    int32_t block[hh_audio_samples];
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, hh_audio_samples);
        const bool continuous = hh_audio_take(block, n);
        shape(block, n, continuous, gain_target, out + 2 * done);
        done += n;
    }
    if (length % 4) std::memset(stream + (length & ~3), 0, length % 4);
}

int hh_audio_open() {
    SDL_AudioSpec wanted{};
    wanted.freq = hh_audio_rate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = hh_audio_samples;
    wanted.callback = hh_audio_callback;
    wanted.userdata = nullptr;
    // SDL 1.2 fails without a device and without a word of its own, and
    // the error text then is whatever an earlier call left (the joystick
    // set-up's): cleared first, so the line says what happened here.
    SDL_ClearError();
    if (SDL_OpenAudio(&wanted, nullptr) < 0) {
        const char *why = SDL_GetError();
        fprintf(stderr, "Could not open audio: %s\n", why && *why ? why : "no sound device");
        return 0;
    }
    to7_sound_set_sink(hh_audio_push);
    SDL_PauseAudio(0);
    audio.paused.store(0, std::memory_order_relaxed);
    return 1;
}

void hh_audio_pause() { audio.paused.store(1, std::memory_order_relaxed); }
void hh_audio_resume() { audio.paused.store(0, std::memory_order_relaxed); }
int  hh_audio_paused() { return audio.paused.load(std::memory_order_relaxed); }
void hh_audio_set_enable(int enable) { audio.enabled.store(enable ? 1 : 0, std::memory_order_relaxed); }
int  hh_audio_enabled() { return audio.enabled.load(std::memory_order_relaxed); }
void hh_audio_set_fast(int fast) { audio.fast.store(fast ? 1 : 0, std::memory_order_relaxed); }

int hh_audio_queued() {
    return static_cast<int>(audio.head.load(std::memory_order_acquire) - audio.tail.load(std::memory_order_acquire));
}

void hh_audio_reset() {
    audio.head.store(0);
    audio.tail.store(0);
    audio.held = 0;
    audio.playing = false;
    audio.last_in = 0;
    audio.level = 0;
    audio.gain = hh_audio_fade;
    audio.fast.store(0);
    audio.paused.store(0);
    audio.enabled.store(1);
}
