// Marks around the work that tools/mips_count.sh measures: the counter
// plugin counts the instructions executed between mips_count_mark(1) and
// mips_count_mark(2). A mark is a prctl with an option no kernel knows, so
// outside the counter it fails harmlessly with EINVAL.
#pragma once

#include <cstdint>

constexpr uint32_t mips_count_magic = 0x53455054u;   // "SEPT"

#if defined(__linux__) && !defined(MIPS_COUNT_PLUGIN)
#include <sys/prctl.h>
inline void mips_count_mark(int phase) { prctl(static_cast<int>(mips_count_magic), phase, 0, 0, 0); }
#endif
