// The counter's own check: a loop of known length between the two marks.
// Each pass is three instructions (subtract, branch, the branch's delay
// slot), so a run of N passes counts 3 N plus a constant (the marks' own
// code); tools/mips_count.sh runs it at two lengths and checks the
// difference.
#include <cstdlib>

#include "marks.h"

int main(int argc, char **argv) {
    unsigned n = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1000;
    mips_count_mark(1);
    if (n) {
#if defined(__mips__)
        __asm__ volatile(
            ".set push\n.set noreorder\n"
            "1: addiu %0, %0, -1\n"
            "   bnez %0, 1b\n"
            "   nop\n"
            ".set pop\n"
            : "+r"(n));
#else
        while (n) {
            __asm__ volatile("" : "+r"(n));
            --n;
        }
#endif
    }
    mips_count_mark(2);
    return 0;
}
