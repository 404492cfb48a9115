#!/usr/bin/env bash
# MIPS instructions the handheld build executes per emulated frame, counted
# under qemu-user by a TCG plugin of the project's (tools/mips_count): for
# bench_loop's display-heavy program in the three render modes and in
# fast-forward, and for bench_machine's program (the machine alone).
#
# The counter is checked first on a loop of known length: two runs whose
# lengths differ by N passes of three instructions must differ by exactly
# 3 N instructions.
#
# The programs run on the processor the build was made for (the emulator
# recorded in the build: "qemu-mipsel -cpu 4KEcR1", release 1 without an
# FPU, for the default build). With --profile, a soft-float routine of the
# compiler's runtime (__adddf3, __mulsf3, __fixdfsi ...) among the busiest
# functions of a run fails the script: floating point has no place in the
# frame path of a processor without an FPU.
#
# Usage: tools/mips_count.sh [--profile N] [frames, default 100]
#   --profile N  also list the N functions that executed the most
#                instructions in each measured run
# Environment: HANDHELD_BUILD [build-handheld]; the handheld build is made by
# tools/handheld.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

profile=0
if [ "${1:-}" = --profile ]; then profile=$2; shift 2; fi
frames=${1:-100}
build=${HANDHELD_BUILD:-build-handheld}
[ -f "$build/CMakeCache.txt" ] || { echo "no handheld build at $build: run tools/handheld.sh first" >&2; exit 1; }
emulator=$(sed -n 's/^SEPTANTE_EMULATOR:STRING=//p' "$build/CMakeCache.txt")
[ -n "$emulator" ] || { echo "$build records no emulator (SEPTANTE_EMULATOR)" >&2; exit 1; }
read -r -a emulator <<<"${emulator//;/ }"
cmake --build "$build" -j "${HANDHELD_JOBS:-$(nproc)}" --target bench_loop bench_machine mips_count_check >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
plugin=$work/libmips_count.so
"${CXX:-g++}" -std=c++20 -O2 -Wall -Wextra -shared -fPIC -o "$plugin" tools/mips_count/counter.cpp

# counts PROGRAM ARGS...: the counts of the program's windows, one a line.
counts() {
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        "${emulator[@]}" -plugin "$plugin,profile=$profile" "$@" >"$work/out" 2>"$work/err" ||
        { cat "$work/out" "$work/err" >&2; exit 1; }
    sed -n 's/^mips_count: \([0-9]*\) instructions$/\1/p' "$work/err"
}

# profile_of K: the functions of the program's K-th window (from 1); a
# soft-float routine among them is noted in $work/soft_float.
profile_of() {
    [ "$profile" -gt 0 ] || return 0
    awk -v k="$1" '/^mips_count: [0-9]* instructions$/ { w++; next }
                   w == k && /^mips_count: .*%/ { sub(/^mips_count: /, "    "); print }' "$work/err" |
        tee -a "$work/profiles"
}
# The compiler runtime's names: an operation, then the formats (sf, df, tf
# for float, double, long double; si, di for integers).
soft_float='^__(add|sub|mul|div|neg|fix|float|extend|trunc|eq|ne|lt|le|gt|ge|unord|cmp|pow)[a-z]*[sdt]f[a-z]*[0-9]*$'

short=$(counts "$build/tools/mips_count/mips_count_check" 1000)
long=$(counts "$build/tools/mips_count/mips_count_check" 101000)
if [ $((long - short)) != 300000 ]; then
    echo "the counter is off: 100000 passes of 3 instructions counted $((long - short))" >&2
    exit 1
fi
echo "counter check: 100000 passes of 3 instructions counted 300000"

per_frame() { awk -v n="$1" -v f="$frames" 'BEGIN { printf "%.3f M", n / f / 1e6 }'; }
i=0
for n in $(counts "$build/tools/bench_loop/bench_loop" "$frames" 1 1); do
    name=$(echo normal fit full fast-forward | cut -d' ' -f$((i + 1)))
    printf 'bench_loop    %-12s %s MIPS instructions per emulated frame\n' "$name" "$(per_frame "$n")"
    i=$((i + 1))
    profile_of "$i"
done
[ "$i" = 4 ] || { echo "bench_loop gave $i counts, not 4" >&2; exit 1; }
n=$(counts "$build/tools/bench_machine/bench_machine" "$frames" 1)
printf 'bench_machine %-12s %s MIPS instructions per emulated frame\n' "" "$(per_frame "$n")"
profile_of 1

if [ "$profile" -gt 0 ] && awk -v re="$soft_float" '$NF ~ re { print; n++ } END { exit n == 0 }' \
       "$work/profiles" >"$work/soft_float"; then
    echo "soft-float routines among the busiest functions:" >&2
    sort -u "$work/soft_float" >&2
    exit 1
fi
