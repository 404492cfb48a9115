// Memo7 cartridge images: raw ROM content, 16 KB banks switched at 0x0000.
#pragma once

// Grows or shrinks the cartridge banks to `count` (1-4), zero-filling new
// ones. Returns 1, or 0 with error 1 set when memory runs out (the banks are
// then as before). Used by the cartridge load and the snapshot load.
int to7_cart_resize(int count);
