#include "audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings.h"
#include "to7.h"

namespace {

constexpr uint32_t mask = hh_audio_capacity - 1;
constexpr int max_push_slots = TO7_SOUND_SLOTS;

struct audio_module {
    // One sample per output frame; both channels carry it.
    int16_t ring[hh_audio_capacity];
    std::atomic<uint32_t> head{0};   // written by the producer only
    std::atomic<uint32_t> tail{0};   // written by the consumer only
    // Consumer-only state.
    int16_t held = 0;
    bool playing = false;            // primed: draining the queue
};
audio_module audio;

// The flags are plain ints of the settings record, written by the main
// thread; the audio thread reads them as single words.
bool muted() {
    return std::atomic_ref<int>(hh_settings.to7_snd_pause).load(std::memory_order_relaxed) != 0 ||
           std::atomic_ref<int>(hh_settings.to7_snd_enable).load(std::memory_order_relaxed) == 0;
}

void fill_frames(int16_t *out, int frames, int16_t sample) {
    std::fill_n(out, frames * 2, sample);
}

}  // namespace

void hh_audio_push(const uint8_t *levels, int count) {
    if (muted()) return;
    count = std::clamp(count, 0, max_push_slots);
    const uint32_t head = audio.head.load(std::memory_order_relaxed);
    const uint32_t tail = audio.tail.load(std::memory_order_acquire);
    const uint32_t room = hh_audio_capacity - (head - tail);
    const uint32_t frames = std::min<uint32_t>(2u * count, room & ~1u);
    for (uint32_t i = 0; i < frames; ++i) audio.ring[(head + i) & mask] = to7_sound_sample(levels[i / 2]);
    audio.head.store(head + frames, std::memory_order_release);
}

void hh_audio_callback(void *, uint8_t *stream, int length) {
    if (length <= 0) return;
    auto *out = reinterpret_cast<int16_t *>(stream);
    int frames = length / 4;
    const uint32_t head = audio.head.load(std::memory_order_acquire);
    uint32_t tail = audio.tail.load(std::memory_order_relaxed);
    if (muted()) {
        std::memset(stream, 0, length);
        audio.held = 0;
        audio.playing = false;
        audio.tail.store(head, std::memory_order_release);
        return;
    }
    uint32_t queued = head - tail;
    if (queued > hh_audio_high_water) {
        tail = head - hh_audio_prime;
        queued = hh_audio_prime;
    }
    if (!audio.playing && queued >= hh_audio_prime) audio.playing = true;
    if (audio.playing) {
        const int n = static_cast<int>(std::min<uint32_t>(queued, frames));
        for (int i = 0; i < n; ++i) {
            audio.held = audio.ring[(tail + i) & mask];
            out[2 * i] = out[2 * i + 1] = audio.held;
        }
        tail += n;
        out += 2 * n;
        frames -= n;
        if (frames > 0) audio.playing = false;   // underrun: hold, then prime again
    }
    fill_frames(out, frames, audio.held);
    if (length % 4) std::memset(stream + (length & ~3), 0, length % 4);
    audio.tail.store(tail, std::memory_order_release);
}

void hh_audio_open() {
    SDL_AudioSpec wanted{};
    wanted.freq = hh_audio_rate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = hh_audio_samples;
    wanted.callback = hh_audio_callback;
    wanted.userdata = nullptr;
    if (SDL_OpenAudio(&wanted, nullptr) < 0) {
        fprintf(stderr, "Could not open audio: %s\n", SDL_GetError());
        std::exit(1);
    }
    to7_sound_set_sink(hh_audio_push);
    SDL_PauseAudio(0);
    hh_settings.to7_snd_pause = 0;
}

void hh_audio_pause() { std::atomic_ref<int>(hh_settings.to7_snd_pause).store(1, std::memory_order_relaxed); }
void hh_audio_resume() { std::atomic_ref<int>(hh_settings.to7_snd_pause).store(0, std::memory_order_relaxed); }

int hh_audio_queued() {
    return static_cast<int>(audio.head.load(std::memory_order_acquire) - audio.tail.load(std::memory_order_acquire));
}

void hh_audio_reset() {
    audio.head.store(0);
    audio.tail.store(0);
    audio.held = 0;
    audio.playing = false;
}
