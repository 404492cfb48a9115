/*
 * Turns 16-bit surfaces into PNG files and back through libpng. Writing encodes the whole picture
 * into memory and only then hands the bytes to the file layer, with a mode saying whether an
 * existing file may be replaced. Reading decodes into a temporary RGB buffer and converts to the
 * surface's format once everything has succeeded. Screenshots also search for a free number,
 * starting from the one kept in the settings.
 */
#include "png_io.h"

#include <SDL.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "durable_file.h"
#include "notice.h"
#include "settings.h"
#include "to7.h"
#include "video.h"

namespace {

struct file_closer {
    void operator()(FILE *f) const { fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

// libpng reports errors through longjmp; no message is printed.
void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_quiet(png_structp, png_const_charp) {}

// Clearing the pitch's low bit keeps each row at an even offset, as 16-bit access needs.
uint16_t *surface_row(SDL_Surface *s, int y) {
    return reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(s->pixels) + y * (s->pitch & ~1));
}

// Moves a channel down to bit 0, then up to the top of a byte. In 5-6-5, green 0x07E0 has shift 5
// and loss 2: 63, then 252.
uint8_t widen(uint16_t p, uint32_t mask, int shift, int loss) {
    return static_cast<uint8_t>(((p & mask) >> shift) << loss);
}

// The inverse of widen: green 252 becomes 63, then 0x07E0. Low bits the format can't hold are
// dropped.
uint16_t narrow(const SDL_PixelFormat *f, uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>((f->Rmask & ((r >> f->Rloss) << f->Rshift)) |
                                 (f->Gmask & ((g >> f->Gloss) << f->Gshift)) |
                                 (f->Bmask & ((b >> f->Bloss) << f->Bshift)));
}

void append_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}
// There is nothing to flush in memory, but a null here would make libpng use its default, which
// treats the io pointer as a FILE.
void flush_nothing(png_structp) {}

// The libpng part of writing, into out. Only plain data lives in this
// frame, so the longjmp of an error skips no destructor.
int write_rows(std::vector<uint8_t> *out, SDL_Surface *surface) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return 0;
    }
    // Must come before the calls below, since any of them may jump back here on an error.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, out, append_bytes, flush_nothing);
    const SDL_PixelFormat *f = surface->format;
    png_set_IHDR(png, info, surface->w, surface->h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Sized for the widest surface; write_png refuses wider ones before this runs.
    png_byte row[hh_png_max_width * 3];
    for (int y = 0; y < surface->h; ++y) {
        const uint16_t *src = surface_row(surface, y);
        for (int x = 0; x < surface->w; ++x) {
            row[3 * x] = widen(src[x], f->Rmask, f->Rshift, f->Rloss);
            row[3 * x + 1] = widen(src[x], f->Gmask, f->Gshift, f->Gloss);
            row[3 * x + 2] = widen(src[x], f->Bmask, f->Bshift, f->Bloss);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

// The libpng part of reading, into rgb (max_w x max_h x 3 bytes, rows
// max_w x 3 apart) with rows pointing into it. Plain data only, as above.
int read_rows(FILE *file, int max_w, int max_h, png_bytep rgb, png_bytepp rows, png_uint_32 *w, png_uint_32 *h) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return 0;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    png_init_io(png, file);
    // The caller has already read the 8 signature bytes to check them, so libpng must not expect
    // them again.
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, max_w, max_h);
    png_read_info(png, info);
    int depth, colour, interlace;
    png_get_IHDR(png, info, w, h, &depth, &colour, &interlace, nullptr, nullptr);
    if (*w > static_cast<png_uint_32>(max_w) || *h > static_cast<png_uint_32>(max_h)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    // These steps bring each accepted kind of file to 8-bit RGB: palette and low-depth grey are
    // expanded, 16-bit samples cut to 8, alpha dropped and grey tripled. A 16-bit grey pixel with
    // alpha goes from 4 bytes to 2, to 1, to 3.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The buffer has room for exactly 3 bytes a pixel, so another layout would overrun it.
    if (png_get_channels(png, info) != 3 || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    // Rows are spaced by the surface's width, not the file's: with max_w 160, row 2 starts at byte
    // 960.
    for (png_uint_32 y = 0; y < *h; ++y) rows[y] = rgb + y * max_w * 3;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return 1;
}

// Encoding finishes before the path is touched, so a libpng error leaves no partial file.
int write_png(SDL_Surface *surface, const char *path, to7_replace mode) {
    if (!surface || surface->format->BitsPerPixel != 16 || surface->w > hh_png_max_width) return 0;
    std::vector<uint8_t> bytes;
    if (!write_rows(&bytes, surface)) return 0;
    return to7_write_file(path, bytes.data(), bytes.size(), mode) ? 1 : 0;
}

constexpr int screenshot_numbers = 100000;

// False when the path would be cut, as snprintf returns the length it needed.
bool screenshot_path(char (&path)[hh_path_max], int n) {
    const int length = snprintf(path, sizeof path, "%s/scr/screenshot_%d.png", hh_settings.hh_home_dir, n);
    return length >= 0 && length < static_cast<int>(sizeof path);
}

// Uses lstat so that a symbolic link counts as taken even when its target is gone.
bool taken(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

}  // namespace

int hh_write_png(SDL_Surface *surface, const char *path) { return write_png(surface, path, to7_replace::allowed); }

int hh_screenshot_countdown;

int hh_next_screenshot_number() {
    // A reference, so the search moves the stored number itself. After 99999 is saved the field
    // holds 100000, and the next search restarts at 0. The loop stops at 99999 without checking
    // that name.
    int &n = hh_settings.hh_screenshot_number;
    if (n < 0 || n >= screenshot_numbers) n = 0;
    char path[hh_path_max];
    while (n < screenshot_numbers - 1 && screenshot_path(path, n) && taken(path)) ++n;
    return n;
}

int hh_save_screenshot() {
    char path[hh_path_max];
    // A name taken between the look and the write is skipped too.
    for (int tries = 0; tries < 8; ++tries) {
        const int n = hh_next_screenshot_number();
        if (!screenshot_path(path, n)) break;
        if (write_png(hh_screen, path, to7_replace::never) == 1) {
            hh_settings.hh_screenshot_number = n + 1;
            hh_notice(std::strrchr(path, '/') + 1, false);   // the file's name
            return 1;
        }
        // If the name now exists, something else took it and the next try searches on; otherwise
        // trying again would fail the same way.
        if (!taken(path)) break;   // a failure other than the name
    }
    hh_notice("Can't save file !", true);
    return 0;
}

int hh_save_thumbnail(SDL_Surface *surface, const char *path) {
    if (!surface || surface->format->BitsPerPixel != 16 || surface->w < hh_thumb_width ||
        surface->h < hh_thumb_height)
        return 0;
    for (int y = 0; y < hh_thumb_height; ++y) {
        uint16_t *dst = surface_row(surface, y);
        // Pixels are copied without conversion, so the frame buffer must be in the surface's
        // format. For x 3, y 2 the index is 4 * 320 + 6 = 1286.
        for (int x = 0; x < hh_thumb_width; ++x) dst[x] = to7_frame_buffer[2 * y * 320 + 2 * x];
    }
    return hh_write_png(surface, path);
}

int hh_read_thumbnail(SDL_Surface *surface, const char *path) {
    if (!surface || surface->format->BitsPerPixel != 16) return 0;
    // Only a regular file: a named pipe or a device would block or mean nothing.
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    file_ptr file(fopen(path, "rb"));
    if (!file) return 0;
    png_byte signature[8];
    if (fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0)
        return 0;
    const int max_w = surface->w, max_h = surface->h;
    // These buffers live here and not in read_rows, whose longjmp would skip their destructors.
    std::vector<png_byte> rgb(static_cast<size_t>(max_w) * max_h * 3);
    std::vector<png_bytep> rows(max_h);
    png_uint_32 w = 0, h = 0;
    if (!read_rows(file.get(), max_w, max_h, rgb.data(), rows.data(), &w, &h)) return 0;
    // A smaller picture is framed in black, not in what the surface held before.
    SDL_FillRect(surface, nullptr, 0);
    for (png_uint_32 y = 0; y < h; ++y) {
        uint16_t *dst = surface_row(surface, static_cast<int>(y));
        // read_rows set only the first h row pointers; the later ones are still null.
        const png_byte *src = rows[y];
        for (png_uint_32 x = 0; x < w; ++x)
            dst[x] = narrow(surface->format, src[3 * x], src[3 * x + 1], src[3 * x + 2]);
    }
    return 1;
}
