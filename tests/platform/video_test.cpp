#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "font.h"
#include "settings.h"
#include "support.h"
#include "to7.h"
#include "video.h"

namespace {

struct cell {
    unsigned code;
    int x, y;
    bool operator==(const cell &) const = default;
};

std::vector<cell> walk(int x, int y, const std::string &text) {
    std::vector<cell> cells;
    hh_text_walk(x, y, text.c_str(), [&](unsigned code, int cx, int cy) { cells.push_back({code, cx, cy}); });
    return cells;
}

TEST(Text, WalkDecodesLatin1PairsAndPlainBytes) {
    const struct { const char *text; std::vector<cell> cells; } cases[] = {
        {"ab", {{'a', 10, 20}, {'b', 16, 20}}},
        {"\xC3\xA9t\xC3\xA9", {{0xE9, 10, 20}, {'t', 16, 20}, {0xE9, 22, 20}}},
        {"\xC2\xB0" "C", {{0xB0, 10, 20}, {'C', 16, 20}}},
        {"\xE9", {{0xE9, 10, 20}}},
        {"x\xC3", {{'x', 10, 20}, {0xC3, 16, 20}}},
        {"\xC2", {{0xC2, 10, 20}}},
        {"\xC3\xC3\xA9", {{0xC3 | 0x40, 10, 20}, {0xA9, 16, 20}}},
        {"", {}},
    };
    for (const auto &c : cases) EXPECT_EQ(walk(10, 20, c.text), c.cells) << c.text;
}

TEST(Text, WalkWrapsBeforeTheRightEdgeAndStopsNearTheBottom) {
    const std::string long_line(100, 'w');
    const struct { int x, y; size_t cells; cell last; } cases[] = {
        {0, 0, 100, {'w', 198, 10}},     // 66 cells on the first line
        {384, 0, 48, {'w', 390, 230}},   // two cells a line, back at 384
        {0, 224, 66, {'w', 390, 224}},   // the wrap reaches y 234: stop
        {0, 233, 66, {'w', 390, 233}},
        {0, 234, 1, {'w', 0, 234}},      // a cell is drawn before the test
    };
    for (const auto &c : cases) {
        const std::vector<cell> cells = walk(c.x, c.y, long_line);
        ASSERT_EQ(cells.size(), c.cells) << c.x << "," << c.y;
        EXPECT_EQ(cells.back(), c.last) << c.x << "," << c.y;
    }
}

// The glyph of code at (x, y) with set bits fg and clear bits bg.
void expect_glyph(unsigned code, int x, int y, uint16_t fg, uint16_t bg) {
    for (int r = 0; r < 10; ++r)
        for (int k = 0; k < 6; ++k)
            ASSERT_EQ(pixel(x + k, y + r), (hh_font[code * 10 + r] & (0x20 >> k)) ? fg : bg)
                << "code " << code << " row " << r << " column " << k;
}

surface_ptr solid_picture(int depth, int red, int green, int blue) {
    surface_ptr s(depth == 8
        ? SDL_CreateRGBSurface(SDL_SWSURFACE, 400, 240, 8, 0, 0, 0, 0)
        : SDL_CreateRGBSurface(SDL_SWSURFACE, 400, 240, depth, 0x0000FF, 0x00FF00, 0xFF0000, depth == 32 ? 0xFF000000 : 0));
    if (depth == 8) {
        SDL_Color colours[2] = {{0, 0, 0, 0}, {static_cast<Uint8>(red), static_cast<Uint8>(green), static_cast<Uint8>(blue), 0}};
        SDL_SetColors(s.get(), colours, 0, 2);
        SDL_FillRect(s.get(), nullptr, 1);
    } else {
        SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, red, green, blue, 255));
    }
    return s;
}

TEST(Text, PrintRepaintsClearBitsFromTheTextBackground) {
    use_test_screen();
    const uint16_t fg = hh_rgb(255, 255, 0);
    const struct { int depth; } cases[] = {{0}, {24}, {32}, {8}};
    for (auto c : cases) {
        const surface_ptr picture = c.depth ? solid_picture(c.depth, 40, 200, 96) : nullptr;
        hh_text_background = picture.get();
        hh_fill_screen(hh_rgb(1, 2, 3));
        hh_print(100, 50, "g\xC3\xA9", fg);
        const uint16_t bg = picture ? hh_rgb(40, 200, 96) : 0;
        expect_glyph('g', 100, 50, fg, bg);
        expect_glyph(0xE9, 106, 50, fg, bg);
        EXPECT_EQ(pixel(112, 50), hh_rgb(1, 2, 3)) << "depth " << c.depth;
        hh_text_background = nullptr;
    }
}

TEST(Text, OpaquePrintWritesBothColours) {
    use_test_screen();
    hh_fill_screen(hh_rgb(9, 9, 9));
    hh_print_opaque(0, 0, "336  50", 0xFFFF, 0);
    const char *text = "336  50";
    for (int i = 0; i < 7; ++i) expect_glyph(static_cast<unsigned char>(text[i]), 6 * i, 0, 0xFFFF, 0);
}

TEST(Text, MessageDrawsItsLineOverTheScreen) {
    use_test_screen();
    hh_text_background = nullptr;
    hh_fill_screen(hh_rgb(9, 9, 9));
    const uint16_t yellow = hh_rgb(255, 255, 0);
    hh_message(130, 145, "File loaded !", yellow);
    expect_glyph('F', 130, 145, yellow, 0);
    expect_glyph('!', 130 + 6 * 12, 145, yellow, 0);
    EXPECT_EQ(pixel(130 + 6 * 13, 145), hh_rgb(9, 9, 9));
}

TEST(Text, DrawingNearTheEdgesStaysOnTheScreen) {
    use_test_screen();
    hh_fill_screen(0);
    hh_print(394, 233, "WWW", 0xFFFF);   // rows 233..242 and columns past 399 are clipped
    hh_print(-3, -4, "W", 0xFFFF);
    hh_fill_rect(395, 235, 10, 10, 0x1234);
    hh_fill_rect(-5, -5, 8, 8, 0x4321);
    EXPECT_EQ(pixel(399, 239), 0x1234);
    EXPECT_EQ(pixel(0, 0), 0x4321);
    EXPECT_EQ(pixel(2, 2), 0x4321);
}

TEST(Text, PadTextPadsAndCuts) {
    const struct { const char *text; int n; const char *padded; } cases[] = {
        {"abc", 6, "abc   "}, {"abcdefgh", 6, "abcdef"}, {"abcdef", 6, "abcdef"}, {"", 3, "   "},
        {"abc", 0, ""}, {"abc", 40, "abc            "},   // limited to the 16-byte buffer
    };
    for (const auto &c : cases) {
        char buffer[16] = {};
        std::strncpy(buffer, c.text, sizeof buffer - 1);
        hh_pad_text(buffer, c.n);
        EXPECT_STREQ(buffer, c.padded) << c.text << " " << c.n;
    }
}

// The leftmost and rightmost columns with a set pixel in rows 5..14.
std::pair<int, int> ink_columns() {
    int left = 400, right = -1;
    for (int y = 5; y < 15; ++y)
        for (int x = 0; x < 400; ++x)
            if (pixel(x, y)) left = std::min(left, x), right = std::max(right, x);
    return {left, right};
}

TEST(Title, EndsAtColumn360) {
    use_test_screen();
    const struct { const char *name; int start; } cases[] = {
        {"default", 360 - 6 * 13},
        {"abcdefghijklmnopqrstuvwxyz1234", 186},   // cut to "Game: " and 23 characters
        {"", 360 - 6 * 6},
    };
    for (const auto &c : cases) {
        std::snprintf(hh_settings.hh_game_name, sizeof hh_settings.hh_game_name, "%s", c.name);
        hh_text_background = nullptr;
        hh_fill_screen(0);
        hh_draw_game_title();
        const auto [left, right] = ink_columns();
        EXPECT_EQ(left, c.start) << c.name;   // the G has a full left column
        EXPECT_LT(right, 360) << c.name;
        EXPECT_GT(right, 360 - 12) << c.name;   // ink in the last cell
    }
}

TEST(Fill, CoversItsWidthAndHeight) {
    use_test_screen();
    const struct { int x, y, w, h; int cols, rows; } cases[] = {
        {309, 0, 11, 4, 11, 4}, {0, 0, 1, 1, 1, 1}, {0, 0, 0, 5, 0, 0}, {5, 5, -1, 3, 0, 0}, {5, 5, 3, -1, 0, 0},
        {390, 230, 20, 20, 10, 10}, {-3, -2, 5, 4, 2, 2},
    };
    for (const auto &c : cases) {
        hh_fill_screen(0);
        hh_fill_rect(c.x, c.y, c.w, c.h, 0xBEEF);
        int count = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 400; ++x)
                if (pixel(x, y) == 0xBEEF) {
                    ++count;
                    EXPECT_TRUE(x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h);
                }
        EXPECT_EQ(count, c.cols * c.rows) << c.x << "," << c.y;
    }
    hh_fill_screen(0x5555);
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 400; x += 7) ASSERT_EQ(pixel(x, y), 0x5555);
}

TEST(Frame, PresentedUnscaledAt40By20) {
    use_test_screen();
    for (int i = 0; i < 320 * 200; ++i) to7_frame_buffer[i] = static_cast<uint16_t>(i * 7 + 1);
    hh_fill_screen(0xAAAA);
    hh_present_frame();
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 400; ++x) {
            const bool inside = x >= 40 && x < 360 && y >= 20 && y < 220;
            ASSERT_EQ(pixel(x, y), inside ? to7_frame_buffer[(y - 20) * 320 + x - 40] : 0xAAAA) << x << "," << y;
        }
}

// hh_screen on other memory for a scope: 400x240 pixels at `offset` pixels
// into a buffer of its own, rows `pitch` bytes apart.
struct screen_layout {
    const char *name;
    int offset, pitch;   // pitch 0: the test screen itself
};

class moved_screen {
public:
    explicit moved_screen(const screen_layout &layout) : saved_(hh_screen) {
        if (!layout.pitch) return;
        buffer_.resize(layout.offset + 240 * layout.pitch / 2);
        moved_.reset(SDL_CreateRGBSurfaceFrom(buffer_.data() + layout.offset, 400, 240, 16, layout.pitch, 0xF800, 0x07E0,
                                              0x001F, 0));
        hh_screen = moved_.get();
    }
    ~moved_screen() { hh_screen = saved_; }
    moved_screen(const moved_screen &) = delete;
    moved_screen &operator=(const moved_screen &) = delete;

private:
    SDL_Surface *saved_;
    std::vector<uint16_t> buffer_;
    surface_ptr moved_;
};

// Each frame pixel holds its own position (y * 320 + x), so the source of
// every screen pixel can be read back: it must be the nearest source pixel
// to the centre of the screen pixel, the formula of the tables the modes
// were first drawn with. The picture's corners land on the area's corners,
// every source row and column shows, none is drawn more than twice, and
// nothing outside the area is touched. A mode from a hand-edited file
// presents as "normal". The screen's rows are word-aligned or not (pixel
// pairs moved as aligned words, or not).
TEST(Frame, RenderModesScaleToTheirAreas) {
    use_test_screen();
    for (int i = 0; i < 320 * 200; ++i) to7_frame_buffer[i] = static_cast<uint16_t>(i);
    constexpr uint16_t untouched = 0xFFFF;   // above every position
    const struct { int mode, x, y, w, h; } cases[] = {
        {0, 40, 20, 320, 200}, {1, 8, 0, 384, 240}, {2, 0, 0, 400, 240}, {3, 40, 20, 320, 200}, {-1, 40, 20, 320, 200},
    };
    const screen_layout layouts[] = {{"the video surface", 0, 0}, {"rows off by a pixel", 1, 800},
                                     {"odd pixel pitch", 0, 802}};
    for (const auto &layout : layouts)
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << layout.name << ", mode " << c.mode);
            const moved_screen screen(layout);
            ASSERT_NE(hh_screen, nullptr);
            hh_settings.to7_render_mode = c.mode;
            hh_fill_screen(untouched);
            hh_present_frame();
            EXPECT_EQ(pixel(c.x, c.y), 0);
            EXPECT_EQ(pixel(c.x + c.w - 1, c.y + c.h - 1), 320 * 200 - 1);
            std::vector<int> column_uses(320), row_uses(200);
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 400; ++x) {
                    const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                    const uint16_t p = pixel(x, y);
                    if (!inside) {
                        ASSERT_EQ(p, untouched) << x << "," << y;
                        continue;
                    }
                    const int sx = (2 * (x - c.x) + 1) * 320 / (2 * c.w), sy = (2 * (y - c.y) + 1) * 200 / (2 * c.h);
                    ASSERT_EQ(p, sy * 320 + sx) << x << "," << y;
                    if (y == c.y) ++column_uses[p % 320];
                    if (x == c.x) ++row_uses[p / 320];
                }
            for (int n : column_uses) EXPECT_TRUE(n >= 1 && n <= 2);
            for (int n : row_uses) EXPECT_TRUE(n >= 1 && n <= 2);
        }
    hh_settings.to7_render_mode = 0;
}

TEST(Frame, RenderModeNamesAndSteps) {
    const struct { int mode; const char *name; int next; } cases[] = {
        {0, "normal", 1}, {1, "fit", 2}, {2, "full", 0}, {3, "normal", 0}, {-5, "normal", 0}, {INT_MIN, "normal", 0},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(hh_render_mode_name(c.mode), c.name) << c.mode;
        EXPECT_EQ(hh_next_render_mode(c.mode), c.next) << c.mode;
    }
}

TEST(Screen, ClearScreensMakesItBlack) {
    use_test_screen();
    hh_fill_screen(0xFFFF);
    hh_clear_screens();
    for (int y = 0; y < 240; y += 3)
        for (int x = 0; x < 400; x += 3) ASSERT_EQ(pixel(x, y), hh_rgb(0, 0, 0));
}

// Without its picture a screen is drawn on black, not over what the last
// screen left (the menu's picture behind the browser and the help).
TEST(Screen, MissingPicturesLeaveBlack) {
    use_test_screen();   // the test directory holds no picture
    hh_fill_screen(0x1111);
    hh_draw_help_background();
    EXPECT_EQ(hh_text_background, nullptr);
    EXPECT_EQ(pixel(200, 100), hh_rgb(0, 0, 0));
    hh_fill_screen(0x1111);
    hh_draw_menu_background();
    EXPECT_EQ(hh_text_background, nullptr);
    EXPECT_EQ(hh_default_thumbnail(), nullptr);
    EXPECT_EQ(pixel(200, 100), hh_rgb(0, 0, 0));
    hh_blit(0, 0, nullptr);
}

TEST(DataPictures, LoadAtTheSizesTheScreensDrawThem) {
    use_test_screen();
    const struct { const char *file; int w, h; } cases[] = {
        {"splash.png", 400, 240}, {"background.png", 400, 240}, {"help.png", 400, 240}, {"thumb.png", 160, 100},
        {"graphics/default/keys.png", 150, 150}, {"graphics/default/keys_t.png", 150, 150},
        {"graphics/default/keys_s.png", 192, 192}, {"graphics/default/keys_c.png", 150, 150},
        {"graphics/default/keys_c_t.png", 150, 150}, {"graphics/default/keys_s_c.png", 192, 192},
        {"graphics/default/nums.png", 150, 150}, {"graphics/default/nums_t.png", 150, 150},
        {"graphics/default/nums_s.png", 192, 192}, {"graphics/default/nums_c.png", 150, 150},
        {"graphics/default/nums_c_t.png", 150, 150}, {"graphics/default/nums_s_c.png", 192, 192},
    };
    for (const auto &c : cases) {
        const std::string path = std::string(SEPTANTE_DATA) + "/" + c.file;
        const surface_ptr picture(IMG_Load(path.c_str()));
        ASSERT_NE(picture, nullptr) << c.file;
        EXPECT_EQ(picture->w, c.w) << c.file;
        EXPECT_EQ(picture->h, c.h) << c.file;
        EXPECT_GE(picture->format->BytesPerPixel, 3) << c.file;   // truecolour, as hh_print reads them
    }
}

TEST(DataPictures, HelpLinesFitTheViewer) {
    std::ifstream help(std::string(SEPTANTE_DATA) + "/help.txt");
    ASSERT_TRUE(help);
    std::string line;
    int count = 0;
    while (std::getline(help, line)) {
        ++count;
        EXPECT_LE(line.size(), 53u) << "line " << count << ": " << line;
    }
    EXPECT_GT(count, 24);
}

// The value of the pixel at (x, y) of a surface of 2, 3 or 4 bytes a pixel.
uint32_t surface_pixel(const SDL_Surface *s, int x, int y) {
    const int bytes = s->format->BytesPerPixel;
    const uint8_t *p = static_cast<const uint8_t *>(s->pixels) + y * s->pitch + x * bytes;
    if (bytes == 3)
        return SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16 : p[2] | p[1] << 8 | p[0] << 16;
    uint32_t value = 0;
    if (bytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        value = v;
    } else {
        std::memcpy(&value, p, 4);
    }
    return value;
}

// A 5-6-5 screen holding each of the 65536 pixel values at least once,
// painted into windows of each depth and scale, one pixel wider and taller
// than needed. Each scale x scale block is the pixel SDL's own blit makes
// of its screen pixel (what a 16-bit video mode on a true-colour display
// showed), whose colour has the screen pixel's fields as its high bits (the
// low bits are SDL's: clear into the X server's usual format, filled in
// from the high ones into one with alpha); a 16-bit window takes the pixels
// as they are. The extra row and column are not touched. Window formats
// follow one another, so the conversion made for one must not serve the
// next.
TEST(Window, PaintScalesAndConvertsAsSdlsBlit) {
    use_test_screen();
    const surface_ptr screen(SDL_CreateRGBSurface(SDL_SWSURFACE, 400, 240, 16, 0xF800, 0x07E0, 0x001F, 0));
    ASSERT_NE(screen, nullptr);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 400; ++x)
            reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(screen->pixels) + y * screen->pitch)[x] =
                static_cast<uint16_t>(y * 400 + x);
    const struct { int bits; Uint32 red, green, blue, alpha; } formats[] = {
        {32, 0xFF0000, 0x00FF00, 0x0000FF, 0},          {32, 0x0000FF, 0x00FF00, 0xFF0000, 0},
        {32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000}, {24, 0xFF0000, 0x00FF00, 0x0000FF, 0},
        {24, 0x0000FF, 0x00FF00, 0xFF0000, 0},          {16, 0xF800, 0x07E0, 0x001F, 0},
    };
    constexpr uint32_t marker = 0x5A5A;
    for (const auto &f : formats)
        for (int scale = 1; scale <= 3; ++scale) {
            SCOPED_TRACE(testing::Message() << f.bits << " bits, red " << std::hex << f.red << " alpha " << f.alpha
                                            << std::dec << ", scale " << scale);
            const surface_ptr window(SDL_CreateRGBSurface(SDL_SWSURFACE, 400 * scale + 1, 240 * scale + 1, f.bits, f.red,
                                                          f.green, f.blue, f.alpha));
            const surface_ptr blitted(
                SDL_CreateRGBSurface(SDL_SWSURFACE, 400, 240, f.bits, f.red, f.green, f.blue, f.alpha));
            ASSERT_NE(window, nullptr);
            ASSERT_NE(blitted, nullptr);
            ASSERT_EQ(SDL_BlitSurface(screen.get(), nullptr, blitted.get(), nullptr), 0);
            SDL_FillRect(window.get(), nullptr, marker);
            hh_paint_window(screen.get(), window.get(), scale);
            int wrong = 0;
            for (int y = 0; y <= 240 * scale; ++y)
                for (int x = 0; x <= 400 * scale; ++x) {
                    const uint32_t shown = surface_pixel(window.get(), x, y);
                    if (x == 400 * scale || y == 240 * scale) {
                        if (shown != marker && wrong++ == 0) ADD_FAILURE() << "touched " << x << "," << y;
                        continue;
                    }
                    const uint32_t v = surface_pixel(screen.get(), x / scale, y / scale);
                    Uint8 r, g, b;
                    SDL_GetRGB(shown, window->format, &r, &g, &b);
                    const bool colour = f.bits == 16 ? shown == v
                                                     : r >> 3 == v >> 11 && g >> 2 == ((v >> 5) & 63) && b >> 3 == (v & 31);
                    if ((shown != surface_pixel(blitted.get(), x / scale, y / scale) || !colour) && wrong++ == 0)
                        ADD_FAILURE() << "pixel " << x << "," << y << " of " << std::hex << v << " shows " << shown;
                }
            EXPECT_EQ(wrong, 0);
        }
}

// The repaint of hh_flip: a first one paints every row; then only the
// bands of rows that changed are painted and reported, and the window ends
// as a whole paint of the new screen would leave it; an unchanged screen
// paints nothing.
TEST(Window, RepaintPaintsOnlyTheRowsThatChanged) {
    use_test_screen();
    const surface_ptr screen(SDL_CreateRGBSurface(SDL_SWSURFACE, 400, 240, 16, 0xF800, 0x07E0, 0x001F, 0));
    const surface_ptr window(SDL_CreateRGBSurface(SDL_SWSURFACE, 800, 480, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0));
    const surface_ptr whole(SDL_CreateRGBSurface(SDL_SWSURFACE, 800, 480, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0));
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(whole, nullptr);
    const auto pixel = [&](int x, int y) -> uint16_t & {
        return reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(screen->pixels) + y * screen->pitch)[x];
    };
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 400; ++x) pixel(x, y) = static_cast<uint16_t>(x * 7 + y * 3);
    std::vector<uint16_t> shown;
    SDL_Rect bands[121];
    ASSERT_EQ(hh_repaint_window(screen.get(), window.get(), 2, shown, bands), 1);
    EXPECT_EQ(bands[0].y, 0);
    EXPECT_EQ(bands[0].h, 480);
    EXPECT_EQ(hh_repaint_window(screen.get(), window.get(), 2, shown, bands), 0);

    for (int y : {0, 5, 6, 7, 239}) pixel(y % 400, y) ^= 0xFFFF;
    ASSERT_EQ(hh_repaint_window(screen.get(), window.get(), 2, shown, bands), 3);
    const int expected[][2] = {{0, 2}, {10, 6}, {478, 2}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bands[i].x, 0);
        EXPECT_EQ(bands[i].w, 800);
        EXPECT_EQ(bands[i].y, expected[i][0]) << i;
        EXPECT_EQ(bands[i].h, expected[i][1]) << i;
    }
    hh_paint_window(screen.get(), whole.get(), 2);
    for (int y = 0; y < 480; ++y)
        EXPECT_EQ(std::memcmp(static_cast<uint8_t *>(window->pixels) + y * window->pitch,
                              static_cast<uint8_t *>(whole->pixels) + y * whole->pitch, 800 * 4),
                  0)
            << "row " << y;
}

SDL_Surface *hooked_screen;

TEST(Screen, InitVideoSetsUpScreenAndHook) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    hh_set_video_ready_hook([](SDL_Surface *screen) { hooked_screen = screen; });
    ASSERT_EQ(hh_init_video(), 1);
    ASSERT_NE(hh_screen, nullptr);
    EXPECT_EQ(hooked_screen, hh_screen);
    EXPECT_EQ(hh_screen->w, 400);
    EXPECT_EQ(hh_screen->h, 240);
    EXPECT_EQ(hh_screen->format->BitsPerPixel, 16);
    EXPECT_EQ(hh_font_width, 6);
    EXPECT_EQ(hh_font_height, 10);
}

}  // namespace
