#!/bin/sh
# Host instructions per emulated cycle (processor alone, three CPU-heavy
# programs and their geometric mean, first through the six callbacks alone,
# then with flat memory given as page tables too) and per emulated frame
# (whole machine, bench_machine's program and a display-heavy one), counted
# by valgrind's
# callgrind on a Release build. Each workload runs at two lengths and the
# figure is the difference of instructions over the difference of work, so
# start-up costs cancel out.
#
# Usage: tools/callgrind.sh [build directory, default build-callgrind]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-callgrind}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSEPTANTE_SANITIZE=OFF >/dev/null
cmake --build "$build" -j4 --target callgrind_run >/dev/null
run=$build/tools/callgrind/callgrind_run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# instructions KIND NAME COUNT: total host instructions of one run.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/out" "$run" "$1" "$2" "$3" >"$work/log" 2>&1 ||
        { cat "$work/log" >&2; exit 1; }
    sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$work/out"
}

cpu_short=1000000
cpu_long=5000000
frames_short=20
frames_long=120
for kind in cpu cpu-pages; do
    logsum=0
    for p in sieve crc16 muldiv; do
        a=$(instructions $kind $p $cpu_short)
        b=$(instructions $kind $p $cpu_long)
        per=$(echo "$a $b $cpu_short $cpu_long" | awk '{ printf "%.2f", ($2 - $1) / ($4 - $3) }')
        printf '%-9s %-8s %6s host instructions per emulated cycle\n' "$kind" "$p" "$per"
        logsum=$(echo "$logsum $per" | awk '{ printf "%.6f", $1 + log($2) }')
    done
    echo "$logsum $kind" | awk '{ printf "%-9s geomean  %6.2f host instructions per emulated cycle\n", $2, exp($1 / 3) }'
done
for p in bench display; do
    a=$(instructions machine $p $frames_short)
    b=$(instructions machine $p $frames_long)
    echo "$a $b $frames_short $frames_long $p" |
        awk '{ f = ($2 - $1) / ($4 - $3); printf "machine   %-8s %6.0f host instructions per frame (%.2f per cycle)\n", $5, f, f / 19968 }'
done
