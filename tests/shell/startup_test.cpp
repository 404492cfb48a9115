// Start-up as a whole in a scratch home folder: the fatal failures end the
// process with status 1 and one line on standard error; without the
// disk-controller ROM the machine runs without floppy support.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "browser.h"
#include "dispatch.h"
#include "main_menu.h"
#include "shell.h"
#include "ui_support.h"

namespace {

using ::testing::ExitedWithCode;

// A death test's child ends through exit(), which skips destructors: it
// removes its scratch home at exit instead.
std::filesystem::path child_home;
void remove_child_home() {
    std::error_code ec;
    std::filesystem::remove_all(child_home, ec);
}
void remove_at_exit(const std::filesystem::path &home) {
    child_home = home;
    std::atexit(remove_child_home);
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Startup, WithoutAnyRomRunsTheFreeMonitorAndSaysSo) {
    ui_test::scratch_home home;
    ui_test::fake_clock clock;
    testing::internal::CaptureStdout();
    hh_startup();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Erreur: impossible de trouver cd90-640.rom\n"
              "Attention: pas de to770.rom, le moniteur libre de Septante le remplace.\n");
    EXPECT_EQ(to7_ready, 1);
    EXPECT_EQ(0, std::memcmp(to7_mem_config.rom_bank[0] + 0x1FF0, to7_free_firmware + 0x17F0, 16));
}

// A fresh install as a user meets it: no ROM at all, a tape loaded through
// the browser's loader, the main menu's LOADM command typed on the
// keyboard by the auto-type. The free monitor loads the tape's binary file
// and runs it.
TEST_F(Startup, WithoutAnyRomTheCommandItemLoadsAndRunsATape) {
    ui_test::scratch_home home;
    ui_test::fake_clock clock;
    testing::internal::CaptureStdout();
    hh_startup();
    testing::internal::GetCapturedStdout();
    hh_dispatch_end_first_run();

    // A tape of one binary file: LDA #$5A, STA $8F10, BRA * at 0x8000.
    const std::vector<uint8_t> code = {0x86, 0x5A, 0xB7, 0x8F, 0x10, 0x20, 0xFE};
    std::vector<uint8_t> data = {0x00, 0x00, static_cast<uint8_t>(code.size()), 0x80, 0x00};
    data.insert(data.end(), code.begin(), code.end());
    data.insert(data.end(), {0xFF, 0x00, 0x00, 0x80, 0x00});
    std::vector<uint8_t> tape;
    auto block = [&tape](int type, const std::vector<uint8_t> &bytes) {
        tape.insert(tape.end(), 10, 0xFF);
        tape.insert(tape.end(), {0x01, 0x3C, static_cast<uint8_t>(type), static_cast<uint8_t>(bytes.size())});
        int sum = type + static_cast<int>(bytes.size());
        for (uint8_t b : bytes) sum += b;
        tape.insert(tape.end(), bytes.begin(), bytes.end());
        tape.push_back(static_cast<uint8_t>(sum));
    };
    std::vector<uint8_t> header = {'G', 'A', 'M', 'E', ' ', ' ', ' ', ' ', 'B', 'I', 'N', 0x02, 0x00, 0xFF};
    header.resize(20, 0);
    block(0x00, header);
    block(0x01, data);
    block(0xFF, {});
    std::ofstream(home.path() / "k7" / "game.k7", std::ios::binary)
        .write(reinterpret_cast<const char *>(tape.data()), static_cast<std::streamsize>(tape.size()));
    ASSERT_EQ(hh_load_k7_file((home.path() / "k7" / "game.k7").c_str()), 0);

    hh_auto_type(hh_command_text(2).c_str());   // "LOADM"
    for (int frame = 0; frame < 500 && to7_peek(0x8F10) != 0x5A; ++frame) {
        clock.set(clock.now() + 20);
        to7_run_frame();
        hh_dispatch_frame();
        to7_sound_end_frame();
    }
    EXPECT_EQ(to7_peek(0x8F10), 0x5A);
}

TEST_F(Startup, ASystemRomNameThatIsNoFileEndsWithTheMachineError) {
    ui_test::scratch_home home;
    std::filesystem::create_directory(home.path() / "to770.rom");
    EXPECT_EXIT(
        {
            remove_at_exit(home.path());
            ui_test::fake_clock clock;
            hh_startup();
        },
        ExitedWithCode(1), "^Erreur: impossible de trouver to770\\.rom\n$");
}

TEST_F(Startup, HomeThatDoesNotFitIsFatal) {
    ui_test::scratch_home home(false);
    std::filesystem::path deep = home.path();
    while (deep.string().size() <= hh_path_size) deep /= std::string(60, 'd');
    std::filesystem::create_directories(deep);
    std::filesystem::current_path(deep);
    EXPECT_EXIT(
        {
            remove_at_exit(home.path());
            hh_startup();
        },
        ExitedWithCode(1), "^Could not record the home directory: .*\n$");
    std::filesystem::current_path(home.path());
}

TEST_F(Startup, NoScreenIsFatal) {
    ui_test::scratch_home home;
    EXPECT_EXIT(
        {
            remove_at_exit(home.path());
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            hh_startup();
        },
        ExitedWithCode(1), "^Could not set up the screen: .*\n$");
}

// Registered before start-up, so it runs after the at-exit handlers that
// start-up adds: it says whether SDL was still set up when the process ended
// (its framebuffer console driver gives the console back only in SDL_Quit).
void say_whether_sdl_was_quit() {
    std::fprintf(stderr, "%s\n", SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_AUDIO) ? "SDL still set up" : "SDL quit");
}

// A fatal failure once the screen is up gives the console back, as the
// menu's Exit does: SDL is quit before the process ends.
TEST_F(Startup, FatalFailuresAfterTheScreenQuitSdl) {
    struct fatal_case {
        const char *name;
        void (*prepare)(const std::filesystem::path &home);
        const char *message;
    };
    const fatal_case cases[] = {
        {"a system ROM name that is no file",
         [](const std::filesystem::path &home) { std::filesystem::create_directory(home / "to770.rom"); },
         "Erreur: impossible de trouver to770\\.rom\n"},
        {"no keyboard skin",
         [](const std::filesystem::path &home) {
             std::filesystem::copy_file(DEMO_ROM, home / "to770.rom");
             std::filesystem::remove_all(home / "graphics");
         },
         "no keyboard skin in \\./graphics/ directory !\n"},
    };
    for (const fatal_case &c : cases) {
        ui_test::scratch_home home;
        c.prepare(home.path());
        EXPECT_EXIT(
            {
                remove_at_exit(home.path());
                std::atexit(say_whether_sdl_was_quit);
                std::fflush(stdout);
                dup2(2, 1);
                ui_test::fake_clock clock;
                hh_startup();
                std::exit(0);
            },
            ExitedWithCode(1), std::string(c.message) + "SDL quit\n$")
            << c.name;
    }
}

// SDL's framebuffer console driver fails without a mouse unless SDL_NOMOUSE
// is set: start-up sets it, keeping a value the user gave.
TEST_F(Startup, TheScreenNeedsNoMouse) {
    for (const char *given : {static_cast<const char *>(nullptr), "user's"}) {
        ui_test::scratch_home home;
        std::filesystem::copy_file(DEMO_ROM, home.path() / "to770.rom");
        EXPECT_EXIT(
            {
                remove_at_exit(home.path());
                if (given)
                    setenv("SDL_NOMOUSE", given, 1);
                else
                    unsetenv("SDL_NOMOUSE");
                std::fflush(stdout);
                dup2(2, 1);
                ui_test::fake_clock clock;
                hh_startup();
                const char *value = std::getenv("SDL_NOMOUSE");
                std::fprintf(stderr, "SDL_NOMOUSE=%s\n", value ? value : "(unset)");
                std::exit(0);
            },
            ExitedWithCode(0), std::string("SDL_NOMOUSE=") + (given ? given : "1") + "\n$");
    }
}

// The desktop build without an X display, and no driver asked for: one
// line that says so, not a text-mode or console picture.
TEST_F(Startup, NoDisplayOnTheDesktopIsFatalWithItsReason) {
    if (SEPTANTE_HANDHELD) GTEST_SKIP() << "the handheld shows its framebuffer console";
    ui_test::scratch_home home;
    EXPECT_EXIT(
        {
            remove_at_exit(home.path());
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("DISPLAY");
            hh_startup();
        },
        ExitedWithCode(1), "^Could not set up the screen: no X display \\(DISPLAY is not set; .*\\)\n$");
}

TEST_F(Startup, WithoutTheDiskRomSaysSoAndRuns) {
    ui_test::scratch_home home;
    std::filesystem::copy_file(DEMO_ROM, home.path() / "to770.rom");
    ui_test::fake_clock clock;
    testing::internal::CaptureStdout();
    hh_startup();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Erreur: impossible de trouver cd90-640.rom\n");

    EXPECT_EQ(std::filesystem::path(hh_settings.hh_home_dir), home.path());
    EXPECT_EQ(hh_settings.hh_basic128, 1);
    EXPECT_EQ(hh_settings.hh_disk_mode, 0);
    EXPECT_EQ(hh_screen_width, hh_screen->w);
    EXPECT_EQ(*hh_pixel_at(200, 120), hh_rgb(0, 0, 0));   // the splash is cleared

    // The demo firmware draws its welcome screen within a second.
    const uint64_t cycles = to7_cycle_target;
    for (int frame = 0; frame < 50; ++frame) {
        to7_run_frame();
        hh_end_frame();
        to7_sound_end_frame();
    }
    EXPECT_EQ(to7_cycle_target - cycles, 50u * TO7_FRAME_CYCLES);
    std::set<uint16_t> colours;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) colours.insert(*hh_pixel_at(hh_frame_x + x, hh_frame_y + y));
    EXPECT_GE(colours.size(), 3u);
}

TEST_F(Startup, ARomOfAnotherSizeIsLoadedAndNamed) {
    ui_test::scratch_home home;
    std::vector<uint8_t> rom = ui_test::read_file(DEMO_ROM);
    rom.resize(rom.size() + 100, 0xFF);
    std::ofstream(home.path() / "to770.rom", std::ios::binary)
        .write(reinterpret_cast<const char *>(rom.data()), static_cast<std::streamsize>(rom.size()));
    // The child's standard output goes to its standard error, where the
    // death test reads it; it ends once start-up is done.
    EXPECT_EXIT(
        {
            remove_at_exit(home.path());
            dup2(2, 1);
            ui_test::fake_clock clock;
            hh_startup();
            std::exit(to7_ready == 1 ? 0 : 2);
        },
        ExitedWithCode(0),
        "\nErreur: impossible de trouver cd90-640\\.rom\nAttention: to770\\.rom fait 6244 octets au lieu de 6144\\.\n$");
}

}  // namespace
