// PNG files of 16-bit surfaces: screenshots, slot thumbnails and reading a
// thumbnail back. Written files are 8-bit RGB; a pixel's channels are
// widened by the screen format's losses (5-6-5: white is 248, 252, 248), so
// a written file reads back to the same pixels. Main thread only.
#pragma once

struct SDL_Surface;

constexpr int hh_png_max_width = 512;   // widest surface written

// Writes the whole surface (16 bits per pixel, at most 512 wide) through a
// temporary file renamed over path; 1 on success, 0 on failure (an older
// file at path is then left as it was).
int hh_write_png(SDL_Surface *surface, const char *path);
// The screen into "<home>/scr/screenshot_<n>.png" with n the next free
// number: an existing file is never replaced. 1 on success, with the
// file's name as a notice over the game (notice.h); on failure 0, with the
// notice "Can't save file !" in red.
int hh_save_screenshot();
// The number the next screenshot takes: the first from
// hh_settings.hh_screenshot_number on (0 after a start or a settings reset)
// with no file of that name, stored back in that field.
int hh_next_screenshot_number();
// Displayed frames left before the main loop takes a screenshot; 0 when
// none is pending. The menu and the "C_SCREEN" hotkey set it to 10.
extern int hh_screenshot_countdown;
// Every second pixel of every second row of the emulated picture into the
// 160x100 surface, then written; 1 on success, 0 on failure.
int hh_save_thumbnail(SDL_Surface *surface, const char *path);
// Reads a PNG file (grey, palette, RGB, with or without alpha, 1 to 16 bits)
// into the surface's top-left corner, the rest of it black; refuses what is not a regular file
// and files that are not PNG or are larger than the surface, before
// decoding any pixel. 1 on success, 0 on failure; the surface changes only
// on success.
int hh_read_thumbnail(SDL_Surface *surface, const char *path);
