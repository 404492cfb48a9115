// Memo7 cartridge images: raw ROM content, 16 KB banks switched at 0x0000.
//
// to7_load_memo7 (declared in to7.h) reads an image into the cartridge banks
// of to7_mem_config; the caller then cold-resets, which maps bank 0.
#pragma once

constexpr int TO7_CART_MAX_BANKS = 4;
constexpr int TO7_CART_MAX_SIZE = 65536;

// Grows or shrinks the cartridge banks to `count` (0-4), zero-filling new
// ones. Returns true, or false with error 1 set when memory runs out (the banks are
// then as before). Used by the cartridge load and the snapshot load. When the
// selected bank is freed, 0x0000-0x3FFF shows the blank area until the next
// bank selection or reset.
bool to7_cart_resize(int count);
