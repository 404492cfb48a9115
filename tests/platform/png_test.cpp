/*
 * Checks the PNG writer and reader from outside: screenshots and thumbnails are decoded by a PIL
 * helper process, and the pictures of other colour types and sizes are made by it. decode returns
 * 8-bit RGB pixels, widened converts a 16-bit screen pixel to that form and narrowed goes the
 * other way, so both directions compare pixel for pixel. The conversions use the format of
 * hh_screen, so the fixture sets up the test screen before a test body runs. It also gives each
 * test a scratch folder, which is removed afterwards.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "notice.h"
#include "png_io.h"
#include "ticks.h"
#include "settings.h"
#include "support.h"
#include "to7.h"

namespace {

struct rgb {
    int r, g, b;
    bool operator==(const rgb &) const = default;
};

// Starts empty, so a helper run without usable output is seen as width 0 by the size checks.
struct decoded {
    int width = 0, height = 0;
    std::string mode;
    std::vector<rgb> pixels;
};

// args goes through the shell, so callers put paths in single quotes. Standard output is read to
// its end and pclose waits for the helper, so it is done with a file it makes before the caller
// opens it.
std::string run_helper(const std::string &args) {
    const std::string command = std::string(PIL_PYTHON) + " " + PIL_HELPER + " " + args;
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, n);
    return output;
}

// Decodes with PIL, independently of libpng's use here.
decoded decode(const std::string &path) {
    decoded d;
    const std::string out = run_helper("decode '" + path + "'");
    char mode[16] = {};
    if (std::sscanf(out.c_str(), "%d %d %15s", &d.width, &d.height, mode) != 3) return d;
    d.mode = mode;
    const std::string hex = out.substr(out.find('\n') + 1);
    for (size_t i = 0; i + 6 <= hex.size() && hex[i] != '\n'; i += 6)
        d.pixels.push_back({std::stoi(hex.substr(i, 2), nullptr, 16), std::stoi(hex.substr(i + 2, 2), nullptr, 16),
                            std::stoi(hex.substr(i + 4, 2), nullptr, 16)});
    return d;
}

// The 8-bit channels a 16-bit pixel is written as, from the screen's format.
rgb widened(uint16_t p) {
    const SDL_PixelFormat *f = hh_screen->format;
    // Moving the channel down and up again leaves its lost low bits zero: a full 5-bit channel
    // gives 31 << 3 = 248, a full 6-bit one 63 << 2 = 252.
    const auto channel = [p](uint32_t mask, int shift, int loss) { return static_cast<int>(((p & mask) >> shift) << loss); };
    return {channel(f->Rmask, f->Rshift, f->Rloss), channel(f->Gmask, f->Gshift, f->Gloss),
            channel(f->Bmask, f->Bshift, f->Bloss)};
}

// Drops the low bits the format can't hold, without rounding: for a 5-bit channel 200 >> 3 = 25.
uint16_t narrowed(int r, int g, int b) {
    const SDL_PixelFormat *f = hh_screen->format;
    return static_cast<uint16_t>((f->Rmask & ((r >> f->Rloss) << f->Rshift)) | (f->Gmask & ((g >> f->Gloss) << f->Gshift)) |
                                 (f->Bmask & ((b >> f->Bloss) << f->Bshift)));
}

surface_ptr thumbnail_surface(uint16_t fill) {
    const SDL_PixelFormat *f = hh_screen->format;
    surface_ptr s(SDL_CreateRGBSurface(SDL_SWSURFACE, 160, 100, 16, f->Rmask, f->Gmask, f->Bmask, 0));
    SDL_FillRect(s.get(), nullptr, fill);
    return s;
}

// pitch counts bytes and may include padding after a row, so it is added before the cast to 16-bit
// pixels.
uint16_t at(const surface_ptr &s, int x, int y) {
    return reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(s->pixels) + y * s->pitch)[x];
}

// stat follows links, so a dangling link counts as absent here.
bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class PngFiles : public testing::Test {
protected:
    void SetUp() override {
        use_test_screen();
        dir = make_scratch_dir();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(PngFiles, ScreenshotDecodesToTheScreenPixelForPixel) {
    ASSERT_EQ(mkdir((dir + "/scr").c_str(), 0755), 0);
    std::snprintf(hh_settings.hh_home_dir, sizeof hh_settings.hh_home_dir, "%s", dir.c_str());
    // The first row is white for the fixed check below; elsewhere the value changes with x and y
    // and wraps at 16 bits.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 400; ++x) *hh_pixel_at(x, y) = y == 0 ? 0xFFFF : static_cast<uint16_t>(x * 163 + y * 4099);
    hh_settings.hh_screenshot_number = 0;
    hh_save_screenshot();
    EXPECT_EQ(hh_settings.hh_screenshot_number, 1);
    const decoded d = decode(dir + "/scr/screenshot_0.png");
    ASSERT_EQ(d.width, 400);
    ASSERT_EQ(d.height, 240);
    EXPECT_EQ(d.mode, "RGB");
    ASSERT_EQ(d.pixels.size(), 400u * 240u);
    EXPECT_EQ(d.pixels[0], (rgb{248, 252, 248}));   // white of the 5-6-5 screen
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 400; ++x) ASSERT_EQ(d.pixels[y * 400 + x], widened(pixel(x, y))) << x << "," << y;
}

// A screenshot takes the next free number: files from earlier runs (a new
// run and a settings reset start at 0 again) are never replaced.
TEST_F(PngFiles, ScreenshotsTakeTheNextFreeNumber) {
    ASSERT_EQ(mkdir((dir + "/scr").c_str(), 0755), 0);
    std::snprintf(hh_settings.hh_home_dir, sizeof hh_settings.hh_home_dir, "%s", dir.c_str());
    const auto shot = [&](int n) { return dir + "/scr/screenshot_" + std::to_string(n) + ".png"; };
    for (int n : {0, 1, 3, 9}) std::ofstream(shot(n)) << "the user's " << n;
    ASSERT_EQ(symlink("elsewhere", shot(10).c_str()), 0);   // a dangling link is taken too
    // The rows share one folder, so their order matters. From 0, numbers 0 and 1 are taken, 2 is
    // written and 3 comes next; from 9, the file 9 and the link 10 are passed over and 11 is
    // written. By the time of the start at -4, 0 to 5 are taken, so 6 is expected.
    const struct {
        int start, written, next;
    } cases[] = {{0, 2, 3}, {3, 4, 5}, {8, 8, 9}, {9, 11, 12}, {0, 5, 6}, {-4, 6, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        hh_settings.hh_screenshot_number = c.start;
        EXPECT_EQ(hh_save_screenshot(), 1);
        EXPECT_TRUE(exists(shot(c.written)));
        EXPECT_EQ(hh_settings.hh_screenshot_number, c.next);
    }
    for (int n : {0, 1, 3, 9}) {
        std::ifstream in(shot(n));
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "the user's " + std::to_string(n));
    }
    hh_settings.hh_screenshot_number = 0;
    EXPECT_EQ(hh_next_screenshot_number(), 7);   // 0-6 and 8-11 taken
    EXPECT_EQ(hh_settings.hh_screenshot_number, 7);
}

// Without the folder the screenshot fails, and says so in red in the
// notice over the game, which goes on at once; the number stays for the
// next try.
TEST_F(PngFiles, AFailedScreenshotSaysSo) {
    // The function pointers need lambdas without captures, and these can reach now because it is
    // static. The time moves only when something sleeps, so a wait would show up in now.
    static uint32_t now = 0;
    static const hh_time_source instant{[] { return now; }, [](uint32_t ms) { now += ms; }};
    hh_set_time_source(&instant);
    hh_notice_reset();
    std::snprintf(hh_settings.hh_home_dir, sizeof hh_settings.hh_home_dir, "%s/missing", dir.c_str());
    hh_fill_screen(0);
    hh_settings.hh_screenshot_number = 3;
    EXPECT_EQ(hh_save_screenshot(), 0);
    EXPECT_EQ(hh_settings.hh_screenshot_number, 3);
    EXPECT_EQ(now, 0u) << "the game does not wait";
    EXPECT_STREQ(hh_notice_text(), "Can't save file !");
    hh_notice_draw();
    hh_set_time_source(nullptr);
    int red = 0;
    // The 17 characters are 6 pixels wide and end at hh_notice_end_x, so the text covers 102 by 10
    // pixels.
    for (int y = hh_notice_y; y < hh_notice_y + 10; ++y)
        for (int x = hh_notice_end_x - 6 * 17; x < hh_notice_end_x; ++x) red += pixel(x, y) == hh_rgb(255, 0, 0);
    EXPECT_GT(red, 50) << "\"Can't save file !\" drawn";
    hh_notice_reset();
    EXPECT_EQ(hh_write_png(hh_screen, (dir + "/missing/x.png").c_str()), 0);
}

TEST_F(PngFiles, ThumbnailIsEverySecondPixelAndReadsBackTheSame) {
    // The unsigned product wraps at 32 bits and its upper half is taken, which scatters the values
    // so that a pixel from a wrong position is likely to differ.
    for (int i = 0; i < 320 * 200; ++i) to7_frame_buffer[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    const surface_ptr thumb = thumbnail_surface(0);
    const std::string path = dir + "/sav_game_0.png";
    ASSERT_EQ(hh_save_thumbnail(thumb.get(), path.c_str()), 1);
    const decoded d = decode(path);
    ASSERT_EQ(d.width, 160);
    ASSERT_EQ(d.height, 100);
    ASSERT_EQ(d.pixels.size(), 160u * 100u);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x) {
            // Thumbnail pixel 1,1 comes from frame pixel 2,2, at index 2 * 320 + 2 = 642.
            ASSERT_EQ(at(thumb, x, y), to7_frame_buffer[2 * y * 320 + 2 * x]);
            ASSERT_EQ(d.pixels[y * 160 + x], widened(at(thumb, x, y))) << x << "," << y;
        }
    // Filled with another value first, so that pixels the reader leaves out don't pass as read.
    const surface_ptr back = thumbnail_surface(0x1234);
    ASSERT_EQ(hh_read_thumbnail(back.get(), path.c_str()), 1);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x) ASSERT_EQ(at(back, x, y), at(thumb, x, y)) << x << "," << y;
}

// The patterns of pil_helper.py.
rgb rgb_pattern(int x, int y) { return {(x * 7 + y * 3) & 255, (x * 2 + y * 5) & 255, (x + y * 11) & 255}; }
int grey_pattern(int x, int y) { return (x * 3 + y * 2) & 255; }

TEST_F(PngFiles, ThumbnailReaderTakesEveryColourType) {
    const struct { const char *kind; int w, h; rgb (*expected)(int, int); } cases[] = {
        {"grey", 160, 100, [](int x, int y) { int v = grey_pattern(x, y); return rgb{v, v, v}; }},
        {"grey16", 160, 100, [](int x, int y) { int v = grey_pattern(x, y); return rgb{v, v, v}; }},
        {"greyalpha", 160, 100, [](int x, int y) { int v = grey_pattern(x, y); return rgb{v, v, v}; }},
        {"palette", 160, 100, [](int x, int y) { int i = (x + y) & 255; return rgb{i, 255 - i, (i * 7) & 255}; }},
        {"rgb", 160, 100, rgb_pattern},
        {"rgba", 160, 100, rgb_pattern},
        {"rgb", 80, 50, rgb_pattern},   // smaller: the rest of the surface turns black
    };
    for (const auto &c : cases) {
        const std::string path = dir + "/" + c.kind + std::to_string(c.w) + ".png";
        run_helper(std::string("make ") + c.kind + " " + std::to_string(c.w) + " " + std::to_string(c.h) + " '" + path + "'");
        const surface_ptr s = thumbnail_surface(0x0F0F);
        ASSERT_EQ(hh_read_thumbnail(s.get(), path.c_str()), 1) << c.kind;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 160; ++x) {
                // Pixels beyond a smaller picture must be 0, not the 0x0F0F the surface held
                // before: for 80 x 50, x = 80 is already outside.
                const bool inside = x < c.w && y < c.h;
                const rgb e = inside ? c.expected(x, y) : rgb{};
                ASSERT_EQ(at(s, x, y), inside ? narrowed(e.r, e.g, e.b) : 0) << c.kind << " " << x << "," << y;
            }
    }
}

TEST_F(PngFiles, ThumbnailReaderRefusesBadFiles) {
    const std::string good = dir + "/good.png";
    run_helper("make rgb 160 100 '" + good + "'");
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 100u);
    const auto write = [&](const std::string &name, const std::string &content) {
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
        return dir + "/" + name;
    };
    // One pixel over 160 x 100 in width, then in height, then far over in both.
    run_helper("make rgb 161 100 '" + dir + "/wide.png'");
    run_helper("make grey 160 101 '" + dir + "/tall.png'");
    run_helper("make rgb 1000 800 '" + dir + "/huge.png'");
    // A well-formed header claiming 100000 x 100000 pixels.
    std::string huge_header = bytes;
    // Width and height are big-endian 32-bit numbers from offset 16 of a PNG; 0x000186A0 is
    // 100000.
    for (int i = 0; i < 8; ++i) huge_header[16 + i] = "\x00\x01\x86\xA0\x00\x01\x86\xA0"[i];
    // The header's checksum covers its type and 13 data bytes, 17 from offset 12, and is stored at
    // 29. With the old one the file could be refused for its checksum before its size is looked
    // at.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(huge_header.data() + 12), 17));
    for (int i = 0; i < 4; ++i) huge_header[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    // The first 33 bytes are the 8-byte signature and the 25-byte header chunk, so header_only.png
    // has no picture data. The folder and the named pipe exist without being regular files; a
    // reader that opened the pipe and waited for a writer would hang.
    const std::string cases[] = {
        write("text.png", "this is not a picture, only some text\n"),
        write("empty.png", ""),
        write("short.png", bytes.substr(0, 5)),
        write("truncated.png", bytes.substr(0, bytes.size() / 2)),
        write("header_only.png", bytes.substr(0, 33)),
        write("huge_header.png", huge_header),
        dir + "/wide.png",
        dir + "/tall.png",
        dir + "/huge.png",
        dir + "/missing.png",
        dir,
        mkfifo((dir + "/pipe.png").c_str(), 0600) == 0 ? dir + "/pipe.png" : std::string("mkfifo failed"),
    };
    for (const std::string &path : cases) {
        const surface_ptr s = thumbnail_surface(0x0F0F);
        EXPECT_EQ(hh_read_thumbnail(s.get(), path.c_str()), 0) << path;
        // A refusal must leave the surface as it was, also for truncated.png, where some rows may
        // be decoded before the data runs out.
        bool unchanged = true;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 160; ++x) unchanged = unchanged && at(s, x, y) == 0x0F0F;
        EXPECT_TRUE(unchanged) << path;
    }
}

}  // namespace
