// Keyboard matrix and joystick state driven by key events.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "io.h"
#include "to7.h"

namespace {

// Indices as to7_key_event takes them. 80 is the highest that has an effect: the cases below send
// -1, 81 and 1000 and expect no change.
enum key : int {
    K_8 = 7, K_MINUS = 10, K_SLASH = 13, K_EXCL = 18, K_LPAREN = 25, K_STOP = 35, K_SHIFT_L = 38, K_A = 40,
    K_CAPSLOCK = 71, J_UP = 76, J_DOWN = 77, J_LEFT = 78, J_RIGHT = 79, J_FIRE = 80,
};

struct event {
    int index;
    int pressed;
};

// The keyboard, joystick and PIA variables are global, so each test starts with all keys released
// and player 1 (value 0) selected; a key left down by one test would otherwise show in the next.
class keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        to7_joystick_player = 0;
        to7_release_keys();
    }
    void TearDown() override { to7_joystick_player = 0; }
    // A joystick event acts on the player selected when it is sent, so to7_joystick_player has to
    // be set before this call.
    static void play(const std::vector<event> &events) {
        for (const event &e : events) to7_key_event(e.index, e.pressed);
    }
};

// Rows are active low, so an idle matrix is eight times 0xFF. A is row 5, bit 5, which turns that
// row into 0xDF.
struct matrix_case {
    const char *name;
    std::vector<event> events;
    std::vector<int> rows;   // expected to7_key_rows
};

// A shifted symbol pulls down its own bit and SHIFT, row 7 bit 0. With / and ( held, row 4 is
// 0xEF, row 1 is 0x7F and row 7 is 0xFE; releasing / restores row 4, while ( keeps SHIFT down. A
// second press of a held key adds no second hold, so one release is enough.
TEST_F(keyboard, matrix_rows_follow_presses_and_releases) {
    const std::vector<matrix_case> cases = {
        {"A pressed", {{K_A, 1}}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xDF, 0xFF, 0xFF}},
        {"A pressed and released", {{K_A, 1}, {K_A, 0}}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"! adds SHIFT", {{K_EXCL, 1}}, {0xFF, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"! released", {{K_EXCL, 1}, {K_EXCL, 0}}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        // SHIFT is down while any key that holds it is held.
        {"SHIFT then !", {{K_SHIFT_L, 1}, {K_EXCL, 1}}, {0xFF, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"SHIFT and ! released, SHIFT first", {{K_SHIFT_L, 1}, {K_EXCL, 1}, {K_SHIFT_L, 0}},
         {0xFF, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"two shifted keys", {{K_SLASH, 1}, {K_LPAREN, 1}}, {0xFF, 0x7F, 0xFF, 0xFF, 0xEF, 0xFF, 0xFF, 0xFE}},
        {"one of two shifted keys released", {{K_SLASH, 1}, {K_LPAREN, 1}, {K_SLASH, 0}},
         {0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"both released", {{K_SLASH, 1}, {K_LPAREN, 1}, {K_SLASH, 0}, {K_LPAREN, 0}},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"a shifted key pressed twice, released once", {{K_SLASH, 1}, {K_SLASH, 1}, {K_SLASH, 0}},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"a release without a press", {{K_SLASH, 0}, {K_A, 1}}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xDF, 0xFF, 0xFF}},
        {"- is shifted row 0", {{K_MINUS, 1}}, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"CAPSLOCK is shifted SPACE", {{K_CAPSLOCK, 1}}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFE}},
        {"8 and ! share a bit", {{K_8, 1}, {K_EXCL, 1}, {K_EXCL, 0}}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"STOP does nothing", {{K_STOP, 1}}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"out of range ignored", {{-1, 1}, {81, 1}, {1000, 1}}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const matrix_case &c : cases) {
        SCOPED_TRACE(c.name);
        to7_release_keys();
        play(c.events);
        EXPECT_EQ(std::vector<int>(to7_key_rows, to7_key_rows + 8), c.rows);
    }
}

// ina carries the directions, active low: the low four bits for player 1, the high four for player
// 2. Fire clears bit 6 of inb for player 1 (0xCF to 0x8F) or bit 7 for player 2 (0x4F), and brings
// bit 7 of cra to 0.
struct joystick_case {
    const char *name;
    int player;
    std::vector<event> events;
    int ina, inb, cra_bit7;
};

// A player has one active direction and one remembered. Up, left, down leaves down active and left
// remembered, so releasing down gives left (0xFB), and releasing left then gives idle (0xFF), as
// up was pushed out. Releasing the remembered direction forgets it, and pressing the active one
// again does not make it its own predecessor.
TEST_F(keyboard, joystick_directions_and_fire) {
    const std::vector<joystick_case> cases = {
        {"up", 0, {{J_UP, 1}}, 0xFE, 0xCF, 0x80},
        {"up, left, release left", 0, {{J_UP, 1}, {J_LEFT, 1}, {J_LEFT, 0}}, 0xFE, 0xCF, 0x80},
        {"up, left, down, release down", 0, {{J_UP, 1}, {J_LEFT, 1}, {J_DOWN, 1}, {J_DOWN, 0}}, 0xFB, 0xCF, 0x80},
        {"up no longer remembered", 0,
         {{J_UP, 1}, {J_LEFT, 1}, {J_DOWN, 1}, {J_DOWN, 0}, {J_LEFT, 0}}, 0xFF, 0xCF, 0x80},
        {"release of the previous direction", 0, {{J_UP, 1}, {J_RIGHT, 1}, {J_UP, 0}, {J_RIGHT, 0}}, 0xFF, 0xCF, 0x80},
        {"same direction twice", 0, {{J_UP, 1}, {J_UP, 1}, {J_UP, 0}}, 0xFF, 0xCF, 0x80},
        {"fire 1", 0, {{J_FIRE, 1}}, 0xFF, 0x8F, 0x00},
        {"fire 1 released", 0, {{J_FIRE, 1}, {J_FIRE, 0}}, 0xFF, 0xCF, 0x80},
        {"player 2 up", 1, {{J_UP, 1}}, 0xEF, 0xCF, 0x80},
        {"player 2 right", 1, {{J_RIGHT, 1}}, 0x7F, 0xCF, 0x80},
        {"player 2 fire", 1, {{J_FIRE, 1}}, 0xFF, 0x4F, 0x00},
    };
    for (const joystick_case &c : cases) {
        SCOPED_TRACE(c.name);
        to7_release_keys();
        to7_joystick_player = c.player;
        play(c.events);
        EXPECT_EQ(to7_game_pia.ina, c.ina);
        EXPECT_EQ(to7_game_pia.inb, c.inb);
        EXPECT_EQ(to7_game_pia.cra & 0x80, c.cra_bit7);
    }
}

TEST_F(keyboard, both_joysticks_share_port_a) {
    to7_key_event(J_LEFT, 1);
    to7_joystick_player = 1;
    to7_key_event(J_DOWN, 1);
    // The two nibbles are joined, 0x0B | 0xD0 = 0xDB, so changing the player must not lift the
    // direction the first one holds.
    EXPECT_EQ(to7_game_pia.ina, 0xDB);
    EXPECT_EQ(to7_joy1_dir, 0x0B);
    EXPECT_EQ(to7_joy2_dir, 0xD0);
}

TEST_F(keyboard, release_keys_clears_everything) {
    // Start values that the release has to change: both control registers must go from 0 to 0xC0,
    // and pdr must lose bit 1 but keep bits 7 and 0, so 0x83 becomes 0x81.
    to7_mc6846.pdr = 0x83;
    to7_game_pia.cra = to7_game_pia.crb = 0;
    play({{K_A, 1}, {K_EXCL, 1}, {J_UP, 1}, {J_FIRE, 1}});
    to7_release_keys();
    EXPECT_EQ(std::vector<int>(to7_key_rows, to7_key_rows + 8), std::vector<int>(8, 0xFF));
    EXPECT_EQ(to7_game_pia.ina, 0xFF);
    EXPECT_EQ(to7_game_pia.inb, 0xCF);
    EXPECT_EQ(to7_game_pia.cra, 0xC0);
    EXPECT_EQ(to7_game_pia.crb, 0xC0);
    EXPECT_EQ(to7_mc6846.pdr, 0x81);
    EXPECT_EQ((std::vector<int>{to7_joy1_dir, to7_joy1_prev, to7_joy2_dir, to7_joy2_prev}),
              (std::vector<int>{0x0F, 0x0F, 0xF0, 0xF0}));
}

// A release of all keys (a menu opening) between the press and the release
// of a shifted key: SHIFT is up afterwards and stays up.
TEST_F(keyboard, release_of_all_keys_between_press_and_release) {
    play({{K_SLASH, 1}});
    to7_release_keys();
    play({{K_SLASH, 0}});
    EXPECT_EQ(to7_key_rows[7], 0xFF);
    // The late release of / must not count below zero. If the holders of SHIFT stood at -1, the
    // press of ( would bring them to 0 and SHIFT would stay up, where row 7 has to read 0xFE.
    play({{K_A, 1}, {K_A, 0}, {K_LPAREN, 1}});
    EXPECT_EQ(to7_key_rows[7], 0xFE);
    play({{K_LPAREN, 0}});
    EXPECT_EQ(std::vector<int>(to7_key_rows, to7_key_rows + 8), std::vector<int>(8, 0xFF));
}

TEST_F(keyboard, name_table_matches_indices) {
    for (int i = 0; i < TO7_KEY_NAME_COUNT; ++i) {
        const to7_key_name_t &n = to7_key_names[i];
        SCOPED_TRACE(n.name);
        EXPECT_EQ(n.id, i);
        // Entries from TO7_KEY_COUNT on have no key index of their own and carry 0.
        EXPECT_EQ(n.key, i < TO7_KEY_COUNT ? i : 0);
        const bool letter = std::strlen(n.name) == 1 && n.name[0] >= 'A' && n.name[0] <= 'Z';
        EXPECT_EQ(n.letter, letter ? 1 : 0);
        EXPECT_LT(std::strlen(n.name), sizeof n.name);
    }
    EXPECT_STREQ(to7_key_names[19].name, "\"");
    EXPECT_STREQ(to7_key_names[27].name, "`");
    EXPECT_STREQ(to7_key_names[80].name, "JOY_FIRE");
    EXPECT_STREQ(to7_key_names[90].name, "C_SCREEN");
}

}  // namespace
