// Cassette over K7 images: the trapped byte routine, loads, rewind, counter.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "durable_file.h"
#include "machine_fixture.h"
#include "media_files.h"
#include "traps.h"

namespace {

using machine_test::machine_fixture;
using media_test::fixture;
using media_test::read_host_file;
using machine_test::write_file;

// Carry is bit 0 of the 6809 condition codes, and the trap reports a refused call through it.
constexpr int FLAG_C = 0x01;
constexpr int K7_COMMAND = 0x6029, K7_STATUS = 0x602A;

// What one trap call leaves behind: register B, the carry bit alone, and the byte at 0x602A.
struct result {
    int b, carry, status;
};

class cassette : public machine_fixture {
protected:
    void SetUp() override { ASSERT_EQ(start(), 1); }

    // One call of the cassette routine with `command` at 0x6029 (and `b` in B).
    result call(int command = 2, int b = 0x5A) {
        to7_poke(K7_COMMAND, static_cast<uint8_t>(command));
        to7_poke(K7_STATUS, 0x55);
        cpu6809_regs r{};
        r.pc = 0xF07D;
        r.b = b;
        r.cc = command == 0x1F ? FLAG_C : 0;
        EXPECT_EQ(to7_trap(&r), 0x12);
        return {r.b, r.cc & FLAG_C, to7_peek(K7_STATUS)};
    }
    std::vector<int> read_bytes(int count) {
        std::vector<int> out;
        for (int i = 0; i < count; ++i) out.push_back(call().b);
        return out;
    }
};

TEST_F(cassette, short_tape_then_end) {
    // The last byte is 0x00, which must come back as data and not be taken for the end.
    write_file("t.k7", {0x01, 0x3C, 0x00});
    ASSERT_TRUE(to7_load_k7("t.k7"));
    const result expected[] = {
        {0x01, 0, 0x55}, {0x3C, 0, 0x55}, {0x00, 0, 0x55}, {0xFF, 0, 0x55},   // end of file reads 0xFF once
        {0x5A, FLAG_C, 0x80}, {0x5A, FLAG_C, 0x80},
    };
    // The rows depend on their order, as each successful read moves the tape on by one byte.
    for (const result &e : expected) {
        const result got = call();
        EXPECT_EQ(got.b, e.b);
        EXPECT_EQ(got.carry, e.carry);
        EXPECT_EQ(got.status, e.status);
    }
    // Rewinding must also recover a tape that has already reported its end.
    to7_rewind_k7();
    EXPECT_EQ(call().b, 0x01);
}

TEST_F(cassette, commands) {
    write_file("t.k7", {0x42});
    ASSERT_EQ(::chmod("t.k7", 0444), 0);   // recording refused
    ASSERT_TRUE(to7_load_k7("t.k7"));
    const struct {
        int command;
        result expected;
    } cases[] = {
        {0x01, {0x5A, 0, 0x01}}, {0x04, {0x5A, FLAG_C, 0x80}}, {0x08, {0x5A, FLAG_C, 0x80}},
        {0x10, {0x5A, 0, 0x10}}, {0x00, {0x5A, 0, 0x10}}, {0x03, {0x5A, 0, 0x10}}, {0x1F, {0x5A, 0, 0x10}},
        {0x22, {0x42, 0, 0x55}},   // only the low 5 bits count: a read
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const result got = call(c.command);
        EXPECT_EQ(got.b, c.expected.b);
        EXPECT_EQ(got.carry, c.expected.carry);
        EXPECT_EQ(got.status, c.expected.status);
    }
}

TEST_F(cassette, no_tape_refuses_reads) {
    const result got = call();
    EXPECT_EQ(got.carry, FLAG_C);
    EXPECT_EQ(got.status, 0x80);
    EXPECT_EQ(to7_k7_counter(), 0);
    // Nothing to check afterwards: the call just has to return with no tape loaded.
    to7_rewind_k7();
}

TEST_F(cassette, counter_and_rewind) {
    std::vector<uint8_t> tape(1000);
    for (size_t i = 0; i < tape.size(); ++i) tape[i] = static_cast<uint8_t>(i * 7);
    write_file("t.k7", tape);
    ASSERT_TRUE(to7_load_k7("t.k7"));
    EXPECT_EQ(to7_k7.counter, -1);
    read_bytes(57);
    EXPECT_EQ(to7_k7_counter(), 0);
    EXPECT_EQ(to7_k7.counter, -1);   // reading the counter does not set it
    to7_rewind_k7();   // the position is not a multiple of 100: still seeks
    EXPECT_EQ(to7_k7.counter, 0);
    EXPECT_EQ(call().b, tape[0]);
    read_bytes(250);
    EXPECT_EQ(to7_k7_counter(), 2);
    to7_rewind_k7();
    EXPECT_EQ(to7_k7_counter(), 0);
    to7_soft_reset();   // rewinds too
    EXPECT_EQ(read_bytes(3), (std::vector<int>{tape[0], tape[1], tape[2]}));
    to7_soft_reset();
    EXPECT_EQ(call().b, tape[0]);
    read_bytes(5);
    to7_cold_reset();   // so does a cold reset
    EXPECT_EQ(call().b, tape[0]);
}

// A state holds no tape: loaded over a cold reset, it leaves the tape where
// it was.
TEST_F(cassette, state_load_over_a_cold_reset_keeps_the_tape) {
    std::vector<uint8_t> tape(300);
    for (size_t i = 0; i < tape.size(); ++i) tape[i] = static_cast<uint8_t>(i * 3);
    write_file("t.k7", tape);
    ASSERT_TRUE(to7_load_k7("t.k7"));
    ASSERT_TRUE(to7_save_state("s.stz"));
    read_bytes(10);
    ASSERT_TRUE(to7_load_state("s.stz", to7_state_load::after_cold_reset));
    EXPECT_EQ(call().b, tape[10]);
}

TEST_F(cassette, failed_load_keeps_the_tape) {
    write_file("first.k7", {0x11, 0x22, 0x33});
    write_file("second.k7", {0x99});
    ASSERT_TRUE(to7_load_k7("first.k7"));
    // One byte is consumed first, so a failed load that restarted the tape would show as a second
    // 0x11 below.
    EXPECT_EQ(call().b, 0x11);
    for (const char *bad : {"missing.k7", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(to7_load_k7(bad));
        EXPECT_STREQ(to7_error_text, "Erreur: ouverture impossible.");
    }
    EXPECT_FALSE(to7_load_k7(nullptr));
    EXPECT_EQ(call().b, 0x22);
    ASSERT_TRUE(to7_load_k7("second.k7"));
    EXPECT_EQ(call().b, 0x99);
    // The new tape holds a single byte, so its end comes next and nothing of the first tape
    // follows.
    EXPECT_EQ(call().b, 0xFF);
}

// Every real tape, read byte for byte through the trap, then the end.
TEST_F(cassette, real_tapes_read_byte_for_byte) {
    const char *names[] = {
        "xmessner_tests_1bloc.k7", "xmessner_tests_2blocs.k7", "xmessner_tests_accents.k7",
        "xmessner_tests_binary.k7", "xmessner_tests_graph.k7", "xmessner_tests_symbols.k7",
        "xmessner_tests_xblocs.k7", "not_a_tape_stream.k7",
    };
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const std::string path = fixture(std::string("k7/") + name);
        const std::vector<uint8_t> bytes = read_host_file(path);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(to7_load_k7(path.c_str()));
        for (size_t i = 0; i < bytes.size(); ++i) {
            const result got = call();
            ASSERT_EQ(got.b, bytes[i]) << i;
            ASSERT_EQ(got.carry, 0) << i;
        }
        EXPECT_EQ(call().b, 0xFF);
        // Carry is what tells the end from a 0xFF that is part of the tape.
        EXPECT_EQ(call().carry, FLAG_C);
        // The two calls past the end must not push the counter beyond the tape's own size in
        // hundreds.
        EXPECT_EQ(to7_k7_counter(), static_cast<int>(bytes.size() / 100));
    }
}

// roms/cassette_read.asm calls the cassette routine until it reports the
// end, storing each byte from 0x8000 on, then waits at 0xF815.
class cassette_program : public machine_fixture {};

TEST_F(cassette_program, rom_loop_reads_the_tape) {
    // The program has to be chosen before start(), which is why this fixture does not start the
    // machine in a SetUp.
    rom = machine_test::rom_image::load("cassette_read");
    ASSERT_EQ(start(), 1);
    const std::string path = fixture("k7/xmessner_tests_symbols.k7");
    const std::vector<uint8_t> bytes = read_host_file(path);
    ASSERT_TRUE(to7_load_k7(path.c_str()));
    run_frames(4);
    for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(to7_peek(0x8000 + static_cast<int>(i)), bytes[i]) << i;
    // The loop also stores the 0xFF of the first read past the end, since carry is still clear
    // then.
    EXPECT_EQ(to7_peek(0x8000 + static_cast<int>(bytes.size())), 0xFF);
    cpu6809_regs r;
    cpu6809_get_regs(&r);
    // X has moved once per stored byte, the final 0xFF included: a 100-byte tape would leave
    // 0x8065.
    EXPECT_EQ(r.x, 0x8000 + static_cast<int>(bytes.size()) + 1);
    EXPECT_EQ(r.pc, 0xF815);
}


// Recording: 4 opens for writing, 8 records B at the position, 16 closes.
class recording : public cassette {
protected:
    // Opens for writing, records `bytes` and closes: true when every call
    // cleared the carry and the records left the status alone.
    bool record(const std::vector<uint8_t> &bytes) {
        bool ok = call(0x04).carry == 0;
        for (uint8_t byte : bytes) {
            const result got = call(0x08, byte);
            ok = ok && got.carry == 0 && got.status == 0x55;
        }
        const result closed = call(0x10);
        return ok && closed.carry == 0 && closed.status == 0x10;
    }
    // The tape read from its start to its end, through the routine.
    std::vector<uint8_t> read_back() {
        to7_rewind_k7();
        std::vector<uint8_t> out;
        for (result got = call(); got.carry == 0 && got.b != -1; got = call()) {
            if (to7_k7.at_end) break;   // the 0xFF of the first read past the end
            out.push_back(static_cast<uint8_t>(got.b));
        }
        return out;
    }
    static std::vector<uint8_t> bytes_of(size_t count, int seed) {
        std::vector<uint8_t> out(count);
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(i * 13 + seed);
        return out;
    }
    static bool exists(const char *path) { return std::filesystem::exists(path); }
};

TEST_F(recording, goes_over_the_tape_at_its_position_and_keeps_the_image_first) {
    const std::vector<uint8_t> original = bytes_of(300, 1);
    write_file("t.k7", original);
    ASSERT_TRUE(to7_load_k7("t.k7"));
    read_bytes(150);
    const std::vector<uint8_t> recorded = bytes_of(200, 7);
    ASSERT_TRUE(record(recorded));
    // 150 bytes recorded over the tape's last 150, 50 past its end.
    std::vector<uint8_t> expected(original.begin(), original.begin() + 150);
    expected.insert(expected.end(), recorded.begin(), recorded.end());
    EXPECT_EQ(read_host_file("t.k7"), expected);
    EXPECT_EQ(read_host_file("t.k7.bak"), original);
    EXPECT_EQ(to7_k7_counter(), 3);

    EXPECT_EQ(read_back(), expected);
    // A second recording leaves the copy of the image as it was first.
    to7_rewind_k7();
    ASSERT_TRUE(record({0xEE}));
    expected[0] = 0xEE;
    EXPECT_EQ(read_host_file("t.k7"), expected);
    EXPECT_EQ(read_host_file("t.k7.bak"), original);
    EXPECT_EQ(read_back(), expected);
}

TEST_F(recording, leaves_a_copy_there_before_alone) {
    write_file("t.k7", {1, 2, 3});
    write_file("t.k7.bak", {9, 9});
    ASSERT_TRUE(to7_load_k7("t.k7"));
    ASSERT_TRUE(record({4}));
    EXPECT_EQ(read_host_file("t.k7"), (std::vector<uint8_t>{4, 2, 3}));
    EXPECT_EQ(read_host_file("t.k7.bak"), (std::vector<uint8_t>{9, 9}));
}

TEST_F(recording, a_tape_that_cannot_be_written_refuses_and_stays_as_it_was) {
    const std::vector<uint8_t> original = {0x11, 0x22, 0x33};
    const struct {
        const char *name;
        std::function<bool()> attach;   // false: no tape attached
    } cases[] = {
        {"read-only file", [&] {
             write_file("t.k7", original);
             return ::chmod("t.k7", 0444) == 0 && to7_load_k7("t.k7");
         }},
        {"archive entry", [&] { return to7_load_k7_data(original); }},
        {"no tape, no k7 folder", [] { return false; }},
        {"no tape, a read-only k7 folder", [] { return !(::mkdir("k7", 0555) == 0 && ::chmod("k7", 0555) == 0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const machine_test::scoped_temp_dir here;
        to7_init_k7();
        const bool attached = c.attach();
        for (int command : {0x04, 0x08, 0x04}) {
            const result got = call(command, 0x99);
            EXPECT_EQ(got.carry, FLAG_C) << command;
            EXPECT_EQ(got.status, 0x80) << command;
        }
        EXPECT_FALSE(to7_k7.recording);
        EXPECT_EQ(to7_k7_take_new_tape(), "");
        if (attached) {
            EXPECT_EQ(read_back(), original);
        } else {
            EXPECT_FALSE(to7_k7.loaded);
        }
        if (exists("t.k7")) {
            EXPECT_EQ(read_host_file("t.k7"), original);
        }
        EXPECT_FALSE(exists("t.k7.bak"));
        if (exists("k7")) {
            EXPECT_TRUE(std::filesystem::is_empty("k7"));
            ::chmod("k7", 0755);
        }
    }
}

TEST_F(recording, with_no_tape_makes_a_new_one_that_replaces_no_file) {
    ASSERT_EQ(::mkdir("k7", 0755), 0);
    write_file("k7/tape.k7", {0x01});
    to7_k7_set_new_tape_name("");
    const std::vector<uint8_t> recorded = bytes_of(256, 3);
    ASSERT_TRUE(record(recorded));
    EXPECT_EQ(to7_k7_take_new_tape(), "k7/tape_1.k7");
    EXPECT_EQ(to7_k7_take_new_tape(), "");   // told once
    EXPECT_EQ(read_host_file("k7/tape_1.k7"), recorded);
    EXPECT_EQ(read_host_file("k7/tape.k7"), (std::vector<uint8_t>{0x01}));
    EXPECT_FALSE(exists("k7/tape_1.k7.bak"));   // nothing to keep
    EXPECT_EQ(to7_k7_counter(), 2);
    EXPECT_EQ(read_back(), recorded);

    // Named after the game, once the tape is gone.
    to7_init_k7();
    to7_k7_set_new_tape_name("game");
    ASSERT_TRUE(record({0x42}));
    EXPECT_EQ(to7_k7_take_new_tape(), "k7/game.k7");
    EXPECT_EQ(read_host_file("k7/game.k7"), (std::vector<uint8_t>{0x42}));
}

// A tape whose copy cannot be made is not recorded: the first byte refuses
// and the tape stays as it was.
TEST_F(recording, no_copy_no_recording) {
    const std::vector<uint8_t> original = {5, 6, 7};
    write_file("t.k7", original);
    ASSERT_TRUE(to7_load_k7("t.k7"));
    to7_set_write_hook([](to7_write_step step) { return step == to7_write_step::write ? ENOSPC : 0; });
    EXPECT_EQ(call(0x04).carry, 0);
    const result got = call(0x08, 0x99);
    to7_set_write_hook(nullptr);
    EXPECT_EQ(got.carry, FLAG_C);
    EXPECT_EQ(got.status, 0x80);
    EXPECT_EQ(read_host_file("t.k7"), original);
    EXPECT_FALSE(exists("t.k7.bak"));
    EXPECT_EQ(read_back(), original);
    // Once the copy can be made, the next byte records.
    to7_rewind_k7();
    ASSERT_TRUE(record({0x99}));
    EXPECT_EQ(read_host_file("t.k7.bak"), original);
    EXPECT_EQ(read_host_file("t.k7"), (std::vector<uint8_t>{0x99, 6, 7}));
}

// The size limit of the process stands for a full device: a write past it
// fails (EFBIG, the signal ignored).
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) : old_signal_(::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_signal_);
    }

private:
    rlimit old_;
    sighandler_t old_signal_;
};

TEST_F(recording, a_write_that_fails_keeps_what_was_recorded_before_it) {
    write_file("t.k7", bytes_of(10, 0));
    ASSERT_TRUE(to7_load_k7("t.k7"));
    const std::vector<uint8_t> recorded = bytes_of(150, 5);
    std::vector<result> got;
    {
        const file_size_limit full(100);
        EXPECT_EQ(call(0x04).carry, 0);
        for (uint8_t byte : recorded) got.push_back(call(0x08, byte));
    }
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].carry, i < 100 ? 0 : FLAG_C);
        EXPECT_EQ(got[i].status, i < 100 ? 0x55 : 0x80);
    }
    const std::vector<uint8_t> kept(recorded.begin(), recorded.begin() + 100);
    EXPECT_EQ(read_host_file("t.k7"), kept);
    EXPECT_EQ(read_host_file("t.k7.bak"), bytes_of(10, 0));
    EXPECT_EQ(to7_k7_counter(), 1);
    EXPECT_EQ(read_back(), kept);
}

// What ends a recording in progress (flushed to the device), and where each
// leaves the tape.
TEST_F(recording, ends_at_a_close_a_rewind_a_reset_a_state_or_another_tape) {
    write_file("other.k7", {0x77});
    const std::vector<uint8_t> recorded = bytes_of(10, 9);
    const struct {
        const char *name;
        std::function<void()> act;
        long long position;   // of t.k7 afterwards; -1: another tape is attached
    } cases[] = {
        {"close", [this] { EXPECT_EQ(call(0x10).carry, 0); }, 10},
        {"open for reading", [this] { EXPECT_EQ(call(0x01).carry, 0); }, 10},
        {"menu rewind", [] { to7_rewind_k7(); }, 0},
        {"soft reset", [] { to7_soft_reset(); }, 0},
        {"cold reset", [] { to7_cold_reset(); }, 0},
        {"state loaded", [] { EXPECT_TRUE(to7_load_state("s.stz")); }, 10},
        {"state loaded over a cold reset",
         [] { EXPECT_TRUE(to7_load_state("s.stz", to7_state_load::after_cold_reset)); }, 10},
        {"another tape", [] { EXPECT_TRUE(to7_load_k7("other.k7")); }, -1},
        {"step back of the time ring", [] { EXPECT_TRUE(to7_timeline_back()); }, 0},   // where it was taken
    };
    ASSERT_TRUE(to7_save_state("s.stz"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file("t.k7", bytes_of(20, 0));
        ASSERT_TRUE(to7_load_k7("t.k7"));
        to7_timeline_take();   // a state from before the recording
        EXPECT_EQ(call(0x04).carry, 0);
        for (uint8_t byte : recorded) EXPECT_EQ(call(0x08, byte).carry, 0);
        EXPECT_TRUE(to7_k7.recording);
        EXPECT_TRUE(to7_k7.unsynced);
        c.act();
        EXPECT_FALSE(to7_k7.recording);
        EXPECT_FALSE(to7_k7.unsynced);
        if (c.position >= 0) {
            EXPECT_EQ(to7_k7.position, c.position);
        } else {
            EXPECT_EQ(to7_k7.path, "other.k7");
        }
        std::vector<uint8_t> expected = recorded;
        const std::vector<uint8_t> rest = bytes_of(20, 0);
        expected.insert(expected.end(), rest.begin() + 10, rest.end());
        EXPECT_EQ(read_host_file("t.k7"), expected);
        std::remove("t.k7.bak");
    }
}

// roms/tape_recorder.asm, on every reset: reads the tape from where it is
// (at most 300 bytes), then records the 256 bytes n XOR 0x5A and closes,
// keeping each step's outcome in RAM.
class tape_recorder_program : public machine_fixture {
protected:
    void SetUp() override {
        rom = machine_test::rom_image::load("tape_recorder");
        ASSERT_EQ(start(), 1);
    }
    struct outcome {
        int read;             // bytes stored from 0x8000 (the 0xFF past the end included)
        int open_cc, open_status, recorded, close_cc;
        std::vector<uint8_t> bytes_read;
    };
    outcome run() {
        to7_soft_reset();
        run_frames(5);
        outcome o;
        o.read = (to7_peek(0x7000) << 8 | to7_peek(0x7001)) - 0x8000;
        o.open_cc = to7_peek(0x7002) & FLAG_C;
        o.open_status = to7_peek(0x7003);
        o.recorded = to7_peek(0x7004) << 8 | to7_peek(0x7005);
        o.close_cc = to7_peek(0x7008) & FLAG_C;
        for (int i = 0; i < o.read; ++i) o.bytes_read.push_back(to7_peek(0x8000 + i));
        return o;
    }
    static std::vector<uint8_t> pattern() {
        std::vector<uint8_t> out(256);
        for (int i = 0; i < 256; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(i ^ 0x5A);
        return out;
    }
};

TEST_F(tape_recorder_program, records_a_new_tape_then_into_it_and_a_locked_tape_refuses) {
    ASSERT_EQ(::mkdir("k7", 0755), 0);
    to7_k7_set_new_tape_name("");
    outcome o = run();
    EXPECT_EQ(o.read, 0);   // no tape: the first read fails
    EXPECT_EQ(o.open_cc, 0);
    EXPECT_EQ(o.recorded, 256);
    EXPECT_EQ(o.close_cc, 0);
    EXPECT_EQ(to7_k7_take_new_tape(), "k7/tape.k7");
    EXPECT_EQ(read_host_file("k7/tape.k7"), pattern());

    // Loaded again: read back, then recorded on at the position reached.
    ASSERT_TRUE(to7_load_k7("k7/tape.k7"));
    o = run();
    std::vector<uint8_t> read = pattern();
    read.push_back(0xFF);
    EXPECT_EQ(o.bytes_read, read);
    EXPECT_EQ(o.recorded, 256);
    std::vector<uint8_t> twice = pattern();
    twice.insert(twice.end(), read.begin(), read.end() - 1);
    EXPECT_EQ(read_host_file("k7/tape.k7"), twice);
    EXPECT_EQ(read_host_file("k7/tape.k7.bak"), pattern());

    // Read-only: opening for writing refuses, the file stays.
    const std::vector<uint8_t> locked(400, 0x33);
    write_file("locked.k7", locked);
    ASSERT_EQ(::chmod("locked.k7", 0444), 0);
    ASSERT_TRUE(to7_load_k7("locked.k7"));
    o = run();
    EXPECT_EQ(o.read, 300);
    EXPECT_EQ(o.open_cc, FLAG_C);
    EXPECT_EQ(o.open_status, 0x80);
    EXPECT_EQ(o.recorded, 0);
    EXPECT_EQ(read_host_file("locked.k7"), locked);
    EXPECT_FALSE(std::filesystem::exists("locked.k7.bak"));
}
}  // namespace
