// Audio output: the machine's 22050 Hz level slots as a continuous 44100 Hz
// stereo stream.
//
// hh_audio_open installs hh_audio_push as the machine's sound sink: at the end
// of every emulated frame its level slots become two output frames each in
// a lock-free single-producer (main thread) single-consumer (SDL's audio
// thread) queue. Each callback takes its frames from the queue
// (hh_audio_take), then shapes them for the speaker (DC blocker and fades).
//
// The queue:
// - Start and underrun: silence, or the last sample held after an underrun,
//   until hh_audio_prime frames are queued; that cushion absorbs the beat
//   between 20 ms frames and 23.2 ms callbacks.
// - Overrun: only the consumer moves the read index. When it finds more than
//   hh_audio_high_water frames queued it skips the oldest down to
//   hh_audio_prime; the producer drops what does not fit in a full ring
//   (which only happens while no callback runs).
// - Paused (hh_audio_pause), fast-forwarding or rewinding (hh_audio_set_fast) or disabled
//   (hh_audio_set_enable 0): the queue is emptied and the last sample held, and
//   the sink queues nothing, so no stale sound is heard on resume.
//
// The flags are atomics of this module: the main thread sets them, the audio
// thread reads them.
//
// The shaping: the machine's samples carry an offset (a held level is any
// of them), so the stream goes through a DC blocker (a first-order
// high-pass at about 1.7 Hz): a held level settles to silence and the
// speaker sees no offset. The output then swings by at most the samples'
// span, which fits in 16 bits (to7_sound_sample): nothing clips. Where the queue's stream is not continuous (its first sound,
// the recovery from an underrun, skipped frames, a resume) the blocker picks
// the new stream up where its output stands instead of passing the jump on.
// Muting fades the output to exact silence over hh_audio_fade frames and
// unmuting fades it back in, so a menu neither clicks going in nor out.
#pragma once

#include <cstdint>

constexpr int hh_audio_rate = 44100;
constexpr int hh_audio_samples = 1024;          // frames per callback asked of SDL
constexpr int hh_audio_capacity = 8192;         // queued stereo frames at most
constexpr int hh_audio_prime = 2048;
constexpr int hh_audio_high_water = 4096;
constexpr int hh_audio_fade = 256;              // frames of a mute's fade (5.8 ms)
static_assert((hh_audio_capacity & (hh_audio_capacity - 1)) == 0);

// Opens the device (44100 Hz, signed 16-bit, stereo, 1024 frames), installs
// the sink and starts it; 1. Without a device it prints "Could not open
// audio: %s\n" with the reason on standard error and returns 0: the program
// runs on without sound (no sink, nothing queued).
int hh_audio_open();
void hh_audio_callback(void *userdata, uint8_t *stream, int length);
void hh_audio_pause();    // mutes while a menu is open
void hh_audio_resume();
int  hh_audio_paused();
// The "to7_snd_enable" setting: 0 mutes. Enabled from the start.
void hh_audio_set_enable(int enable);
int  hh_audio_enabled();
// Fast-forward and rewind mute the output like a pause (fade out, nothing
// queued, fade back in) without touching the pause, which the menus own.
void hh_audio_set_fast(int fast);

// The sound sink: one frame's level slots.
void hh_audio_push(const uint16_t *levels, int count);

// The queue's side of a callback: `frames` mono samples (frames <= 0 takes
// nothing), as described above. Returns false when they do not continue the
// samples the previous call gave (first sound, after an underrun or a mute,
// skipped frames). The callback calls it; tests call it to see the queue.
bool hh_audio_take(int32_t *samples, int frames);

int  hh_audio_queued();    // stereo frames waiting
void hh_audio_reset();     // empty queue, silence held, output at rest, flags cleared (tests; not while the device runs)
