// K7 cassette images: the input is the tape. The test program
// (tests/machine/roms/cassette_read.asm) reads it through the ROM's cassette
// routine and stores every byte from 0x8000 on until the routine reports the
// end; the bytes stored must be the file's, then the 0xFF of the first read
// past the end. Then the counter, a rewind and a partial read are checked,
// and a recording at the position that read reached: the file holds the
// tape with the recorded bytes over it, the ".bak" the tape as it was.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cassette.h"
#include "fuzz_support.h"
#include "memory.h"
#include "to7.h"
#include "traps.h"

namespace {

constexpr int program_done = 0xF815;   // the program's wait loop
constexpr int buffer = 0x8000;
constexpr size_t capacity = 0x9EFE - buffer;   // below the program's return address on the stack
constexpr int k7_command = 0x6029;
constexpr int k7_status = 0x602A;

// One call of the cassette routine, as the ROM makes it: command 2 reads,
// 4 opens for writing, 8 records B, 16 closes.
struct read_result {
    int byte;
    bool carry;
};
read_result call(int command, int b = -1) {
    to7_poke(k7_command, static_cast<uint8_t>(command));
    cpu6809_regs r{};
    r.b = b;
    to7_k7_trap(&r);
    return {r.b, (r.cc & TO7_CC_C) != 0};
}
read_result read_byte() { return call(2); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::scoped_work_dir in_work_dir;
    static const std::vector<uint8_t> rom = fuzz::test_rom("cassette_read");
    fuzz::start_machine(rom);

    // A tape attached before is replaced by the new one.
    const uint8_t old_tape[] = {0x5A, 0xA5};
    const std::string old_path = fuzz::write_file("old.k7", old_tape, sizeof old_tape);
    FUZZ_CHECK(to7_load_k7(old_path.c_str()), "a 2-byte tape refused: %s", to7_error_text);
    const std::string path = fuzz::write_file("t.k7", data, size);
    std::remove((path + ".bak").c_str());   // the copy an earlier input's recording made
    FUZZ_CHECK(to7_load_k7(path.c_str()), "a tape of %zu bytes refused: %s", size, to7_error_text);

    // About 30 cycles per byte: a frame reads some 650 of them. The first
    // 32 KB go to 0x8000-0xFFFF; what follows wraps round to 0x0000 and
    // overwrites the ROM's variables, the command byte included.
    const size_t unwrapped = 0x8000;
    const bool finished = fuzz::run_until(program_done, 3 + static_cast<int>(std::min(size, unwrapped) / 300));
    const size_t stored = size <= unwrapped ? std::min(size, capacity) : 0;
    for (size_t i = 0; i < stored; ++i)
        FUZZ_CHECK(to7_peek(buffer + static_cast<int>(i)) == data[i],
                   "tape byte %zu read as 0x%02X, the file has 0x%02X", i, to7_peek(buffer + static_cast<int>(i)), data[i]);
    if (size < capacity) {
        FUZZ_CHECK(finished, "a tape of %zu bytes still being read (PC 0x%04X)", size, fuzz::cpu_pc());
        FUZZ_CHECK(to7_peek(buffer + static_cast<int>(size)) == 0xFF, "the first read past the end gave 0x%02X",
                   to7_peek(buffer + static_cast<int>(size)));
        FUZZ_CHECK(to7_peek(k7_status) == 0x80, "status 0x%02X at the end of the tape", to7_peek(k7_status));
        FUZZ_CHECK(to7_k7_counter() == static_cast<int>(size / 100), "counter %d at the end of a %zu-byte tape",
                   to7_k7_counter(), size);
        const read_result after = read_byte();
        FUZZ_CHECK(after.carry, "a read after the end succeeded");
    }

    // Rewind, read part of the tape again, look at the counter, rewind:
    // the tape is back at its first byte whatever the counter showed.
    to7_rewind_k7();
    FUZZ_CHECK(to7_k7_counter() == 0, "counter %d after a rewind", to7_k7_counter());
    const size_t part = size ? fuzz::hash(data, size) % (std::min<size_t>(size, 1000) + 1) : 0;
    for (size_t i = 0; i < part; ++i) {
        const read_result r = read_byte();
        FUZZ_CHECK(!r.carry && r.byte == data[i], "byte %zu read again as 0x%02X (carry %d), the file has 0x%02X", i,
                   r.byte, r.carry, data[i]);
    }
    FUZZ_CHECK(to7_k7_counter() == static_cast<int>(part / 100), "counter %d after %zu bytes", to7_k7_counter(), part);
    to7_rewind_k7();
    const read_result first = read_byte();
    FUZZ_CHECK(!first.carry && first.byte == (size ? data[0] : 0xFF), "first byte after a rewind 0x%02X (carry %d)",
               first.byte, first.carry);

    // Recording where the partial read ended, over the tape and past its end.
    to7_rewind_k7();
    for (size_t i = 0; i < part; ++i) read_byte();
    std::vector<uint8_t> expected(data, data + size);
    const uint32_t seed = fuzz::hash(data, size);
    const size_t count = 1 + seed % 200;
    expected.resize(std::max(size, part + count));
    FUZZ_CHECK(!call(4).carry, "opening for writing refused: status 0x%02X", to7_peek(k7_status));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = static_cast<uint8_t>(seed >> (i % 4 * 8)) ^ static_cast<uint8_t>(i);
        expected[part + i] = byte;
        FUZZ_CHECK(!call(8, byte).carry, "recording byte %zu refused: status 0x%02X", i, to7_peek(k7_status));
    }
    FUZZ_CHECK(!call(16).carry, "closing refused");
    FUZZ_CHECK(to7_k7_counter() == static_cast<int>((part + count) / 100), "counter %d after recording to %zu",
               to7_k7_counter(), part + count);
    FUZZ_CHECK(fuzz::read_file(path) == expected, "the tape file after recording %zu bytes at %zu", count, part);
    FUZZ_CHECK(fuzz::read_file(path + ".bak") == std::vector<uint8_t>(data, data + size),
               "the .bak is not the tape as it was");
    to7_rewind_k7();
    for (size_t i = 0; i < expected.size(); ++i) {
        const read_result r = read_byte();
        FUZZ_CHECK(!r.carry && r.byte == expected[i], "byte %zu read back as 0x%02X (carry %d), recorded 0x%02X", i,
                   r.byte, r.carry, expected[i]);
    }

    to7_release();
    return 0;
}
