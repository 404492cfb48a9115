#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang's libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, then runs each one for a
# bounded time from its seed corpus. Fails on any crash, leak, hang
# (-timeout), out-of-memory or sanitizer report.
#
#   tools/fuzz.sh                       every target for 20 s (CI)
#   tools/fuzz.sh SECONDS               every target for SECONDS
#   tools/fuzz.sh SECONDS TARGET...     only those targets (k7 sap ...)
#
# Environment: FUZZ_BUILD, the build directory (build-fuzz); FUZZ_JOBS, how
# many targets run at once (the number of processors). Each target's corpus
# grows in FUZZ_BUILD/corpus/NAME, so a later run goes on from it; a
# failing input is kept as FUZZ_BUILD/crashes/NAME/crash-* (or leak-,
# timeout-, oom-), to be replayed with FUZZ_BUILD/tests/fuzz/fuzz_NAME FILE.
# Needs clang and libclang-rt-14-dev (Debian).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}

all_targets=(rom k7 sap memo7 snapshot thumbnail run_table kbd set help list_dir zip)
if [ $# -gt 0 ]; then targets=("$@"); else targets=("${all_targets[@]}"); fi

# Longest input per target: a little more than the largest valid file.
max_len() {
    case $1 in
        rom) echo 9000 ;;
        k7) echo 16384 ;;
        sap) echo 8192 ;;
        memo7) echo 70000 ;;
        snapshot) echo 340000 ;;
        zip) echo 65536 ;;
        thumbnail) echo 16384 ;;
        help) echo 16384 ;;
        *) echo 4096 ;;
    esac
}

for name in "${targets[@]}"; do
    if [ ! -d "tests/fuzz/corpus/$name" ]; then
        echo "fuzz.sh: unknown target $name" >&2
        exit 1
    fi
done
if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: clang++ not found (Debian packages clang and libclang-rt-14-dev)" >&2
    exit 1
fi

flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link"
mkdir -p "$build/logs"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None \
    -DSEPTANTE_SANITIZE=ON -DSEPTANTE_FUZZ=ON \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" >"$build/logs/cmake.log" 2>&1 ||
    { cat "$build/logs/cmake.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

run_target() {
    local name=$1 log=$build/logs/$1.log
    local corpus=$build/corpus/$name crashes=$build/crashes/$name/
    mkdir -p "$corpus" "$crashes"
    local seeds=(tests/fuzz/corpus/"$name")
    case $name in
        k7) seeds+=(tests/fixtures/k7) ;;
    esac
    local dict=()
    [ -f "tests/fuzz/$name.dict" ] && dict=("-dict=tests/fuzz/$name.dict")
    "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$(max_len "$name")" -print_final_stats=1 -artifact_prefix="$crashes" \
        "${dict[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1
    echo $? >"$build/logs/$name.status"
}

running=0
for name in "${targets[@]}"; do
    rm -f "$build/logs/$name.status"
    (set +e; run_target "$name") &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=0
printf '%-10s %10s %8s %8s  %s\n' target runs cov ft result
for name in "${targets[@]}"; do
    status=$(cat "$build/logs/$name.status" 2>/dev/null || echo missing)
    log=$build/logs/$name.log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1) || true
    last=$(grep -E '^#[0-9]+' "$log" | tail -1) || true
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last") || true
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last") || true
    if [ "$status" = 0 ]; then
        result=ok
    else
        result="FAILED (exit $status), see $log"
        failed=1
    fi
    printf '%-10s %10s %8s %8s  %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
if [ "$failed" -ne 0 ]; then
    for name in "${targets[@]}"; do
        log=$build/logs/$name.log
        if grep -qE 'ERROR: |fuzz check failed|runtime error|Timeout|out-of-memory' "$log"; then
            echo "=== $name"
            grep -E -A 30 'ERROR: |fuzz check failed|runtime error|Timeout|out-of-memory' "$log" | head -60 || true
        fi
    done
    exit 1
fi
