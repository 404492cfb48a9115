// ROM files: the input holds both images. Byte 0 picks the configuration
// (bit 0 set: 4, without the disk-controller ROM; clear: 5), bytes 1-2 give
// the length of "cd90-640.rom" (little-endian, cut to what follows), the
// rest is "to770.rom". After set-up the ROM bank must hold each file's
// first bytes, 0xFF where no file reached and the patches on top; then the
// ROM's code runs from its reset vector for a few frames, which leaves the
// ROM as it was.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "memory.h"
#include "to7.h"

namespace {

struct patch {
    int address;
    std::vector<uint8_t> bytes;
};

const patch patches[] = {
    {0xFD17, {0x25}}, {0xFD19, {0x3A}}, {0xFD25, {0x3C}}, {0xFD2D, {0x3B}},
    {0xF1F2, {0x02}}, {0xFBD3, {0x02, 0x39}}, {0xE12E, {0x02, 0x39}}, {0xE17D, {0x02, 0x39}},
    {0xE202, {0x02, 0x39}}, {0xE23F, {0x02, 0x39}}, {0xE30C, {0x02, 0x39}}, {0xE347, {0x02, 0x20, 0x21}},
    {0xF07C, {0x02, 0x39}},
};

// The ROM bank as set-up must leave it.
std::vector<uint8_t> expected_bank(const uint8_t *ext, size_t ext_size, const uint8_t *sys, size_t sys_size) {
    std::vector<uint8_t> bank(TO7_ROM_BANK_SIZE, 0xFF);
    std::memcpy(bank.data(), ext, std::min<size_t>(ext_size, TO7_EXT_ROM_SIZE));
    std::memcpy(bank.data() + TO7_EXT_ROM_SIZE, sys, std::min<size_t>(sys_size, TO7_SYS_ROM_SIZE));
    for (const patch &p : patches)
        std::copy(p.bytes.begin(), p.bytes.end(), bank.begin() + (p.address - 0xE000));
    return bank;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::scoped_work_dir in_work_dir;
    const bool with_disk = size == 0 || (data[0] & 1) == 0;
    const size_t declared = size >= 3 ? static_cast<size_t>(data[1] | data[2] << 8) : 0;
    const size_t rest = size >= 3 ? size - 3 : 0;
    const size_t ext_size = std::min(declared, rest);
    const uint8_t *ext = size >= 3 ? data + 3 : data;
    const uint8_t *sys = ext + ext_size;
    const size_t sys_size = rest - ext_size;

    fuzz::write_file("cd90-640.rom", ext, with_disk ? ext_size : 0);
    if (!with_disk) std::remove("cd90-640.rom");   // configuration 4 must not need it
    fuzz::write_file("to770.rom", sys, sys_size);

    const bool ok = to7_init(with_disk ? 5 : 4);
    // An empty ROM file is refused like a missing one, naming the file.
    const char *empty = with_disk && ext_size == 0 ? "cd90-640.rom" : sys_size == 0 ? "to770.rom" : nullptr;
    if (!ok) {
        FUZZ_CHECK(empty && std::strstr(to7_error_text, empty), "set-up failed: %s", to7_error_text);
        FUZZ_CHECK(!to7_ready, "a failed set-up left the machine ready");
        return 0;
    }
    FUZZ_CHECK(!empty, "set-up accepted an empty %s", empty);
    if (fuzz::expect_valid) FUZZ_CHECK(ok, "a seed ROM was refused: %s", to7_error_text);

    const std::vector<uint8_t> want = expected_bank(ext, with_disk ? ext_size : 0, sys, sys_size);
    const uint8_t *bank = to7_mem_config.rom_bank[0];
    for (int i = 0; i < TO7_ROM_BANK_SIZE; ++i)
        FUZZ_CHECK(bank[i] == want[i], "ROM byte 0x%04X is 0x%02X, not 0x%02X", 0xE000 + i, bank[i], want[i]);

    to7_build_palette();
    to7_cold_reset();
    fuzz::run_until(-1, 3);
    // Whatever the code did, the ROM stays as it was.
    for (int i = 0; i < TO7_ROM_BANK_SIZE; ++i)
        FUZZ_CHECK(bank[i] == want[i], "running changed ROM byte 0x%04X", 0xE000 + i);
    to7_release();
    return 0;
}
