// The test clock and its button script, as the menus see them.
#include "ui_support.h"

// The script's times count from start_script, so the press comes 100 ms after it and the release
// at 150 ms.
TEST(UiSupport, ScriptedButtonsArriveAtTheirFakeTimes) {
    ui_test::use_test_screen();
    ui_test::fake_clock clock;
    clock.keys().wait(100).press(hh_btn_b).wait(50).release(hh_btn_b);
    clock.start_script();
    hh_pad_state pad;
    hh_wait_pad(&pad);
    EXPECT_EQ(pad.buttons, hh_btn_b);
    EXPECT_GE(clock.slept(), 100u);
    hh_wait_release();
    EXPECT_TRUE(clock.keys().done());
    // The limit counts from the clock's starting time of 1000, so this leaves 500 ms more. The
    // script is empty by now, so the wait can only end in the timeout.
    clock.set_limit(clock.now() - 1000 + 500);
    EXPECT_THROW(hh_wait_pad(&pad), ui_test::timeout);
}

TEST(UiSupport, TextIsReadBackFromTheScreen) {
    ui_test::use_test_screen();
    hh_text_background = nullptr;
    hh_fill_screen(0);
    const uint16_t white = hh_rgb(255, 255, 255);
    hh_print(50, 15, "Volume   :", white);
    EXPECT_EQ(ui_test::text_at(50, 15, 12, white), "Volume   :");
    EXPECT_EQ(ui_test::text_at(50, 15, 6, hh_rgb(255, 0, 0)), "");
}
