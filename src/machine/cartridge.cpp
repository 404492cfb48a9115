// Memo7 cartridge images.
#include "cartridge.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host_file.h"
#include "memory.h"
#include "to7.h"

namespace {

constexpr int size_granule = 4096;
constexpr uint8_t required_byte = 0x20;   // every image holds a space

}  // namespace

// New banks are allocated before any is freed or the count changes, so running out of memory only
// has to undo this call's own allocations. Going from 1 to 3 allocates banks 1 and 2; going from 3
// to 1 frees them.
bool to7_cart_resize(int count) {
    to7_mem_config_t &m = to7_mem_config;
    if (count < 0 || count > TO7_CART_MAX_BANKS) return to7_set_error(TO7_ERR_FORMAT, nullptr);
    const int old_count = m.cart_count;
    for (int i = old_count; i < count; ++i) {
        m.cart_bank[i] = static_cast<uint8_t *>(std::calloc(1, TO7_CART_BANK_SIZE));
        if (!m.cart_bank[i]) {
            for (int j = old_count; j < i; ++j) { std::free(m.cart_bank[j]); m.cart_bank[j] = nullptr; }
            return to7_set_error(TO7_ERR_ALLOC, nullptr);
        }
    }
    for (int i = count; i < old_count; ++i) { std::free(m.cart_bank[i]); m.cart_bank[i] = nullptr; }
    m.cart_count = count;
    // Never leave pages pointing into a freed bank.
    if (count < old_count && to7_banking.cart_bank_sel >= count) to7_map_cart();
    return true;
}

bool to7_load_memo7(const char *path) {
    to7_file f = to7_open_regular(path);
    if (!f) return to7_set_error(TO7_ERR_OPEN, nullptr);

    // One byte more than the largest image tells an oversized file apart.
    std::vector<uint8_t> image(TO7_CART_MAX_SIZE + 1);
    const size_t size = std::fread(image.data(), 1, image.size(), f.get());
    // An empty file passes the size tests, but the search over zero bytes finds nothing and
    // refuses it, which keeps size - 1 below from wrapping.
    if (size > TO7_CART_MAX_SIZE || size % size_granule != 0 ||
        std::memchr(image.data(), required_byte, size) == nullptr)
        return to7_set_error(TO7_ERR_FORMAT, nullptr);

    // Rounds up to whole banks: 16384 bytes give 1, 20480 give 2.
    const int banks = static_cast<int>((size - 1) / TO7_CART_BANK_SIZE + 1);
    if (!to7_cart_resize(banks)) return false;
    for (int i = 0; i < banks; ++i) {
        const size_t start = static_cast<size_t>(i) * TO7_CART_BANK_SIZE;
        const size_t length = std::min<size_t>(size - start, TO7_CART_BANK_SIZE);
        std::memcpy(to7_mem_config.cart_bank[i], image.data() + start, length);
        // Banks kept from an earlier cartridge still hold its bytes, so the tail is cleared: with
        // 20480 bytes, bank 1 takes 4096 and zeroes 12288.
        std::memset(to7_mem_config.cart_bank[i] + length, 0, TO7_CART_BANK_SIZE - length);
    }
    // Reached only once the banks have changed; a refused image leaves the timeline alone.
    to7_timeline_clear();
    return true;
}
