// The virtual keyboard: characters picked by the held cell and face button,
// the gate that takes one character per press, the pictures drawn for the
// mode, shift and direction, the skins under "./graphics/", and the in-game
// keyboard mode opened by START.
#include <SDL_image.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "dispatch.h"
#include "main_menu.h"
#include "png_io.h"
#include "ui_support.h"
#include "vkbd.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t up = hh_btn_up, right = hh_btn_right, down = hh_btn_down, left = hh_btn_left;
constexpr uint32_t x = hh_btn_x, a = hh_btn_a, b = hh_btn_b, y = hh_btn_y;
constexpr uint32_t l = hh_btn_ltrigger, r = hh_btn_rtrigger;

// Letters (0) or numbers (1), with the gate open.
void set_mode(int mode) {
    hh_vkbd_input(0);
    if (hh_vkbd_mode() != mode) hh_vkbd_input(l);
    hh_vkbd_input(0);
}

bool key_active(int key) {
    const to7_key_t &k = to7_keys[key];
    return k.code >= 0 && (to7_key_rows[k.code & 7] & k.mask) == 0;
}

bool machine_idle() {
    for (int row : to7_key_rows)
        if (row != 0xFF) return false;
    return true;
}

class Vkbd : public ::testing::Test {
protected:
    void SetUp() override {
        ui_test::use_test_screen();
        hh_vkbd_forget_skins();
        hh_vkbd_reset();
        hh_vkbd_set_target(hh_screen);
        hh_dispatch_reset();
        hh_dispatch_end_first_run();
        hh_settings.hh_joystick_cursor = 0;
        hh_settings.to7_auto_fire = 0;
        clock.set(10000);
    }
    void TearDown() override {
        hh_vkbd_forget_skins();
        hh_vkbd_reset();
    }

    // The "./graphics/" of the scratch home holding skins of these names,
    // each a copy of the project's skin.
    void make_skins(std::initializer_list<const char *> names) {
        const fs::path graphics = home.path() / "graphics";
        fs::remove_all(graphics);
        fs::create_directory(graphics);
        for (const char *name : names) fs::copy(fs::path(SEPTANTE_DATA) / "graphics" / "default", graphics / name);
    }

    void frame() {
        clock.set(clock.now() + 19);
        hh_dispatch_frame();
    }

    ui_test::fake_clock clock;
    ui_test::scratch_home home;
};

TEST_F(Vkbd, HeldCellAndFaceButtonPickTheCharacter) {
    struct input_case {
        int mode;
        uint32_t word;
        signed char typed;
    };
    const input_case cases[] = {
        {0, a, 'N'},                  // no direction: the centre cell
        {0, up | left | x, ','},
        {0, left | right | a, 'N'},   // opposite directions give the middle
        {0, up | down | y, 'M'},
        {0, b, ' '},
        {0, x, 0x04},
        {0, x | a, 0x04},             // X before Y before B before A
        {0, a | b, ' '},
        {0, y | b | a, 'M'},
        {0, down | right | a, 'Z'},
        {0, r | x, 0x04},             // layout 1, DELETE
        {0, r | up | left | x, '^'},
        {0, r | right | x, '"'},
        {1, down | right | a, '9'},
        {1, y, 0},                    // a dash types nothing
        {1, up | right | x, 0x03},
        {1, up | left | y, 0x0A},
        {1, r | b, ' '},              // layout 3
        {1, r | down | left | a, '#'},
        {0, hh_btn_select, 1},
        {0, hh_btn_start, 2},
        {0, hh_btn_select | hh_btn_start, 1},
        {0, hh_btn_select | a, 'N'},
        {0, 0, 0},
        {0, up | r, 0},
    };
    for (const input_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " word " << c.word);
        set_mode(c.mode);
        EXPECT_EQ(hh_vkbd_input(c.word), c.typed);
    }
}

TEST_F(Vkbd, AHeldButtonTypesOnce) {
    struct step {
        uint32_t word;
        signed char typed;
    };
    const step steps[] = {
        {x, 0x04}, {x, 0}, {up | x, 0}, {x, 0},   // moving over the cells keeps the gate closed
        {up, 0},   {up | x, '.'},                   // a call without the button opens it
        {0, 0},    {r, 0},  {r | a, 'N'},           // the right shoulder is no button of the gate
        {hh_btn_select, 0}, {hh_btn_select, 0}, {0, 0}, {hh_btn_select, 1},
    };
    int i = 0;
    for (const step &s : steps) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(hh_vkbd_input(s.word), s.typed);
    }
}

TEST_F(Vkbd, LeftShoulderTogglesTheModeOncePerPress) {
    struct step {
        uint32_t word;
        int mode;
    };
    const step steps[] = {{l, 1}, {l, 1}, {0, 1}, {l, 0}, {0, 0}, {l | a, 0}, {0, 0}, {l | up, 1}};
    int i = 0;
    for (const step &s : steps) {
        SCOPED_TRACE(i++);
        hh_vkbd_input(s.word);
        EXPECT_EQ(hh_vkbd_mode(), s.mode);
    }
}

TEST_F(Vkbd, PlacementIsRelativeToTheTargetsBottomRightCorner) {
    struct place_case {
        int dx, dy, ox, oy;
    };
    for (const place_case &c : {place_case{0, 0, 250, 90}, place_case{-10, -65, 240, 25},
                                place_case{-10, -50, 240, 40}, place_case{0, -90, 250, 0}}) {
        hh_vkbd_place(c.dx, c.dy);
        EXPECT_EQ(hh_vkbd_origin_x(), c.ox);
        EXPECT_EQ(hh_vkbd_origin_y(), c.oy);
    }
}

using surface_ptr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

surface_ptr load_picture(const char *file) {
    const std::string path = std::string(SEPTANTE_DATA) + "/graphics/default/" + file;
    surface_ptr s(IMG_Load(path.c_str()), SDL_FreeSurface);
    EXPECT_NE(s, nullptr) << path;
    return s;
}

// The 150x150 box at (240, 25) as the keyboard should draw it over grey:
// the whole picture, then the selected cell's tile of the sheet.
surface_ptr expected_box(const char *whole, const char *sheet, int column, int row) {
    const SDL_PixelFormat *f = hh_screen->format;
    surface_ptr box(SDL_CreateRGBSurface(SDL_SWSURFACE, 400, 240, 16, f->Rmask, f->Gmask, f->Bmask, 0),
                    SDL_FreeSurface);
    SDL_FillRect(box.get(), nullptr, hh_rgb(128, 128, 128));
    SDL_Rect at{240, 25, 0, 0};
    SDL_UpperBlit(load_picture(whole).get(), nullptr, box.get(), &at);
    SDL_Rect tile{static_cast<Sint16>(64 * column), static_cast<Sint16>(64 * row), 64, 64};
    SDL_Rect tile_at{static_cast<Sint16>(240 + 43 * column), static_cast<Sint16>(25 + 43 * row), 0, 0};
    SDL_UpperBlit(load_picture(sheet).get(), &tile, box.get(), &tile_at);
    return box;
}

int differing_pixels(SDL_Surface *s) {
    int count = 0;
    for (int py = 0; py < 240; ++py)
        for (int px = 0; px < 400; ++px)
            if (reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(s->pixels) + py * s->pitch)[px] !=
                ui_test::pixel(px, py))
                ++count;
    return count;
}

TEST_F(Vkbd, DrawingShowsThePicturesOfModeShiftAndDirection) {
    ASSERT_EQ(hh_vkbd_load_skin(), 1);
    hh_vkbd_place(-10, -65);
    struct draw_case {
        int mode;
        uint32_t word;
        const char *whole, *sheet;
        int column, row;
    };
    const draw_case cases[] = {
        {0, 0, "keys.png", "keys_s.png", 1, 1},
        {0, up | left, "keys_t.png", "keys_s.png", 0, 0},
        {0, r, "keys_c.png", "keys_s_c.png", 1, 1},
        {0, r | down, "keys_c_t.png", "keys_s_c.png", 1, 2},
        {1, 0, "nums.png", "nums_s.png", 1, 1},
        {1, right, "nums_t.png", "nums_s.png", 2, 1},
        {1, r, "nums_c.png", "nums_s_c.png", 1, 1},
        {1, r | up | right, "nums_c_t.png", "nums_s_c.png", 2, 0},
    };
    for (const draw_case &c : cases) {
        SCOPED_TRACE(c.whole);
        set_mode(c.mode);
        hh_vkbd_input(c.word);
        hh_fill_screen(hh_rgb(128, 128, 128));
        hh_vkbd_draw();
        EXPECT_EQ(differing_pixels(expected_box(c.whole, c.sheet, c.column, c.row).get()), 0);
    }
    // The pictures differ, so the comparison tells them apart.
    set_mode(0);
    hh_vkbd_input(0);
    hh_fill_screen(hh_rgb(128, 128, 128));
    hh_vkbd_draw();
    EXPECT_GT(differing_pixels(expected_box("nums.png", "nums_s.png", 1, 1).get()), 1000);
    EXPECT_GT(differing_pixels(expected_box("keys.png", "keys_s.png", 0, 0).get()), 100);
}

TEST_F(Vkbd, DrawingWithoutAPictureOrTargetDrawsNothing) {
    hh_fill_screen(hh_rgb(128, 128, 128));
    hh_vkbd_draw();   // no skin loaded yet
    EXPECT_EQ(ui_test::pixel(300, 100), hh_rgb(128, 128, 128));
    hh_vkbd_set_target(nullptr);
    hh_vkbd_load_skin();
    hh_vkbd_draw();
    EXPECT_EQ(ui_test::pixel(300, 100), hh_rgb(128, 128, 128));
}

TEST_F(Vkbd, StartingSkinIsDefaultElseTheFirstInOrder) {
    struct skin_case {
        std::initializer_list<const char *> dirs;
        const char *chosen;
        int last;
    };
    const skin_case cases[] = {
        {{"b", "default"}, "default/", 1},
        {{"zz", "DEFAULT", "aa"}, "DEFAULT/", 2},   // compared ignoring case
        {{"b", "a"}, "a/", 1},                      // the file browser's order
        {{"one"}, "one/", 0},
    };
    for (const skin_case &c : cases) {
        SCOPED_TRACE(c.chosen);
        hh_vkbd_forget_skins();
        make_skins(c.dirs);
        EXPECT_EQ(hh_vkbd_load_skin(), 1);
        EXPECT_STREQ(hh_vkbd_skin_name(hh_vkbd_skin_index()), c.chosen);
        EXPECT_EQ(hh_vkbd_skin_last(), c.last);
    }
    EXPECT_STREQ(hh_vkbd_skin_name(-1), "");
    EXPECT_STREQ(hh_vkbd_skin_name(hh_vkbd_skin_last() + 1), "");
}

TEST_F(Vkbd, SkinListHoldsDirectoriesOnlyAtMost128) {
    make_skins({"default"});
    const fs::path graphics = home.path() / "graphics";
    ui_test::write_text(graphics / "notes.txt", "not a skin");
    for (int i = 0; i < 130; ++i) fs::create_directory_symlink("default", graphics / ("link" + std::to_string(i)));
    ASSERT_EQ(hh_vkbd_load_skin(), 1);
    EXPECT_EQ(hh_vkbd_skin_last(), hh_vkbd_max_skins - 1);
    for (int i = 0; i <= hh_vkbd_skin_last(); ++i) {
        const std::string name = hh_vkbd_skin_name(i);
        EXPECT_EQ(name.back(), '/');
        EXPECT_NE(name, "notes.txt/");
        EXPECT_NE(name, "./");
        EXPECT_NE(name, "../");
    }
}

// Only folders holding the 12 pictures are offered; a listed skin whose
// pictures fail to decode is refused when chosen, the loaded one kept, and
// it leaves the list, so the next step reaches the skins beyond it.
TEST_F(Vkbd, SkinsWithoutTheirPicturesAreNotOfferedOrLoaded) {
    make_skins({"default", "good"});
    const fs::path graphics = home.path() / "graphics";
    const fs::path pictures = fs::path(SEPTANTE_DATA) / "graphics" / "default";
    fs::create_directory(graphics / "__MACOSX");
    fs::create_directory(graphics / "e_broken");
    fs::create_directory(graphics / "partial");
    for (const auto &entry : fs::directory_iterator(pictures)) {
        const std::string name = entry.path().filename().string();
        ui_test::write_text(graphics / "__MACOSX" / ("._" + name), "resource fork");
        ui_test::write_text(graphics / "e_broken" / name, "not a picture");
        if (name != "nums_s_c.png") fs::copy(entry.path(), graphics / "partial" / name);
    }
    ASSERT_EQ(hh_vkbd_load_skin(), 1);
    ASSERT_EQ(hh_vkbd_skin_last(), 2);
    EXPECT_STREQ(hh_vkbd_skin_name(0), "default/");
    EXPECT_STREQ(hh_vkbd_skin_name(1), "e_broken/");
    EXPECT_STREQ(hh_vkbd_skin_name(2), "good/");
    EXPECT_EQ(hh_vkbd_skin_index(), 0);
    hh_vkbd_set_skin_index(1);
    EXPECT_EQ(hh_vkbd_reload_skin(), 0);
    EXPECT_EQ(hh_vkbd_skin_index(), 0);
    hh_fill_screen(0);
    hh_vkbd_draw();
    EXPECT_NE(*hh_pixel_at(hh_vkbd_origin_x() + 75, hh_vkbd_origin_y() + 75), 0) << "the loaded skin still draws";
    ASSERT_EQ(hh_vkbd_skin_last(), 1);
    EXPECT_STREQ(hh_vkbd_skin_name(1), "good/");
    hh_vkbd_set_skin_index(1);
    EXPECT_EQ(hh_vkbd_reload_skin(), 1);
    EXPECT_EQ(hh_vkbd_skin_index(), 1);
}

TEST_F(Vkbd, SkinChangesReloadAndStrayIndicesFallBackToTheStartingSkin) {
    make_skins({"a", "default"});
    hh_vkbd_load_skin();
    const int chosen = hh_vkbd_skin_index();
    hh_vkbd_set_skin_index(1 - chosen);
    EXPECT_EQ(hh_vkbd_reload_skin(), 1);
    EXPECT_EQ(hh_vkbd_skin_index(), 1 - chosen);
    for (int stray : {-5, 2, 1000}) {
        hh_vkbd_set_skin_index(stray);
        EXPECT_EQ(hh_vkbd_reload_skin(), 1);
        EXPECT_STREQ(hh_vkbd_skin_name(hh_vkbd_skin_index()), "default/");
    }
    // The list is read once: a skin added later is not seen by a reload.
    fs::copy(fs::path(SEPTANTE_DATA) / "graphics" / "default", home.path() / "graphics" / "late");
    hh_vkbd_reload_skin();
    EXPECT_EQ(hh_vkbd_skin_last(), 1);
}

// The fatal messages go to standard output and to standard error: the death
// test sees only what the statement writes to the one stream kept.
void load_with_stream_checked(int kept) {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (kept == STDOUT_FILENO) dup2(STDERR_FILENO, STDOUT_FILENO);
    dup2(null, kept == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO);
    hh_vkbd_load_skin();
}

// Each fatal case, seen on either stream.
void expect_fatal(const char *message) {
    for (int kept : {STDOUT_FILENO, STDERR_FILENO})
        EXPECT_EXIT(load_with_stream_checked(kept), testing::ExitedWithCode(1), message) << "stream " << kept;
}

TEST_F(Vkbd, MissingSkinsEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr const char *none = "^no keyboard skin in \\./graphics/ directory !\n$";
    make_skins({});
    ui_test::write_text(home.path() / "graphics" / "default", "a file, not a skin");
    expect_fatal(none);
    fs::remove_all(home.path() / "graphics");
    expect_fatal(none);
    // A folder without all of its pictures is no skin.
    make_skins({"default"});
    fs::remove(home.path() / "graphics" / "default" / "nums_t.png");
    expect_fatal(none);
}

TEST_F(Vkbd, ADamagedPictureEndsTheProgramAtStartUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    make_skins({"default"});
    ui_test::write_text(home.path() / "graphics" / "default" / "keys_s.png", "\x89PNG\r\n\x1a\n but not really");
    // (SDL_image's libpng may say why on standard error first.)
    expect_fatal("can't load image \\./graphics/default//keys_s\\.png\n$");
}

// A picture larger than the 400x240 screen: a PNG (refused from its header,
// before it is decoded) and another format under a ".png" name (refused
// once loaded).
void write_large_picture(const fs::path &path, bool png, int w, int h) {
    SDL_Surface *big = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
    ASSERT_NE(big, nullptr);
    SDL_FillRect(big, nullptr, 0x1234);
    if (png)
        EXPECT_EQ(hh_write_png(big, path.c_str()), 1);
    else
        EXPECT_EQ(SDL_SaveBMP(big, path.c_str()), 0);
    SDL_FreeSurface(big);
}

TEST_F(Vkbd, PicturesLargerThanTheScreenAreRefused) {
    const struct { bool png; int w, h; } cases[] = {{true, 512, 20}, {true, 100, 241}, {false, 401, 10}};
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        make_skins({"big", "default"});
        hh_vkbd_forget_skins();
        hh_vkbd_load_skin();
        const int loaded = hh_vkbd_skin_index();
        ASSERT_STREQ(hh_vkbd_skin_name(loaded), "default/");
        write_large_picture(home.path() / "graphics" / "big" / "nums_c.png", c.png, c.w, c.h);
        hh_vkbd_set_skin_index(1 - loaded);
        EXPECT_EQ(hh_vkbd_reload_skin(), 0);
        EXPECT_EQ(hh_vkbd_skin_index(), 0);
        EXPECT_STREQ(hh_vkbd_skin_name(0), "default/");
        EXPECT_EQ(hh_vkbd_skin_last(), 0) << "out of the list";
    }
}

TEST_F(Vkbd, APictureLargerThanTheScreenEndsTheProgramAtStartUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    make_skins({"default"});
    write_large_picture(home.path() / "graphics" / "default" / "keys_t.png", true, 512, 241);
    expect_fatal("can't load image \\./graphics/default//keys_t\\.png\n$");
}

// In game: START opens the keyboard, a character is held about 300 ms.
class VkbdInGame : public Vkbd {
protected:
    // Runs frames until the script is done and the keyboard closed, noting
    // the times (relative to the script's start) at which key went down and up.
    void run(int key, std::vector<uint32_t> &times, int max_frames = 400) {
        bool held = false;
        for (int i = 0; i < max_frames && !(clock.keys().done() && !hh_vkbd_active()); ++i) {
            frame();
            if (key >= 0 && key_active(key) != held) {
                held = !held;
                times.push_back(clock.now() - start_);
            }
        }
    }
    void start_script() {
        clock.start_script();
        start_ = clock.now();
    }
    uint32_t start_ = 0;
};

TEST_F(VkbdInGame, StartOpensTheKeyboardATypedKeyIsHeld300msAndStartLeaves) {
    constexpr int key_n = 53, key_return = 67;
    to7_key_event(40, 1);   // held before: released on entry
    hh_layer_left = 1;
    // The keyboard looks at the buttons every 150 ms: the closing START is held longer.
    clock.keys().tap(hh_btn_start, 40, 360).press(a).wait(800).release(a).wait(300).tap(hh_btn_start, 200);
    start_script();
    frame();
    frame();
    EXPECT_TRUE(hh_vkbd_active()) << "the START that opened the keyboard must not close it";
    EXPECT_TRUE(machine_idle());
    EXPECT_EQ(hh_layer_left, 0);
    std::vector<uint32_t> times;
    bool return_seen = false;
    uint32_t closed_at = 0;
    for (int i = 0; i < 200 && !closed_at; ++i) {
        frame();
        return_seen |= key_active(key_return);
        if (key_active(key_n) != (times.size() % 2 == 1)) times.push_back(clock.now() - start_);
        if (!hh_vkbd_active()) closed_at = clock.now() - start_;
    }
    ASSERT_EQ(times.size(), 2u) << "one character for one press, however long";
    EXPECT_GE(times[0], 400u);
    EXPECT_LE(times[0], 400u + 150 + 40);
    EXPECT_GE(times[1] - times[0], 300u);
    EXPECT_LE(times[1] - times[0], 340u);
    EXPECT_FALSE(return_seen) << "A went to the keyboard, not to its mapping";
    EXPECT_GE(closed_at, 1700u) << "closes once START is let go";
    EXPECT_LE(closed_at, 1760u);
    EXPECT_TRUE(clock.keys().done());
    EXPECT_TRUE(machine_idle());
}

TEST_F(VkbdInGame, TypedCharactersPressTheirKeys) {
    struct game_case {
        int mode;
        uint32_t word;
        int key;   // -1: nothing pressed
    };
    const game_case cases[] = {
        {0, a, 53},                  // "N"
        {0, r | x, 69},              // 0x04, DELETE
        {1, down | right | a, 8},    // "9"
        {1, up | left | y, 36},      // 0x0A, CNT
        {1, r | b, 66},              // space
        {1, up | right | x, -1},     // 0x03 has no key
        {1, r | up | right | y, -1}, // "[" has no key
        {1, y, -1},                  // a dash
    };
    for (const game_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " word " << c.word);
        set_mode(c.mode);
        clock.keys().clear();
        clock.keys().tap(hh_btn_start, 40, 200);
        if (c.word & r) clock.keys().press(r).wait(40);   // the shoulder first, as a player would
        clock.keys().press(c.word & ~r).wait(250);
        // START after the key's 300 ms and one look at no button.
        clock.keys().release(c.word).wait(600).tap(hh_btn_start, 200);
        start_script();
        std::vector<uint32_t> times;
        bool others = false;
        for (int i = 0; i < 200 && !(clock.keys().done() && !hh_vkbd_active()); ++i) {
            frame();
            if (c.key >= 0 && key_active(c.key) != (times.size() % 2 == 1)) times.push_back(clock.now());
            std::array<int, 8> rows;
            std::copy(std::begin(to7_key_rows), std::end(to7_key_rows), rows.begin());
            if (c.key >= 0) {
                const to7_key_t &k = to7_keys[c.key];
                rows[k.code & 7] |= k.mask;
            }
            for (int row : rows) others |= row != 0xFF;
        }
        EXPECT_FALSE(hh_vkbd_active());
        frame();   // normal play sees START let go
        EXPECT_EQ(times.size(), c.key >= 0 ? 2u : 0u);
        EXPECT_FALSE(others) << "another key was pressed";
        EXPECT_TRUE(machine_idle());
    }
}

TEST_F(VkbdInGame, SelectLeavesThroughTheMainMenu) {
    hh_main_menu_reset();
    clock.keys().tap(hh_btn_start, 40, 300).tap(a, 400, 100).tap(hh_btn_select, 200, 400).tap(y);
    start_script();
    const uint32_t slept = clock.slept();
    std::vector<uint32_t> times;
    run(-1, times);
    EXPECT_GT(clock.slept(), slept) << "the main menu ran";
    EXPECT_FALSE(hh_vkbd_active());
    EXPECT_TRUE(clock.keys().done());
    EXPECT_TRUE(machine_idle());
    // Back in normal play: A is RETURN again.
    ui_test::push_key(a, true);
    frame();
    EXPECT_TRUE(key_active(67));
}

}  // namespace
