// Memo7 cartridge images: the input is the image, loaded over a one-bank
// cartridge inserted before. A refused image must leave the machine exactly
// as it was; an accepted one must fill the banks with the file and zeros,
// be selected by stores to 0x0000-0x3FFF through the bank mask, and then
// run (roms/cart_boot.asm jumps to 0x0000) without its bytes changing.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cartridge.h"
#include "fuzz_support.h"
#include "memory.h"
#include "to7.h"

namespace {

constexpr int bank_size = TO7_CART_BANK_SIZE;
constexpr int selectable[5] = {0, 0, 1, 2, 2};   // bank-select mask by bank count

bool valid_image(const uint8_t *data, size_t size) {
    return size > 0 && size <= 65536 && size % 4096 == 0 && std::memchr(data, 0x20, size) != nullptr;
}

// The image's bytes of bank b, zero-filled past the end of the file.
uint8_t image_byte(const uint8_t *data, size_t size, int bank, int offset) {
    const size_t at = static_cast<size_t>(bank) * bank_size + static_cast<size_t>(offset);
    return at < size ? data[at] : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::scoped_work_dir in_work_dir;
    static const std::vector<uint8_t> rom = fuzz::test_rom("cart_boot");
    fuzz::start_machine(rom);
    std::vector<uint8_t> previous(bank_size);
    for (int i = 0; i < bank_size; ++i) previous[i] = static_cast<uint8_t>(i * 7);
    previous[5] = 0x20;
    const std::string previous_path = fuzz::write_file("old.m7", previous);
    FUZZ_CHECK(to7_load_memo7(previous_path.c_str()), "a 16 KB image refused: %s", to7_error_text);
    to7_cold_reset();
    fuzz::run_until(-1, 1);

    const fuzz::machine_copy before = fuzz::copy_machine();
    const std::string path = fuzz::write_file("c.m7", data, size);
    const bool result = to7_load_memo7(path.c_str());
    const bool valid = valid_image(data, size);
    FUZZ_CHECK(result == valid, "an image of %zu bytes %s", size, valid ? "refused" : "accepted");
    if (fuzz::expect_valid) FUZZ_CHECK(result, "a seed image was refused: %s", to7_error_text);
    if (!valid) {
        const fuzz::machine_copy after = fuzz::copy_machine();
        FUZZ_CHECK(after == before, "a refused image changed the machine: %s", fuzz::difference(before, after).c_str());
        to7_release();
        return 0;
    }

    const int banks = static_cast<int>((size - 1) / bank_size + 1);
    const to7_mem_config_t &m = to7_mem_config;
    FUZZ_CHECK(m.cart_count == banks, "%d banks for an image of %zu bytes", m.cart_count, size);
    for (int b = 0; b < banks; ++b)
        for (int i = 0; i < bank_size; ++i)
            FUZZ_CHECK(m.cart_bank[b][i] == image_byte(data, size, b, i), "bank %d byte %d is 0x%02X", b, i,
                       m.cart_bank[b][i]);

    to7_cold_reset();
    for (int address = 0; address < 4; ++address) {
        to7_write_byte(address, 0);
        const int bank = address & selectable[banks];
        FUZZ_CHECK(to7_banking.cart_bank_sel == bank, "a store to 0x%04X selected bank %d of %d, not %d", address,
                   to7_banking.cart_bank_sel, banks, bank);
        for (int i = 0; i < bank_size; i += 97)
            FUZZ_CHECK(to7_read_byte(i) == image_byte(data, size, bank, i), "0x%04X of bank %d reads 0x%02X", i, bank,
                       to7_read_byte(i));
    }
    to7_write_byte(0x2000 + static_cast<int>(size % 0x2000), 0x55);
    FUZZ_CHECK(to7_banking.cart_bank_sel == (3 & selectable[banks]), "a store to 0x2000-0x3FFF selected a bank");

    // The cartridge's own code runs; processor stores never change it.
    to7_cold_reset();
    fuzz::run_until(-1, 2);
    for (int b = 0; b < banks; ++b)
        for (int i = 0; i < bank_size; i += 13)
            FUZZ_CHECK(m.cart_bank[b][i] == image_byte(data, size, b, i), "running changed bank %d byte %d", b, i);
    to7_release();
    return 0;
}

// Mostly keeps the size a multiple of 4096 with a space inside, so that
// images load and their banks are used.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t max_size, unsigned seed) {
    fuzz::rng rng(seed);
    size = LLVMFuzzerMutate(data, size, max_size);
    if (rng.below(4) != 0) {
        size_t rounded = (size + 4095) / 4096 * 4096;
        if (rounded == 0) rounded = 4096;
        if (rng.below(8) == 0) rounded += 4096;   // sometimes one granule too many
        rounded = std::min(rounded, max_size / 4096 * 4096);
        if (rounded > size) std::memset(data + size, 0, rounded - size);
        size = rounded;
    }
    if (size && rng.below(2)) data[rng.below(static_cast<uint32_t>(size))] = 0x20;
    return size;
}
