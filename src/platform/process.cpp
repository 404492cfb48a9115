#include "process.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

void hh_open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        // open gives the lowest free number, which is fd: the lower ones are open.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

void hh_quit(int status) {
    SDL_CloseAudio();
    SDL_Quit();
    std::exit(status);
}
