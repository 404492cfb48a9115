// Draws the program's own pictures into a data directory:
//   splash.png, background.png, help.png (400x240), thumb.png (160x100),
//   graphics/default/: the 12 pictures of the default virtual-keyboard skin.
// Everything is drawn here with the 6x10 font of the screens; the files are
// plain PNG that a user may replace.
//
// Usage: artgen DATA_DIRECTORY
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "font.h"

namespace {

struct colour {
    uint8_t r, g, b, a = 255;
};

constexpr colour with_alpha(colour c, uint8_t a) { return {c.r, c.g, c.b, a}; }

colour mix(colour x, colour y, double t) {
    const auto lerp = [t](uint8_t p, uint8_t q) { return static_cast<uint8_t>(p + (q - p) * t + 0.5); };
    return {lerp(x.r, y.r), lerp(x.g, y.g), lerp(x.b, y.b), lerp(x.a, y.a)};
}

// The palette of the pictures: deep blues, the menu's cyan, an amber accent
// and the TO7/70's primary colours for the stripes.
constexpr colour night{9, 13, 28};
constexpr colour deep{20, 30, 60};
constexpr colour dusk{30, 48, 88};
constexpr colour panel{28, 42, 78};
constexpr colour panel_light{44, 66, 114};
constexpr colour teal_panel{18, 62, 66};
constexpr colour teal_light{30, 96, 100};
constexpr colour cyan{0, 176, 176};
constexpr colour amber{240, 172, 40};
constexpr colour white{255, 255, 255};
constexpr colour soft_white{214, 222, 236};
constexpr colour dim{110, 122, 150};
constexpr colour shadow{0, 0, 0, 160};
constexpr colour transparent{0, 0, 0, 0};
constexpr std::array<colour, 7> stripe_colours{{
    {222, 48, 48}, {240, 172, 40}, {232, 220, 60}, {60, 190, 80}, {0, 176, 176}, {60, 100, 220}, {190, 70, 200},
}};

class canvas {
public:
    canvas(int w, int h, colour fill) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, fill) {}
    int width() const { return w_; }
    int height() const { return h_; }

    // Paints c over the pixel with c's alpha.
    void put(int x, int y, colour c) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_ || c.a == 0) return;
        colour &d = px_[static_cast<size_t>(y) * w_ + x];
        const double a = c.a / 255.0, da = d.a / 255.0;
        const double out_a = a + da * (1 - a);
        const auto blend = [&](uint8_t s, uint8_t t) {
            return static_cast<uint8_t>(out_a > 0 ? (s * a + t * da * (1 - a)) / out_a + 0.5 : 0);
        };
        d = {blend(c.r, d.r), blend(c.g, d.g), blend(c.b, d.b), static_cast<uint8_t>(out_a * 255 + 0.5)};
    }

    void fill(int x, int y, int w, int h, colour c) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) put(i, j, c);
    }

    void vertical_gradient(colour top, colour bottom) {
        for (int y = 0; y < h_; ++y) fill(0, y, w_, 1, mix(top, bottom, double(y) / (h_ - 1)));
    }

    // Darkens the corners a little.
    void vignette(double strength) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const double dx = (x - w_ / 2.0) / (w_ / 2.0), dy = (y - h_ / 2.0) / (h_ / 2.0);
                const double d = std::min(1.0, (dx * dx + dy * dy) / 2);
                put(x, y, with_alpha(night, static_cast<uint8_t>(255 * strength * d)));
            }
    }

    // A filled rectangle with corners of radius r cut round.
    void round_rect(int x, int y, int w, int h, int r, colour c) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const int cx = i < r ? r - i : (i >= w - r ? i - (w - r - 1) : 0);
                const int cy = j < r ? r - j : (j >= h - r ? j - (h - r - 1) : 0);
                if (cx * cx + cy * cy <= r * r + 1) put(x + i, y + j, c);
            }
    }

    // A frame of thickness t around a rounded rectangle.
    void round_frame(int x, int y, int w, int h, int r, int t, colour frame, colour inside) {
        round_rect(x, y, w, h, r, frame);
        round_rect(x + t, y + t, w - 2 * t, h - 2 * t, std::max(0, r - t), inside);
    }

    void text(int x, int y, const std::string &s, colour c, int scale = 1) {
        for (unsigned char ch : s) {
            const uint8_t *glyph = &hh_font[ch * 10];
            for (int r = 0; r < 10; ++r)
                for (int k = 0; k < 6; ++k)
                    if (glyph[r] & (0x20 >> k)) fill(x + k * scale, y + r * scale, scale, scale, c);
            x += 6 * scale;
        }
    }

    void shadowed_text(int x, int y, const std::string &s, colour c, int scale = 1) {
        text(x + std::max(1, scale / 2), y + std::max(1, scale / 2), s, shadow, scale);
        text(x, y, s, c, scale);
    }

    void centred_text(int cx, int y, const std::string &s, colour c, int scale = 1) {
        text(cx - static_cast<int>(s.size()) * 3 * scale, y, s, c, scale);
    }

    // A band of the primary colours, h pixels high.
    void stripe(int x, int y, int w, int h) {
        const int n = static_cast<int>(stripe_colours.size());
        for (int i = 0; i < n; ++i) fill(x + w * i / n, y, w * (i + 1) / n - w * i / n, h, stripe_colours[i]);
    }

    // The same band standing up, w pixels wide, the colours from the top.
    void column_stripe(int x, int y, int w, int h) {
        const int n = static_cast<int>(stripe_colours.size());
        for (int i = 0; i < n; ++i) fill(x, y + h * i / n, w, h * (i + 1) / n - h * i / n, stripe_colours[i]);
    }

    // Copies part of another canvas, replacing what is here.
    void paste(const canvas &from, int x, int y) {
        for (int j = 0; j < from.h_; ++j)
            for (int i = 0; i < from.w_; ++i)
                if (x + i >= 0 && y + j >= 0 && x + i < w_ && y + j < h_)
                    px_[static_cast<size_t>(y + j) * w_ + x + i] = from.px_[static_cast<size_t>(j) * from.w_ + i];
    }

    bool save(const std::string &path, bool alpha) const;

private:
    int w_, h_;
    std::vector<colour> px_;
};

struct file_closer {
    void operator()(FILE *f) const { fclose(f); }
};

int write_png(FILE *file, int w, int h, bool alpha, const std::vector<png_bytep> &rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, w, h, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

// The screen has 5 bits of red and blue and 6 of green, so smooth gradients
// would show bands there: the channels are dithered onto those levels with a
// 4x4 ordered matrix.
uint8_t dither(uint8_t v, int loss, int x, int y) {
    static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const int step = 1 << loss;
    const int biased = v + (bayer[y & 3][x & 3] * step) / 16;
    return static_cast<uint8_t>(std::min(biased, 255) & ~(step - 1));
}

bool canvas::save(const std::string &path, bool alpha) const {
    const int channels = alpha ? 4 : 3;
    std::vector<png_byte> bytes(static_cast<size_t>(w_) * h_ * channels);
    for (size_t i = 0; i < px_.size(); ++i) {
        const colour c = px_[i];
        const int x = static_cast<int>(i % w_), y = static_cast<int>(i / w_);
        png_byte *p = &bytes[i * channels];
        p[0] = dither(c.r, 3, x, y), p[1] = dither(c.g, 2, x, y), p[2] = dither(c.b, 3, x, y);
        if (alpha) p[3] = c.a;
    }
    std::vector<png_bytep> rows(h_);
    for (int y = 0; y < h_; ++y) rows[y] = &bytes[static_cast<size_t>(y) * w_ * channels];
    std::unique_ptr<FILE, file_closer> file(fopen(path.c_str(), "wb"));
    const bool ok = file && write_png(file.get(), w_, h_, alpha, rows);
    if (!ok) fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
    return ok;
}

// ---------------------------------------------------------------------------
// The screens' pictures.

canvas splash() {
    canvas c(400, 240, night);
    c.vertical_gradient(night, dusk);
    c.vignette(0.6);
    c.stripe(0, 0, 400, 3);
    c.stripe(0, 237, 400, 3);
    // A stylised TO7/70: the monitor with the emulated picture's colours.
    c.round_frame(150, 22, 100, 70, 6, 3, dim, night);
    c.fill(158, 30, 84, 54, deep);
    for (int i = 0; i < 7; ++i) c.fill(158 + i * 12, 58, 12, 26, stripe_colours[i]);
    c.text(164, 36, "10 PRINT", cyan);
    c.fill(212, 46, 6, 9, white);
    c.round_rect(130, 96, 140, 14, 4, dim);
    for (int i = 0; i < 11; ++i) c.fill(136 + i * 12, 100, 9, 6, soft_white);
    // The name.
    const std::string name = "Septante";
    c.shadowed_text(200 - 8 * 12, 122, name, white, 4);
    c.fill(104, 166, 192, 2, amber);
    c.centred_text(200, 176, "Thomson TO7/70 emulator", cyan, 1);
    c.centred_text(200, 200, "SELECT: menu   START: virtual keyboard", soft_white);
    c.centred_text(200, 214, "Help is in the menu", dim);
    return c;
}

enum class band { bottom, right };

// A dark screen-sized gradient with the colour band along the bottom, or up
// the right edge where text runs down to the last row.
canvas backdrop(colour top, colour bottom, band where = band::bottom) {
    canvas c(400, 240, night);
    c.vertical_gradient(top, bottom);
    c.vignette(0.5);
    if (where == band::bottom) {
        c.fill(0, 236, 400, 4, night);
        c.stripe(0, 237, 400, 3);
    } else {
        c.fill(396, 0, 4, 240, night);
        c.column_stripe(397, 0, 3, 240);
    }
    return c;
}

// Behind the main menu and the settings menu.
canvas menu_background() {
    canvas c = backdrop({12, 18, 40}, {22, 34, 66});
    c.fill(40, 0, 1, 236, with_alpha(cyan, 40));
    c.text(316, 226, "Septante", with_alpha(dim, 150));
    return c;
}

// Behind the file browser, the help viewer and the key-mapping menu. The
// help's 24 rows of text take the whole height, so the band is at the right.
canvas help_background() {
    canvas c = backdrop({10, 24, 32}, {16, 40, 52}, band::right);
    c.fill(37, 0, 1, 240, with_alpha(cyan, 50));
    c.fill(361, 0, 1, 240, with_alpha(cyan, 50));
    return c;
}

// Shown for a save slot without its own picture.
canvas default_thumbnail() {
    canvas c(160, 100, night);
    c.vertical_gradient(deep, night);
    c.fill(0, 0, 160, 2, dim);
    c.fill(0, 98, 160, 2, dim);
    c.fill(0, 0, 2, 100, dim);
    c.fill(158, 0, 2, 100, dim);
    c.round_frame(55, 16, 50, 36, 4, 2, dim, night);
    for (int i = 0; i < 7; ++i) c.fill(59 + i * 6, 38, 6, 10, with_alpha(stripe_colours[i], 160));
    c.centred_text(80, 62, "no picture", soft_white);
    c.centred_text(80, 76, "for this slot", dim);
    return c;
}

// ---------------------------------------------------------------------------
// The default virtual-keyboard skin: 3x3 cells of four characters each, X
// on top, Y left, A right and B below, as the face buttons sit. The plain
// and "_t" pictures fill the 150x150 box; a "_s" sheet holds one 64x64 tile
// per cell, drawn 43 pixels apart, showing the selected cell enlarged.

// The four layouts, row by row, column by column, X Y B A per cell.
using cell_chars = std::array<char, 4>;
using layout = std::array<cell_chars, 9>;
constexpr std::array<layout, 4> layouts{{
    {{{',', 'A', 'B', 'C'}, {'.', 'D', 'E', 'F'}, {'!', 'G', 'H', 'I'},
      {'-', 'J', 'K', 'L'}, {4, 'M', ' ', 'N'}, {'?', 'O', 'P', 'Q'},
      {'(', 'R', 'S', 'T'}, {':', 'U', 'V', 'W'}, {')', 'X', 'Y', 'Z'}}},
    {{{'^', 'A', 'B', 'C'}, {'@', 'D', 'E', 'F'}, {'*', 'G', 'H', 'I'},
      {'_', 'J', 'K', 'L'}, {4, 'M', ' ', 'N'}, {'"', 'O', 'P', 'Q'},
      {'=', 'R', 'S', 'T'}, {';', 'U', 'V', 'W'}, {'/', 'X', 'Y', 'Z'}}},
    {{{6, 10, 7, '1'}, {0, 11, 14, '2'}, {3, 12, 8, '3'},
      {0, 13, 0, '4'}, {4, 0, ' ', '5'}, {9, 0, 0, '6'},
      {0, 15, 0, '7'}, {0, 0, 0, '8'}, {0, 0, '0', '9'}}},
    {{{',', '(', '.', ')'}, {'"', '<', '\'', '>'}, {'-', '[', '_', ']'},
      {'!', '{', '?', '}'}, {8, 0, ' ', 0}, {'+', '\\', '=', '/'},
      {':', '@', ';', '#'}, {'~', '$', '`', '%'}, {'*', '^', '|', '&'}}},
}};

struct key_label {
    std::string text;
    bool types;   // false: the character has no TO7/70 key
};

key_label label(char ch) {
    switch (ch) {
    case 0: case 3: return {"", false};
    case 4: return {"DEL", true};
    case 6: return {"STP", true};
    case 7: return {"SHL", true};
    case 8: return {"SHR", true};
    case 9: return {"RET", true};
    case 10: return {"CNT", true};
    case 11: return {"RAZ", true};
    case 12: return {"TOP", true};
    case 13: return {"INS", true};
    case 14: return {"CAP", true};
    case 15: return {"ACC", true};
    case ' ': return {"SPC", true};
    default: return {std::string(1, ch), !std::strchr("_[]{}\\~|", ch)};
    }
}

struct skin_style {
    colour cell, cell_light, accent;
    const char *title;
};

constexpr int tile = 64, step = 43, cell_size = 41;

int cell_centre(int index) { return step * index + tile / 2; }

// The four labels of a cell around (cx, cy); single characters at `scale`,
// the names of special keys at 1.
void draw_cell_labels(canvas &c, int cx, int cy, const cell_chars &chars, int scale, colour ink) {
    // X top, Y left, B bottom, A right: offsets of each label's centre.
    const int across = scale == 1 ? 11 : 18, down = scale == 1 ? 13 : 19;
    const int dx[4] = {0, -across, 0, across};
    const int dy[4] = {-down, 0, down, 0};
    for (int i = 0; i < 4; ++i) {
        const key_label l = label(chars[i]);
        if (l.text.empty()) continue;
        const int s = l.text.size() == 1 ? scale : 1;
        const colour col = l.types ? ink : dim;
        const int w = static_cast<int>(l.text.size()) * 6 * s, h = 10 * s;
        const int x = cx + dx[i] - w / 2, y = cy + dy[i] - h / 2;
        if (s > 1) c.text(x + 1, y + 1, l.text, shadow, s);
        c.text(x, y, l.text, col, s);
    }
}

canvas keyboard(const layout &keys, const skin_style &style, bool direction_held) {
    canvas c(150, 150, transparent);
    c.round_frame(0, 0, 150, 150, 8, 1, style.accent, with_alpha(night, 235));
    c.text(6, 1, style.title, style.accent);
    c.text(6, 139, "L:abc/123 R:more", dim);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const int cx = cell_centre(col), cy = cell_centre(row);
            const bool centre = row == 1 && col == 1;
            colour fill = style.cell;
            if (direction_held) fill = mix(style.cell, night, 0.45);
            c.round_rect(cx - cell_size / 2, cy - cell_size / 2, cell_size, cell_size, 5, fill);
            if (centre) c.round_frame(cx - cell_size / 2, cy - cell_size / 2, cell_size, cell_size, 5, 1,
                                      with_alpha(style.accent, 120), transparent);
            draw_cell_labels(c, cx, cy, keys[row * 3 + col], 1, direction_held ? mix(soft_white, night, 0.35) : soft_white);
        }
    return c;
}

canvas selection_tiles(const layout &keys, const skin_style &style) {
    canvas sheet(3 * tile, 3 * tile, transparent);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            canvas t(tile, tile, transparent);
            t.round_rect(0, 0, tile, tile, 9, with_alpha(night, 200));
            t.round_frame(1, 1, tile - 2, tile - 2, 8, 2, style.accent, style.cell_light);
            draw_cell_labels(t, tile / 2, tile / 2, keys[row * 3 + col], 2, white);
            sheet.paste(t, col * tile, row * tile);
        }
    return sheet;
}

bool write_skin(const std::string &dir) {
    const skin_style styles[4] = {
        {panel, panel_light, cyan, "Letters"},
        {panel, panel_light, amber, "Letters + R"},
        {teal_panel, teal_light, cyan, "Numbers"},
        {teal_panel, teal_light, amber, "Numbers + R"},
    };
    const char *names[4][3] = {
        {"keys.png", "keys_t.png", "keys_s.png"},
        {"keys_c.png", "keys_c_t.png", "keys_s_c.png"},
        {"nums.png", "nums_t.png", "nums_s.png"},
        {"nums_c.png", "nums_c_t.png", "nums_s_c.png"},
    };
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
        ok &= keyboard(layouts[i], styles[i], false).save(dir + names[i][0], true);
        ok &= keyboard(layouts[i], styles[i], true).save(dir + names[i][1], true);
        ok &= selection_tiles(layouts[i], styles[i]).save(dir + names[i][2], true);
    }
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: artgen DATA_DIRECTORY\n");
        return 2;
    }
    const std::string data = std::string(argv[1]) + "/";
    mkdir((data + "graphics").c_str(), 0755);
    mkdir((data + "graphics/default").c_str(), 0755);
    bool ok = splash().save(data + "splash.png", false);
    ok &= menu_background().save(data + "background.png", false);
    ok &= help_background().save(data + "help.png", false);
    ok &= default_thumbnail().save(data + "thumb.png", false);
    ok &= write_skin(data + "graphics/default/");
    return ok ? 0 : 1;
}
