// The rewind ring: stepping back returns exactly to the states taken (the
// whole snapshot content), the machine runs on from there as it did, the
// ring keeps within its memory and drops its oldest states, and loads and
// resets clear it while failed loads do not.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "media_files.h"

namespace {

using machine_test::cartridge_image;
using machine_test::write_file;

// The machine's snapshot content now: what a ".stz" holds once inflated.
std::vector<uint8_t> state_bytes() {
    static to7_state_pieces_t pieces;
    to7_state_pieces(pieces);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < pieces.count; ++i)
        bytes.insert(bytes.end(), pieces.piece[i].data, pieces.piece[i].data + pieces.piece[i].size);
    return bytes;
}

std::string first_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return "byte " + std::to_string(i);
    return "same";
}

class Rewind : public machine_test::machine_fixture {
protected:
    void SetUp() override {
        // roms/snapshot_busy.asm: timer interrupts, display memory, base RAM
        // and the converter change on every frame.
        rom = machine_test::rom_image::load("snapshot_busy");
        ASSERT_TRUE(start()) << to7_error_text;
        write_file("cart.m7", cartridge_image(2 * 16384));
        ASSERT_TRUE(to7_load_memo7("cart.m7"));
        // The picture of a machine that has drawn its screen (the frame
        // buffer is not set up with the machine).
        to7_draw_frame_from(to7_mem_config.ram_bank[0]);
        to7_timeline_clear();
    }
    void TearDown() override {
        to7_timeline_release();
        to7_set_rgb_mapper(nullptr);
        machine_fixture::TearDown();
    }

    // Frame n of the scripted run, host stores included: the extension bank
    // at 0xA000 changes and is written, and it is sometimes switched back
    // before the state is taken, so a bank mapped only between two takes
    // changes too.
    static void scripted_frame(int n) {
        to7_banking.ram_bank_a000 = 2 + n % 6;
        to7_map_ram_a000();
        to7_store_byte(0xA000 + (n * 37) % 0x4000, n & 0xFF);
        if (n % 3 == 0) {
            to7_banking.ram_bank_a000 = 2;
            to7_map_ram_a000();
        }
        to7_run_frame();
        to7_timeline_end_frame();
    }

    // Runs `takes` takes of the scripted run from frame `from`, returning
    // the state at each take.
    static std::vector<std::vector<uint8_t>> run_takes(int takes, int from = 0) {
        std::vector<std::vector<uint8_t>> states;
        for (int n = from; static_cast<int>(states.size()) < takes; ++n) {
            scripted_frame(n);
            if ((n + 1) % TO7_TIMELINE_TAKE_FRAMES == 0) states.push_back(state_bytes());
        }
        return states;
    }
};

TEST_F(Rewind, SteppingBackReturnsExactlyToEachStateTakenAndRunsOnAlike) {
    const auto states = run_takes(12);
    for (int k = 0; k < 3; ++k) scripted_frame(120 + k);   // the machine ran on past the last take
    ASSERT_EQ(to7_timeline_stats().states, 12);
    EXPECT_TRUE(to7_timeline_stats().picture_drawn);

    for (int k = 11; k >= 0; --k) {
        ASSERT_TRUE(to7_timeline_back()) << k;
        EXPECT_EQ(first_difference(state_bytes(), states[k]), "same") << "state " << k;
    }
    EXPECT_FALSE(to7_timeline_back()) << "nothing older";
    EXPECT_EQ(first_difference(state_bytes(), states[0]), "same") << "left at the oldest";

    // The content is a snapshot's: a slot saved now loads back to the same bytes.
    ASSERT_TRUE(to7_save_state("s.stz"));
    to7_cold_reset();
    ASSERT_TRUE(to7_load_state("s.stz"));
    EXPECT_EQ(first_difference(state_bytes(), states[0]), "same");

    // Back at take 5, the run goes on exactly as it went the first time.
    to7_timeline_clear();
    const auto again = run_takes(8);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(to7_timeline_back());
    EXPECT_EQ(first_difference(state_bytes(), again[5]), "same");
    const auto on = run_takes(2, 60);
    EXPECT_EQ(first_difference(on[0], again[6]), "same");
    EXPECT_EQ(first_difference(on[1], again[7]), "same");
    EXPECT_EQ(to7_timeline_stats().states, 8) << "the states stepped over are gone, the new ones kept";
}

// A picture that is not what display memory draws (a state file's, the
// palette changed since) is kept as data; a new palette starts a new
// reference. Either way a step back is exact.
TEST_F(Rewind, APictureNotDrawnFromDisplayMemoryIsKeptAsItIs) {
    struct picture_case {
        const char *name;
        std::function<void()> before_first, after_first;
        int drawn;   // -1: either
        int states;
    };
    const picture_case cases[] = {
        // The last group, which the program reaches after the first take.
        {"a pixel of its own", [] { to7_frame_buffer[8 * 7999] ^= 0x0841; }, [] {}, 0, 4},
        {"a new palette", [] {},
         [] {
             to7_set_rgb_mapper([](int r, int g, int b) { return static_cast<uint16_t>((b >> 3) << 11 | (g >> 2) << 5 | r >> 3); });
             to7_build_palette();
         },
         -1, 3},
    };
    for (const picture_case &c : cases) {
        SCOPED_TRACE(c.name);
        to7_set_rgb_mapper(nullptr);
        to7_build_palette();
        to7_timeline_clear();
        c.before_first();
        auto states = run_takes(1);
        c.after_first();
        const auto more = run_takes(3, 10);
        states.insert(states.end(), more.begin(), more.end());
        const to7_timeline_stats_t stats = to7_timeline_stats();
        if (c.drawn >= 0) {
            EXPECT_EQ(stats.picture_drawn, c.drawn != 0);
        }
        ASSERT_EQ(stats.states, c.states);
        for (int k = 3; k > 3 - c.states; --k) {
            ASSERT_TRUE(to7_timeline_back());
            EXPECT_EQ(first_difference(state_bytes(), states[k]), "same") << "state " << k;
        }
        EXPECT_FALSE(to7_timeline_back());
    }
}

// States that change most of the memory: the ring fills, drops its oldest
// and stays within its bound, and what it keeps still steps back exactly.
TEST_F(Rewind, TheRingDropsItsOldestStatesAndKeepsWithinItsMemory) {
    std::mt19937 random(7);
    std::vector<std::vector<uint8_t>> states;
    for (int take = 0; take < 80; ++take) {
        // Display memory changes through the stores, which redraw.
        for (int bank = 1; bank < 8; ++bank)
            for (int i = 0; i < 16384; i += 2) to7_mem_config.ram_bank[bank][i] = static_cast<uint8_t>(random());
        to7_banking.ram_bank_a000 = 2 + take % 6;
        to7_map_ram_a000();
        for (int i = 0; i < 0x2000; i += 3) to7_write_byte(0x4000 + i, static_cast<int>(random() & 0xFF));
        to7_run_frame();
        // Every bank is compared: the take after a set-up sees all of them.
        to7_banking.ram_bank_a000 = 2;
        to7_map_ram_a000();
        for (int bank = 3; bank < 8; ++bank) {
            to7_banking.ram_bank_a000 = bank;
            to7_map_ram_a000();
        }
        to7_banking.ram_bank_a000 = 2;
        to7_map_ram_a000();
        to7_timeline_take();
        states.push_back(state_bytes());
    }
    const to7_timeline_stats_t stats = to7_timeline_stats();
    EXPECT_LE(stats.ring_bytes + stats.reference_bytes, TO7_TIMELINE_BYTES);
    EXPECT_LE(stats.record_bytes, stats.ring_bytes);
    EXPECT_GT(stats.record_bytes, stats.ring_bytes / 2) << "the ring is used";
    ASSERT_LT(stats.states, 80) << "the oldest were dropped";
    ASSERT_GT(stats.states, 20);
    for (int k = 79; k > 79 - stats.states; --k) {
        ASSERT_TRUE(to7_timeline_back());
        ASSERT_EQ(first_difference(state_bytes(), states[static_cast<size_t>(k)]), "same") << "state " << k;
    }
    EXPECT_FALSE(to7_timeline_back());
}

TEST_F(Rewind, AProgramThatChangesNothingKeepsAtMostTheStatesItCounts) {
    run_takes(1);
    to7_mem_config.ram_bank[1][0] = 0x55;   // only the first record holds a block
    for (int i = 0; i < TO7_TIMELINE_MAX_STATES + 50; ++i) to7_timeline_take();
    const to7_timeline_stats_t stats = to7_timeline_stats();
    EXPECT_EQ(stats.states, TO7_TIMELINE_MAX_STATES + 1);
    EXPECT_EQ(stats.record_bytes, 0u) << "the record with the change was dropped first";
}

// Loads of media, states and cartridges and both resets clear the ring;
// a load that fails keeps it.
TEST_F(Rewind, LoadsAndResetsClearTheRingAndFailedLoadsKeepIt) {
    ASSERT_TRUE(to7_save_state("saved.stz"));
    const std::vector<uint8_t> saved = state_bytes();
    write_file("d.sap", media_test::read_host_file(media_test::fixture("sap/widedot_vscroll_0.sap")));
    write_file("bad.sap", std::vector<uint8_t>(100, 0));
    struct clear_case {
        const char *name;
        std::function<bool()> action;
        bool clears;
    };
    const clear_case cases[] = {
        {"tape", [] { return to7_load_k7(media_test::fixture("k7/xmessner_tests_1bloc.k7").c_str()); }, true},
        {"missing tape", [] { return !to7_load_k7("none.k7"); }, false},
        {"disk", [] { return to7_load_disk(0, "d.sap"); }, true},
        {"damaged disk", [] { return !to7_load_disk(0, "bad.sap"); }, false},
        {"state", [] { return to7_load_state("saved.stz"); }, true},
        {"missing state", [] { return !to7_load_state("none.stz"); }, false},
        {"state in memory", [&] { return to7_load_state_bytes(saved.data(), saved.size()); }, true},
        {"cut state in memory", [&] { return !to7_load_state_bytes(saved.data(), saved.size() - 1); }, false},
        {"cartridge", [] { return to7_load_memo7("cart.m7"); }, true},
        {"cold reset", [] { return to7_cold_reset(), true; }, true},
        {"soft reset", [] { return to7_soft_reset(), true; }, true},
    };
    for (const clear_case &c : cases) {
        SCOPED_TRACE(c.name);
        to7_timeline_clear();
        run_takes(3);
        ASSERT_EQ(to7_timeline_stats().states, 3);
        ASSERT_TRUE(c.action());
        EXPECT_EQ(to7_timeline_stats().states, c.clears ? 0 : 3);
        EXPECT_EQ(to7_timeline_back(), !c.clears);
    }
}

}  // namespace
