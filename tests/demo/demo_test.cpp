// The demo firmware on the machine, headless: its welcome screen drawn with
// its own font (read back from the ROM image), its tune on both sound
// outputs, its 50 Hz timer interrupt, and the names of held keys.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "to7.h"

namespace {

// Layout and colours of data/demo/to770.asm.
constexpr int ROM_BASE = 0xE800;
constexpr int FONT = 0xF200;
enum colour { BLACK = 0, GREEN = 2, YELLOW = 3, BLUE = 4, CYAN = 6, WHITE = 7, GREY = 8, ORANGE = 15 };

// column counts 8-pixel cells whatever the scale, while y is in pixels; fg and bg index
// to7_palette.
struct text_case {
    const char *text;
    int column, y, scale, fg, bg;
};

const text_case WELCOME[] = {
    {"Septante", 12, 8, 2, YELLOW, BLUE},
    {"Thomson TO7/70 emulator", 8, 40, 1, WHITE, BLACK},
    {"to770.rom", 3, 98, 1, CYAN, BLACK},
    {"cd90-640.rom", 3, 108, 1, CYAN, BLACK},
    {"and the BASIC cartridges in memo7/:", 1, 124, 1, WHITE, BLACK},
    {"Keys pressed:", 1, 156, 1, GREEN, BLACK},
    {"Septante demo ROM - free to share", 3, 188, 1, BLACK, GREY},
};

constexpr int KEY_COLUMN = 2, KEY_Y = 168;
constexpr int TICKS = 0x6100;   // counted by the timer interrupt handler

// Global because the sound sink is a plain function with no pointer to the fixture.
bool sound_seen[TO7_SOUND_LEVEL_MAX + 1];

// Each level is used directly as an index, so it must not exceed TO7_SOUND_LEVEL_MAX.
void record_levels(const uint16_t *levels, int count)
{
    for (int i = 0; i < count; i++)
        sound_seen[levels[i]] = true;
}

class demo_rom : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ifstream in(DEMO_ROM, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), {});
        // 6144 bytes is 0x1800, exactly 0xE800 to 0xFFFF, so an address minus ROM_BASE is an
        // offset into image.
        ASSERT_EQ(image.size(), 6144u) << DEMO_ROM;
        machine_test::write_file("to770.rom", image);
        ASSERT_EQ(to7_init(4), 1) << to7_error_text;
        to7_build_palette();
        // The flags outlive each fixture; without this, levels heard in one test would count in
        // the next.
        std::fill(std::begin(sound_seen), std::end(sound_seen), false);
        to7_sound_set_sink(record_levels);
        to7_cold_reset();
    }
    void TearDown() override
    {
        to7_sound_set_sink(nullptr);
        to7_release();
    }
    void run_frames(int count)
    {
        for (int i = 0; i < count; i++) {
            to7_run_frame();
            to7_sound_end_frame();
        }
    }
    // The text as the ROM's font draws it, each font pixel scale x scale.
    void expect_text(const text_case &t)
    {
        SCOPED_TRACE(t.text);
        int mismatches = 0;
        for (int i = 0; t.text[i]; i++) {
            // The font starts at the space, 8 bytes a glyph: 'A' (0x41) is at 0xA00 + 33 * 8 =
            // 2824 in the image.
            int glyph = FONT - ROM_BASE + (t.text[i] - 0x20) * 8;
            for (int y = 0; y < 8 * t.scale; y++) {
                for (int x = 0; x < 8 * t.scale; x++) {
                    // The top bit is the leftmost pixel. At scale 2, x = 0 and 1 both test 0x80,
                    // and x = 14 and 15 test 0x01.
                    bool set = image[glyph + y / t.scale] & (0x80 >> (x / t.scale));
                    int px = t.column * 8 + i * 8 * t.scale + x, py = t.y + y;
                    uint16_t want = to7_palette[set ? t.fg : t.bg];
                    // Counted rather than expected one by one, so a wrong text gives one failure
                    // with its number of bad pixels.
                    mismatches += to7_frame_buffer[py * TO7_SCREEN_WIDTH + px] != want;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
    // Covers full-width rows, so a result of rows * TO7_SCREEN_WIDTH means the band holds that
    // colour alone.
    int pixels_of(int y0, int rows, int colour) const
    {
        int n = 0;
        for (int i = y0 * TO7_SCREEN_WIDTH; i < (y0 + rows) * TO7_SCREEN_WIDTH; i++)
            n += to7_frame_buffer[i] == to7_palette[colour];
        return n;
    }

    machine_test::scoped_temp_dir dir;
    std::vector<uint8_t> image;
};

TEST_F(demo_rom, DrawsTheWelcomeScreenAndPlaysItsTune)
{
    run_frames(100);
    for (const text_case &t : WELCOME)
        expect_text(t);
    EXPECT_EQ(pixels_of(32, 4, ORANGE), 4 * TO7_SCREEN_WIDTH);
    EXPECT_EQ(pixels_of(0, 8, BLUE), 8 * TO7_SCREEN_WIDTH);
    EXPECT_TRUE(sound_seen[0x80]) << "buzzer";
    EXPECT_TRUE(sound_seen[0xC0]) << "6-bit converter";

    // One timer interrupt a frame; each expiry is served a few cycles late.
    const int before = to7_peek(TICKS);
    run_frames(50);
    // The mask keeps the difference right when the counter byte wraps: from 230 to 24 is -206,
    // which masks to 50.
    const int ticks = (to7_peek(TICKS) - before) & 0xFF;
    // 49 is accepted because the last expiry may still be waiting to be served when the frames
    // end.
    EXPECT_GE(ticks, 49);
    EXPECT_LE(ticks, 50);
}

TEST_F(demo_rom, ListsTheHeldKeys)
{
    run_frames(100);
    const int A = 40, SPACE = 66;
    to7_key_event(A, 1);
    run_frames(3);
    expect_text({"A", KEY_COLUMN, KEY_Y, 1, YELLOW, BLACK});
    to7_key_event(SPACE, 1);
    run_frames(3);
    // SPACE was pressed second but is listed first: the order is not that of pressing.
    expect_text({"SPACE A", KEY_COLUMN, KEY_Y, 1, YELLOW, BLACK});
    to7_key_event(A, 0);
    to7_key_event(SPACE, 0);
    run_frames(3);
    // The whole band must be black again, so no letter of the longer list may remain.
    EXPECT_EQ(pixels_of(KEY_Y, 8, BLACK), 8 * TO7_SCREEN_WIDTH);
}

}  // namespace
