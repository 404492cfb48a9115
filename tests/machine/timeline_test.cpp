// The rewind ring: stepping back returns exactly to the states taken (the
// whole snapshot content), the machine runs on from there as it did, the
// ring keeps within its memory and drops its oldest states, and loads and
// resets clear it while failed loads do not.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cassette.h"
#include "machine_fixture.h"
#include "media_files.h"
#include "traps.h"

namespace {

using machine_test::cartridge_image;
using machine_test::state_content;
using machine_test::write_file;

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
            if ((n + 1) % TO7_TIMELINE_TAKE_FRAMES == 0) states.push_back(state_content());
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
        EXPECT_EQ(first_difference(state_content(), states[k]), "same") << "state " << k;
    }
    EXPECT_FALSE(to7_timeline_back()) << "nothing older";
    EXPECT_EQ(first_difference(state_content(), states[0]), "same") << "left at the oldest";

    // The content is a snapshot's: a slot saved now loads back to the same bytes.
    ASSERT_TRUE(to7_save_state("s.stz"));
    to7_cold_reset();
    ASSERT_TRUE(to7_load_state("s.stz"));
    EXPECT_EQ(first_difference(state_content(), states[0]), "same");

    // Back at take 5, the run goes on exactly as it went the first time.
    to7_timeline_clear();
    const auto again = run_takes(8);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(to7_timeline_back());
    EXPECT_EQ(first_difference(state_content(), again[5]), "same");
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
            EXPECT_EQ(first_difference(state_content(), states[k]), "same") << "state " << k;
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
        states.push_back(state_content());
    }
    const to7_timeline_stats_t stats = to7_timeline_stats();
    EXPECT_LE(stats.ring_bytes + stats.reference_bytes, TO7_TIMELINE_BYTES);
    EXPECT_LE(stats.record_bytes, stats.ring_bytes);
    EXPECT_GT(stats.record_bytes, stats.ring_bytes / 2) << "the ring is used";
    ASSERT_LT(stats.states, 80) << "the oldest were dropped";
    ASSERT_GT(stats.states, 20);
    for (int k = 79; k > 79 - stats.states; --k) {
        ASSERT_TRUE(to7_timeline_back());
        ASSERT_EQ(first_difference(state_content(), states[static_cast<size_t>(k)]), "same") << "state " << k;
    }
    EXPECT_FALSE(to7_timeline_back());
}

// States kept compressed by the tests that hold hundreds of them.
std::vector<uint8_t> squeezed(const std::vector<uint8_t> &state) {
    std::vector<uint8_t> out(compressBound(state.size()));
    uLongf size = out.size();
    EXPECT_EQ(compress2(out.data(), &size, state.data(), state.size(), 1), Z_OK);
    out.resize(size);
    return out;
}

std::vector<uint8_t> unsqueezed(const std::vector<uint8_t> &data, size_t size) {
    std::vector<uint8_t> out(size);
    uLongf got = size;
    EXPECT_EQ(uncompress(out.data(), &got, data.data(), data.size()), Z_OK);
    EXPECT_EQ(got, size);
    return out;
}

// The room a take needs grows with the banks mapped since the previous one:
// a run that maps a few banks between most takes and every one, the four
// cartridge banks too, between some (as BASIC 128 does) wraps the ring while the oldest records lie
// above the newest one's end, lap after lap. Every state the ring keeps
// steps back byte for byte, and the ring's figures stay within its size.
TEST_F(Rewind, TakesNeedingMoreRoomAtTimesWrapTheRingAndStepBackExactly) {
    write_file("cart4.m7", cartridge_image(4 * 16384));
    ASSERT_TRUE(to7_load_memo7("cart4.m7"));
    std::mt19937 random(26);
    std::deque<std::vector<uint8_t>> states;   // squeezed, oldest first
    size_t state_size = 0, written = 0;
    // One byte changed per block, in a run of blocks: the RAM stays mostly
    // as it was, so the states squeeze well. Bank 1 only from 0x6200 to
    // 0x8FFF, clear of the ROM's variables and the program's stack.
    const auto change_blocks = [&](int bank, int first, int last) {
        const int from = first + static_cast<int>(random() % static_cast<unsigned>(last - first));
        const int to = std::min(last, from + 64 + static_cast<int>(random() % 192u));
        for (int block = from; block < to; ++block)
            to7_mem_config.ram_bank[bank][block * TO7_TIMELINE_BLOCK + random() % TO7_TIMELINE_BLOCK] ^=
                static_cast<uint8_t>(1 + random() % 255);
        written += static_cast<size_t>(to - from) * (4 + TO7_TIMELINE_BLOCK);
    };
    int take = 0;
    for (; written < 3 * to7_timeline_stats().ring_bytes || take < 2; ++take) {
        // Most takes see the display, the base RAM, one extension bank (the
        // same for a while) and one cartridge bank; one in six every bank.
        const size_t ring = to7_timeline_stats().ring_bytes;
        const bool wide = ring && written / ring % 2 == 1 && take % 5 == 0;
        const int extension = 2 + take / 16 % 6;
        to7_run_frame();
        change_blocks(1, 8, 192);
        for (int bank = 2; bank < 8; ++bank) {
            if (!wide && bank != extension) continue;
            to7_banking.ram_bank_a000 = bank;
            to7_map_ram_a000();
            change_blocks(bank, 0, 256);
        }
        to7_banking.ram_bank_a000 = extension;
        to7_map_ram_a000();
        for (int bank = wide ? 3 : 0; bank >= 0; --bank) {
            to7_banking.cart_bank_sel = bank;
            to7_map_cart();
        }
        to7_timeline_take();
        const std::vector<uint8_t> state = state_content();
        state_size = state.size();
        states.push_back(squeezed(state));
        const to7_timeline_stats_t stats = to7_timeline_stats();
        ASSERT_LE(stats.record_bytes, stats.ring_bytes) << "take " << take;
        ASSERT_LE(stats.ring_bytes + stats.reference_bytes, TO7_TIMELINE_BYTES);
        ASSERT_LE(stats.states, std::min(take + 1, TO7_TIMELINE_MAX_STATES + 1));
        while (states.size() > static_cast<size_t>(stats.states)) states.pop_front();
    }
    const int kept = to7_timeline_stats().states;
    ASSERT_GT(kept, 200) << "the ring holds far more than a lap's worth of the largest records";
    ASSERT_EQ(states.size(), static_cast<size_t>(kept));
    for (int k = kept - 1; k >= 0; --k) {
        ASSERT_TRUE(to7_timeline_back()) << "state " << k;
        ASSERT_EQ(first_difference(state_content(), unsqueezed(states[static_cast<size_t>(k)], state_size)), "same")
            << "state " << k << " of " << kept << " after " << take << " takes";
    }
    EXPECT_FALSE(to7_timeline_back()) << "nothing older";
}

TEST_F(Rewind, AProgramThatChangesNothingKeepsAtMostTheStatesItCounts) {
    run_takes(1);
    to7_mem_config.ram_bank[1][0] = 0x55;   // only the first record holds a block
    for (int i = 0; i < TO7_TIMELINE_MAX_STATES + 50; ++i) to7_timeline_take();
    const to7_timeline_stats_t stats = to7_timeline_stats();
    EXPECT_EQ(stats.states, TO7_TIMELINE_MAX_STATES + 1);
    EXPECT_EQ(stats.record_bytes, 0u) << "the record with the change was dropped first";
}

// One call of the cassette routine's read: the byte, or -1 when it fails
// (carry set).
int tape_byte() {
    to7_poke(0x6029, 2);
    cpu6809_regs r{};
    to7_k7_trap(&r);
    return (r.cc & TO7_CC_C) ? -1 : r.b;
}

// A step back puts the tape back where it was in the state shown: the
// next byte read, the end of the tape, the counter and whether a rewind
// has to seek, for a tape file and a tape from memory alike.
TEST_F(Rewind, SteppingBackPutsTheTapeBackWhereItWas) {
    std::vector<uint8_t> tape(250);
    for (size_t i = 0; i < tape.size(); ++i) tape[i] = static_cast<uint8_t>(i * 7 + 1);
    write_file("t.k7", tape);
    const struct {
        const char *name;
        std::function<bool()> load;
    } tapes[] = {
        {"file", [] { return to7_load_k7("t.k7"); }},
        {"memory", [&] { return to7_load_k7_data(tape); }},
    };
    for (const auto &t : tapes) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(t.load());
        to7_rewind_k7();
        // Take k comes after 60 k reads: the fifth take's reads pass the
        // end (byte 250 reads 0xFF and ends the tape).
        constexpr int takes = 6, step = 60;
        for (int take = 0; take < takes; ++take) {
            for (int i = 0; i < step && take > 0; ++i) tape_byte();
            to7_run_frame();
            to7_timeline_take();
        }
        for (int i = 0; i < 30; ++i) tape_byte();   // the program runs on
        to7_run_frame();
        for (int take = takes - 1; take >= 0; --take) {
            SCOPED_TRACE(take);
            ASSERT_TRUE(to7_timeline_back());
            const int read = take * step;
            EXPECT_EQ(to7_k7_counter(), std::min(read, 251) / 100);
            EXPECT_EQ(to7_k7.counter, take == 0 ? 0 : -1);
            EXPECT_EQ(to7_k7.at_end, read > 250);
            EXPECT_EQ(tape_byte(), read < 250 ? tape[static_cast<size_t>(read)] : -1);
        }
        to7_rewind_k7();   // after the byte read at the start
        EXPECT_EQ(tape_byte(), tape[0]);
        to7_timeline_clear();
    }
}

// A sector written into a disk image forgets the kept states (a step back
// over it would leave the program's idea of the disk older than the
// image); reading a sector, or a write that is refused, keeps them.
TEST_F(Rewind, ADiskSectorWrittenClearsTheRingAndRefusedWritesKeepIt) {
    write_file("w.sap", media_test::read_host_file(media_test::fixture("sap/widedot_vscroll_0.sap")));
    const struct {
        const char *name;
        void (*trap)(cpu6809_regs *);
        int drive, sector, status;
        bool clears;
    } cases[] = {
        {"read", to7_disk_read_trap, 0, 5, 0x00, false},
        {"write", to7_disk_write_trap, 0, 5, 0x00, true},
        {"write to sector 0", to7_disk_write_trap, 0, 0, 0x04, false},
        {"write to an empty drive", to7_disk_write_trap, 1, 5, 0x01, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(to7_load_disk(0, "w.sap"));
        run_takes(3);
        ASSERT_EQ(to7_timeline_stats().states, 3);
        EXPECT_EQ(machine_test::disk_trap(c.trap, c.drive, 3, c.sector), c.status);
        EXPECT_EQ(to7_timeline_stats().states, c.clears ? 0 : 3);
        EXPECT_EQ(to7_timeline_back(), !c.clears);
    }
}

// Loads of media, states and cartridges and both resets clear the ring;
// a load that fails keeps it.
TEST_F(Rewind, LoadsAndResetsClearTheRingAndFailedLoadsKeepIt) {
    ASSERT_TRUE(to7_save_state("saved.stz"));
    const std::vector<uint8_t> saved = state_content();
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
