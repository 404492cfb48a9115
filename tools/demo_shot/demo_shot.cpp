// demo_shot: runs the TO7/70 found in the current directory headless for a
// few seconds of emulated time and writes its last picture as a PNG.
//
//   demo_shot OUTPUT.png [FRAMES]
//
// The machine is set up as the program does at start-up: with the
// disk-controller ROM when "cd90-640.rom" is there, without it otherwise, and
// with the BASIC 128 cartridge when "memo7/basic128.m7" is there.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "png_io.h"
#include "to7.h"

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [FRAMES]\n", argv[0]);
        return 2;
    }
    const long frames = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 150;
    if (frames < 1 || frames > 100000) {
        std::fprintf(stderr, "%s: FRAMES must be 1 to 100000\n", argv[0]);
        return 2;
    }

    if (!to7_init(5)) {
        if (!to7_init(4)) {
            std::fprintf(stderr, "%s\n", to7_error_text);
            return 1;
        }
    }
    to7_load_memo7("./memo7/basic128.m7");
    to7_build_palette();
    to7_cold_reset();
    for (long i = 0; i < frames; ++i) {
        to7_run_frame();
        to7_sound_end_frame();
    }

    // The frame buffer holds 5-6-5 pixels (the machine's default mapping).
    SDL_Surface *picture = SDL_CreateRGBSurfaceFrom(to7_frame_buffer, 320, 200, 16, 320 * 2,
                                                    0xF800, 0x07E0, 0x001F, 0);
    if (!picture) {
        std::fprintf(stderr, "%s: %s\n", argv[0], SDL_GetError());
        return 1;
    }
    const int written = hh_write_png(picture, argv[1]);
    SDL_FreeSurface(picture);
    if (!written) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    std::printf("Picture after %ld frames written to %s\n", frames, argv[1]);
    return 0;
}
