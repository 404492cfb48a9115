/*
 * Keeps a level from 0 to 100 and, after each step of 2, opens the mixer device, sends the level
 * for both channels and closes it again.
 */
#include "mixer.h"

#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr const char *default_device = "/dev/mixer";

int volume = hh_volume_initial;
const char *device = default_device;

// A missing device or a refused ioctl is not reported: the level still moves.
void send_to_mixer(int level) {
    int fd = open(device, O_WRONLY);
    if (fd < 0) return;
    // The ioctl takes the word by address, hence the variable; level 50 is 0x32, sent as 0x3232.
    int value = static_cast<int>(hh_mixer_value(level));
    ioctl(fd, SOUND_MIXER_WRITE_VOLUME, &value);
    close(fd);
}

void step(int delta) {
    volume = std::clamp(volume + delta, 0, 100);
    send_to_mixer(volume);
}

}  // namespace

void hh_volume_up() { step(2); }
void hh_volume_down() { step(-2); }
int hh_volume_get() { return volume; }
void hh_volume_reset() { volume = hh_volume_initial; }
void hh_volume_set_device(const char *path) { device = path ? path : default_device; }
