// The game name and the five save slots: names derived from file paths, the
// slot table rescanned from the files, saving, loading and deleting slots.
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <map>
#include <string>

#include "browser.h"
#include "png_io.h"
#include "slots.h"
#include "ui_support.h"

namespace {

namespace fs = std::filesystem;

class Slots : public ::testing::Test {
protected:
    void SetUp() override {
        ui_test::use_test_screen();
        ui_test::start_demo_machine();
        hh_slot_index = 0;
        hh_set_game_name("skyrace");
    }
    void TearDown() override { to7_release(); }

    fs::path slot_file(const std::string &game, int k, const char *extension) const {
        return home.path() / "save" / ("sav_" + game + "_" + std::to_string(k) + "." + extension);
    }
    static const hh_slot_t &slot(int k) { return hh_slots[k]; }
    // A picture the thumbnail can be told apart by: every pixel differs from its neighbours.
    static void paint_frame(uint16_t seed) {
        for (int i = 0; i < 320 * 200; ++i) to7_frame_buffer[i] = static_cast<uint16_t>(seed + i * 37);
    }
    static uint16_t thumb_pixel(const hh_slot_t &s, int x, int y) {
        return static_cast<const uint16_t *>(s.thumbnail->pixels)[y * s.thumbnail->pitch / 2 + x];
    }
    static void clear_thumbnail(const hh_slot_t &s) { SDL_FillRect(s.thumbnail, nullptr, 0); }
    // Every file under the home folder with its size.
    std::map<std::string, uintmax_t> tree() const {
        std::map<std::string, uintmax_t> files;
        for (const auto &e : fs::recursive_directory_iterator(home.path()))
            files[e.path().string()] = e.is_regular_file() ? e.file_size() : 0;
        return files;
    }

    ui_test::scratch_home home;
};

TEST_F(Slots, ThumbnailsAreMadeInTheScreensFormatOnce) {
    SDL_Surface *made[hh_slot_count];
    for (int k = 0; k < hh_slot_count; ++k) {
        made[k] = slot(k).thumbnail;
        ASSERT_NE(made[k], nullptr);
        EXPECT_EQ(made[k]->w, 160);
        EXPECT_EQ(made[k]->h, 100);
        EXPECT_EQ(made[k]->format->BitsPerPixel, hh_screen->format->BitsPerPixel);
        EXPECT_EQ(made[k]->format->Rmask, hh_screen->format->Rmask);
        EXPECT_EQ(made[k]->format->Amask, 0u);
    }
    hh_make_slot_thumbnails(hh_screen->format);   // a second screen set-up keeps them
    for (int k = 0; k < hh_slot_count; ++k) EXPECT_EQ(slot(k).thumbnail, made[k]);
}

TEST_F(Slots, GameNameComesFromTheFileNameAndSlotFilesNameTheirGame) {
    struct name_case {
        const char *path;
        const char *game;
    } cases[] = {
        {"./k7/Sky Race 2", "Sky Race 2"},
        {"./save/sav_skyrace_2", "skyrace"},
        {"./save/SAV_my_game_0", "my_game"},
        {"sav_game_1x", "game"},
        {"sav_game_7", "sav_game_7"},
        {"sav_game_5", "game"},
        {"sav_a_b_4", "a_b"},
        {"sav_3", "sav_3"},
        {"sav__3", "default"},
        {"a/b/c", "c"},
        {"noslash", "noslash"},
        {"", "default"},
        {"./disk/", "default"},
        {nullptr, "default"},
    };
    for (const name_case &c : cases) {
        hh_set_game_name(c.path);
        EXPECT_STREQ(hh_settings.hh_game_name, c.game) << (c.path ? c.path : "(null)");
    }
    hh_set_game_name("./save/sav_Sky Race_1");
    hh_set_game_name(hh_settings.hh_game_name);   // the name itself: kept, slots rescanned
    EXPECT_STREQ(hh_settings.hh_game_name, "Sky Race");
    hh_reset_game_name();
    EXPECT_STREQ(hh_settings.hh_game_name, "default");
}

TEST_F(Slots, RescanMarksSlotsWithASnapshotAndReadsTheirThumbnails) {
    paint_frame(5);
    // Slot 0: snapshot and thumbnail; 1: snapshot only; 2: thumbnail only;
    // 3: snapshot and a damaged thumbnail; 4: a named pipe for both.
    ui_test::write_text(slot_file("skyrace", 0, "stz"), "x");
    ASSERT_EQ(hh_save_thumbnail(hh_slots[0].thumbnail, slot_file("skyrace", 0, "png").c_str()), 1);
    ui_test::write_text(slot_file("skyrace", 1, "stz"), "x");
    fs::copy_file(slot_file("skyrace", 0, "png"), slot_file("skyrace", 2, "png"));
    ui_test::write_text(slot_file("skyrace", 3, "stz"), "x");
    ui_test::write_text(slot_file("skyrace", 3, "png"), "\x89PNG\r\n\x1a\nbroken");
    ASSERT_EQ(mkfifo(slot_file("skyrace", 4, "stz").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(slot_file("skyrace", 4, "png").c_str(), 0600), 0);

    for (const hh_slot_t &s : hh_slots) clear_thumbnail(s);
    hh_set_game_name("./k7/skyrace");
    const int used[5] = {1, 1, 0, 1, 0}, thumb[5] = {1, 0, 0, 0, 0};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(slot(k).used, used[k]) << "slot " << k;
        EXPECT_EQ(slot(k).has_thumbnail, thumb[k]) << "slot " << k;
    }
    EXPECT_EQ(thumb_pixel(slot(0), 7, 9), to7_frame_buffer[2 * 9 * 320 + 2 * 7]);

    // Another game's slots are its own.
    hh_set_game_name("other");
    for (int k = 0; k < 5; ++k) EXPECT_EQ(slot(k).used, 0);
}

TEST_F(Slots, SavingWritesSnapshotAndThumbnailThatLoadBack) {
    paint_frame(11);
    to7_poke(0x6100, 0x77);
    ASSERT_EQ(hh_slot_save(3), 0);
    EXPECT_TRUE(fs::is_regular_file(slot_file("skyrace", 3, "stz")));
    EXPECT_TRUE(fs::is_regular_file(slot_file("skyrace", 3, "png")));
    EXPECT_EQ(slot(3).used, 1);
    EXPECT_EQ(slot(3).has_thumbnail, 1);
    EXPECT_EQ(slot(2).used, 0);

    // The thumbnail file holds every second pixel of every second row.
    clear_thumbnail(slot(3));
    hh_set_game_name("skyrace");
    ASSERT_EQ(slot(3).has_thumbnail, 1);
    for (const auto &[x, y] : {std::pair{0, 0}, {159, 99}, {80, 33}})
        EXPECT_EQ(thumb_pixel(slot(3), x, y), to7_frame_buffer[2 * y * 320 + 2 * x]) << x << "," << y;

    // Loading restores the machine without touching the name or the table.
    to7_poke(0x6100, 0x11);
    EXPECT_EQ(hh_slot_load(3), 0);
    EXPECT_EQ(to7_peek(0x6100), 0x77);
    EXPECT_STREQ(hh_settings.hh_game_name, "skyrace");
    EXPECT_EQ(slot(3).used, 1);

    // A snapshot that became unreadable fails to load.
    ui_test::write_text(slot_file("skyrace", 3, "stz"), "damaged");
    EXPECT_EQ(hh_slot_load(3), 1);
    EXPECT_EQ(hh_slot_load(4), 1);   // no file
}

TEST_F(Slots, AThumbnailNeverShowsAnEarlierPicture) {
    // Another game's full picture in slot 0's surface, then a smaller one of
    // this game's slot 0: black around it.
    hh_set_game_name("other");
    paint_frame(3);
    ASSERT_EQ(hh_slot_save(0), 0);
    ASSERT_EQ(slot(0).has_thumbnail, 1);
    const uint16_t white = hh_rgb(255, 255, 255);
    SDL_Surface *small = SDL_CreateRGBSurface(SDL_SWSURFACE, 40, 30, 16, hh_screen->format->Rmask,
                                              hh_screen->format->Gmask, hh_screen->format->Bmask, 0);
    ASSERT_NE(small, nullptr);
    SDL_FillRect(small, nullptr, white);
    const int written = hh_write_png(small, slot_file("skyrace", 0, "png").c_str());
    SDL_FreeSurface(small);
    ASSERT_EQ(written, 1);
    ui_test::write_text(slot_file("skyrace", 0, "stz"), "x");
    hh_set_game_name("skyrace");
    ASSERT_EQ(slot(0).has_thumbnail, 1);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x)
            ASSERT_EQ(thumb_pixel(slot(0), x, y), x < 40 && y < 30 ? white : 0) << x << "," << y;

    // A save whose picture cannot be written: the picture of the state it
    // replaced goes, and the slot reads back as used without one.
    paint_frame(21);
    ASSERT_EQ(hh_slot_save(2), 0);
    ASSERT_TRUE(fs::is_regular_file(slot_file("skyrace", 2, "png")));
    fs::path blocked = slot_file("skyrace", 2, "png");
    blocked += ".tmp";
    fs::create_directory(blocked);   // the writer's temporary file cannot be made
    paint_frame(22);
    EXPECT_EQ(hh_slot_save(2), 0);
    EXPECT_EQ(slot(2).used, 1);
    EXPECT_EQ(slot(2).has_thumbnail, 0);
    EXPECT_FALSE(fs::exists(slot_file("skyrace", 2, "png")));
    hh_set_game_name("skyrace");
    EXPECT_EQ(slot(2).used, 1);
    EXPECT_EQ(slot(2).has_thumbnail, 0);
}

TEST_F(Slots, DeletingRemovesBothFilesAndToleratesAMissingThumbnail) {
    ASSERT_EQ(hh_slot_save(1), 0);
    ASSERT_EQ(hh_slot_save(2), 0);
    fs::remove(slot_file("skyrace", 1, "png"));
    EXPECT_EQ(hh_slot_delete(1), 0);
    EXPECT_EQ(slot(1).used, 0);
    EXPECT_EQ(slot(1).has_thumbnail, 0);
    EXPECT_FALSE(fs::exists(slot_file("skyrace", 1, "stz")));

    EXPECT_EQ(hh_slot_delete(2), 0);
    EXPECT_FALSE(fs::exists(slot_file("skyrace", 2, "stz")));
    EXPECT_FALSE(fs::exists(slot_file("skyrace", 2, "png")));

    // Nothing left to delete: a failure, the record unchanged.
    hh_slots[4].used = 1;
    EXPECT_NE(hh_slot_delete(4), 0);
    EXPECT_EQ(slot(4).used, 1);
}

TEST_F(Slots, SlotNumbersOutsideTheTableFailAtOnce) {
    for (const int k : {-1, 5, INT_MIN, INT_MAX}) {
        EXPECT_EQ(hh_slot_load(k), 1) << k;
        EXPECT_EQ(hh_slot_save(k), 1) << k;
        EXPECT_EQ(hh_slot_delete(k), 1) << k;
        char path[hh_path_max] = "x";
        EXPECT_FALSE(hh_slot_path(path, sizeof path, k, "stz")) << k;
        EXPECT_STREQ(path, "");
        hh_slot_index = k;
        EXPECT_EQ(hh_quick_load(), -1) << k;
        EXPECT_EQ(hh_quick_save(), 1) << k;
    }
    EXPECT_TRUE(fs::is_empty(home.path() / "save"));
}

TEST_F(Slots, QuickOperationsUseTheCurrentSlot) {
    hh_slot_index = 2;
    to7_poke(0x6100, 0x5A);
    EXPECT_EQ(hh_quick_load(), -1);   // empty: nothing happens
    EXPECT_EQ(to7_peek(0x6100), 0x5A);

    EXPECT_EQ(hh_quick_save(), 0);
    EXPECT_TRUE(fs::exists(slot_file("skyrace", 2, "stz")));
    to7_poke(0x6100, 0x00);
    EXPECT_EQ(hh_quick_load(), 0);
    EXPECT_EQ(to7_peek(0x6100), 0x5A);
}

TEST_F(Slots, WithoutASaveFolderSavesFailAndSlotsReadEmpty) {
    ASSERT_EQ(hh_slot_save(0), 0);
    fs::remove_all(home.path() / "save");
    hh_set_game_name("skyrace");
    for (int k = 0; k < 5; ++k) EXPECT_EQ(slot(k).used, 0);
    EXPECT_EQ(hh_slot_save(0), 1);
    EXPECT_EQ(slot(0).used, 0);
    EXPECT_EQ(hh_quick_load(), -1);
    EXPECT_FALSE(fs::exists(home.path() / "save"));   // nothing creates it
}

TEST_F(Slots, LongHomesAndGameNamesSaveLoadListAndDelete) {
    // A home folder of 234 characters, made inside the scratch one.
    fs::path long_home = home.path() / std::string(100, 'h');
    const size_t rest = 234 - long_home.string().size() - 1;
    ASSERT_LT(rest, 256u);
    long_home /= std::string(rest, 'h');
    ASSERT_EQ(long_home.string().size(), 234u);
    fs::create_directories(long_home / "save");

    // name_length: the game name from a cassette "./k7/<name>.k7". The
    // system refuses file names past 255 bytes, and the save first writes
    // "sav_<name>_0.stz.tmp": a name past 241 bytes goes into the file name
    // as its start and a hash of the whole ("~" and 8 hex digits).
    const struct { bool long_home; size_t name_length; const char *file_game; } cases[] = {
        {false, 241, nullptr}, {true, 7, nullptr}, {true, 241, nullptr}, {false, 242, "~"}, {true, 255, "~"},
    };
    for (const auto &c : cases) {
        const fs::path dir = c.long_home ? long_home : home.path();
        std::snprintf(hh_settings.hh_home_dir, sizeof hh_settings.hh_home_dir, "%s", dir.c_str());
        const std::string name(c.name_length, 'g');
        hh_set_game_name(("./k7/" + name).c_str());
        ASSERT_EQ(std::string(hh_settings.hh_game_name), name);
        const std::string where = (c.long_home ? "long home, " : "") + std::to_string(c.name_length);
        const auto before = tree();
        paint_frame(9);
        to7_poke(0x6100, 0x42);
        ASSERT_EQ(hh_slot_save(0), 0) << where;
        const std::string stem = c.file_game ? hh_game_file_stem(241) : name;
        if (c.file_game) {
            EXPECT_EQ(stem.size(), 241u) << where;
            EXPECT_EQ(stem.substr(0, 232), name.substr(0, 232)) << where;
            EXPECT_EQ(stem[232], '~') << where;
        }
        const std::string file = "sav_" + stem + "_0.stz";
        EXPECT_TRUE(fs::is_regular_file(dir / "save" / file)) << where;
        hh_set_game_name(name.c_str());
        EXPECT_EQ(slot(0).used, 1) << where;
        EXPECT_EQ(slot(0).has_thumbnail, 1) << where;
        to7_poke(0x6100, 0);
        EXPECT_EQ(hh_slot_load(0), 0) << where;
        EXPECT_EQ(to7_peek(0x6100), 0x42) << where;

        // The browser lists it, whatever the length of its whole path.
        hh_list_dir(((dir / "save").string() + "/").c_str(), hh_kind_stz);
        bool listed = false;
        for (int i = 0; i < hh_browser_count(); ++i) listed |= file == hh_browser_entry(i)->name;
        EXPECT_TRUE(listed) << where;

        EXPECT_EQ(hh_slot_delete(0), 0) << where;
        EXPECT_EQ(tree(), before) << where;
    }
    std::snprintf(hh_settings.hh_home_dir, sizeof hh_settings.hh_home_dir, "%s", home.path().c_str());

    // Long names that begin alike keep their own files, and a name cut for a
    // file never ends inside a UTF-8 character.
    const std::string first = std::string(250, 'g'), second = std::string(249, 'g') + "h";
    hh_set_game_name(first.c_str());
    ASSERT_EQ(hh_slot_save(1), 0);
    hh_set_game_name(second.c_str());
    EXPECT_EQ(slot(1).used, 0);
    hh_set_game_name(first.c_str());
    EXPECT_EQ(slot(1).used, 1);
    hh_set_game_name((std::string(231, 'g') + "\xc3\xa9\xc3\xa9" + std::string(20, 'g')).c_str());
    const std::string cut = hh_game_file_stem(241);
    EXPECT_EQ(cut.substr(0, 232), std::string(231, 'g') + "~");
    EXPECT_EQ(hh_game_file_stem(hh_game_stem_room(std::strlen(".kbd"))).size(), 247u);

    // A buffer smaller than the path is refused.
    hh_set_game_name("skyrace");
    char path[hh_path_max];
    char small[8] = "x";
    EXPECT_FALSE(hh_slot_path(small, sizeof small, 0, "stz"));
    EXPECT_STREQ(small, "");
    ASSERT_TRUE(hh_slot_path(path, sizeof path, 4, "png"));
    EXPECT_EQ(std::string(path), home.path().string() + "/save/sav_skyrace_4.png");
}

}  // namespace
