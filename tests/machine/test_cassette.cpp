// Cassette over K7 images: the trapped byte routine, loads, rewind, counter.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "media_files.h"
#include "traps.h"

namespace {

using machine_test::machine_fixture;
using media_test::fixture;
using media_test::read_host_file;
using machine_test::write_file;

constexpr int FLAG_C = 0x01;
constexpr int K7_COMMAND = 0x6029, K7_STATUS = 0x602A;

struct result {
    int b, carry, status;
};

class cassette : public machine_fixture {
protected:
    void SetUp() override { ASSERT_EQ(start(), 1); }

    // One call of the cassette routine with `command` at 0x6029.
    result call(int command = 2) {
        to7_poke(K7_COMMAND, static_cast<uint8_t>(command));
        to7_poke(K7_STATUS, 0x55);
        cpu6809_regs r{};
        r.pc = 0xF07D;
        r.b = 0x5A;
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
    write_file("t.k7", {0x01, 0x3C, 0x00});
    ASSERT_TRUE(to7_load_k7("t.k7"));
    const result expected[] = {
        {0x01, 0, 0x55}, {0x3C, 0, 0x55}, {0x00, 0, 0x55}, {0xFF, 0, 0x55},   // end of file reads 0xFF once
        {0x5A, FLAG_C, 0x80}, {0x5A, FLAG_C, 0x80},
    };
    for (const result &e : expected) {
        const result got = call();
        EXPECT_EQ(got.b, e.b);
        EXPECT_EQ(got.carry, e.carry);
        EXPECT_EQ(got.status, e.status);
    }
    to7_rewind_k7();
    EXPECT_EQ(call().b, 0x01);
}

TEST_F(cassette, commands) {
    write_file("t.k7", {0x42});
    ASSERT_TRUE(to7_load_k7("t.k7"));
    const struct {
        int command;
        result expected;
    } cases[] = {
        {0x01, {0x5A, 0, 0x01}}, {0x04, {0x5A, FLAG_C, 0x80}}, {0x08, {0x5A, FLAG_C, 0x80}},
        {0x00, {0x5A, 0, 0x10}}, {0x03, {0x5A, 0, 0x10}}, {0x1F, {0x5A, 0, 0x10}},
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
        EXPECT_EQ(call().carry, FLAG_C);
        EXPECT_EQ(to7_k7_counter(), static_cast<int>(bytes.size() / 100));
    }
}

// roms/cassette_read.asm calls the cassette routine until it reports the
// end, storing each byte from 0x8000 on, then waits at 0xF815.
class cassette_program : public machine_fixture {};

TEST_F(cassette_program, rom_loop_reads_the_tape) {
    rom = machine_test::rom_image::load("cassette_read");
    ASSERT_EQ(start(), 1);
    const std::string path = fixture("k7/xmessner_tests_symbols.k7");
    const std::vector<uint8_t> bytes = read_host_file(path);
    ASSERT_TRUE(to7_load_k7(path.c_str()));
    run_frames(4);
    for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(to7_peek(0x8000 + static_cast<int>(i)), bytes[i]) << i;
    EXPECT_EQ(to7_peek(0x8000 + static_cast<int>(bytes.size())), 0xFF);
    cpu6809_regs r;
    cpu6809_get_regs(&r);
    EXPECT_EQ(r.x, 0x8000 + static_cast<int>(bytes.size()) + 1);
    EXPECT_EQ(r.pc, 0xF815);
}

}  // namespace
