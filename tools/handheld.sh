#!/usr/bin/env bash
# Builds Septante for the handheld (little-endian 32-bit MIPS Linux, MIPS32
# release 1 without an FPU), runs its tests on the MIPS binaries under
# qemu-user emulating that processor, and makes the folder to copy onto the
# device: build-handheld/package/septante. The program is linked statically:
# it needs nothing from the device but a Linux kernel.
#
#   tools/handheld.sh            target libraries (once), build, tests,
#                                package and its checks
#   tools/handheld.sh --no-tests target libraries, build, package and its
#                                checks, without the test programs
#
# Steps:
# 1. The toolchain and target libraries: tools/handheld_libs.sh builds them
#    from Debian's source packages once per machine, in a cache outside the
#    clone (musl, compiler-rt, libunwind, libc++, zlib, minizip, libpng, SDL
#    1.2, SDL_image, GoogleTest, all for -march=mips32 with soft float), and
#    reuses them while the sources and its recipe are unchanged.
# 2. The cross build with cmake/mipsel-linux-gnu.cmake and that toolchain,
#    SEPTANTE_STATIC_DEPS set: every program is linked with -static; CPU
#    clock control on, the PC keyboard's keys off. A build directory
#    configured with other libraries is made afresh.
# 3. The program and every test program must be static little-endian MIPS32
#    executables whose ELF header says release 1 (readelf -h: "mips32") and
#    soft float (readelf -A). The disassembly of the program, bench_loop and
#    bench_machine (what tools/mips_count.sh measures) must hold no
#    release-2 instruction and no floating-point one (see check_isa below).
# 4. ctest runs the tests through "qemu-mipsel -cpu 4KEcR1", a release-1
#    processor without an FPU, so an instruction the device cannot run fails
#    them. Excluded there, as they start other MIPS programs (no binfmt
#    handler is registered for qemu): the assembler's command-line test and
#    the death tests, which start the test program again.
# 5. Snapshots and thumbnails exchanged: the x86-64 build (HOST_BUILD, made if
#    missing, its state_exchange brought up to date) writes, the MIPS build
#    checks, and the other way round.
# 6. The packaged program must be static: `file` says so, `readelf -d` shows
#    no NEEDED entry and `readelf -l` no program interpreter. Then it is
#    started under "qemu-mipsel -cpu 4KEcR1" with SDL's dummy drivers and no
#    "to770.rom" (as a fresh install: the built-in free monitor runs), and
#    must still run after ten seconds and print nothing on standard error.
#
# Environment (defaults in brackets):
#   HANDHELD_BUILD    the build directory [build-handheld]
#   HANDHELD_ARCH     mips32, or mips32r2 for a release-2 handheld with an
#                     FPU: libraries and programs built for that, tests run
#                     on a 24Kf, no instruction check [mips32]
#   HOST_BUILD        the x86-64 build for step 5 [build-test]
#   SEPTANTE_CACHE, HANDHELD_MIRROR, HANDHELD_SUITE, HANDHELD_JOBS: see
#                     tools/handheld_libs.sh
# Needs clang-14, lld-14, llvm-14, binutils-mipsel-linux-gnu,
# linux-libc-dev-mipsel-cross, googletest, qemu-user, dpkg-dev, make
# (tools/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests=1
if [ "${1:-}" = --no-tests ]; then run_tests=0; fi

build=${HANDHELD_BUILD:-build-handheld}
host_build=${HOST_BUILD:-build-test}
arch=${HANDHELD_ARCH:-mips32}
jobs=${HANDHELD_JOBS:-$(nproc)}
case $arch in
    mips32) cpu=4KEcR1 ;;
    mips32r2) cpu=24Kf ;;
    *) echo "HANDHELD_ARCH: mips32 or mips32r2, not $arch" >&2; exit 1 ;;
esac
emulator=(qemu-mipsel -cpu "$cpu")

say() { printf '== %s\n' "$*"; }
seconds() { echo $(($(date +%s) - $1)); }

# --- 1. toolchain and target libraries
toolchain=$(HANDHELD_ARCH=$arch HANDHELD_JOBS=$jobs tools/handheld_libs.sh | tail -n 1)
sysroot=$toolchain/sysroot
say "toolchain and target libraries: $toolchain"

# --- 2. cross build
start=$(date +%s)
say "cross build $build"
deps=$sysroot/usr
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "SEPTANTE_STATIC_DEPS:STRING=$deps" "$build/CMakeCache.txt"; then
    say "$build was configured for other libraries: made afresh"
    rm -rf "$build"
fi
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mipsel-linux-gnu.cmake \
    -DSEPTANTE_CROSS_PREFIX="$toolchain/bin/mipsel-linux-musl-" \
    -DSEPTANTE_CC="$toolchain/bin/mipsel-linux-musl-clang" -DSEPTANTE_CXX="$toolchain/bin/mipsel-linux-musl-clang++" \
    -DSEPTANTE_SYSROOT="$sysroot" -DSEPTANTE_STATIC_DEPS="$deps" -DSEPTANTE_MARCH="$arch" \
    -DSEPTANTE_EMULATOR="$(IFS=';'; echo "${emulator[*]}")" -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "$run_tests" = 1 ]; then
    cmake --build "$build" -j "$jobs"
else
    # And what tools/mips_count.sh runs, for the instruction check.
    cmake --build "$build" -j "$jobs" --target septante bench_loop bench_machine
fi
cmake --build "$build" --target septante_package
say "built in $(seconds "$start") s"
package=$build/package/septante

# --- 3. the binaries: static, release 1, soft float, and no instruction the
# device lacks
# check_elf EXE: a static little-endian MIPS32 executable of the processor
# built for: ELF flags "mips32" (release 1; "mips32r2" for release 2), and
# for release 1 the soft-float ABI.
check_elf() {
    local kind flags fp
    kind=$(file -b "$1")
    flags=$(readelf -h "$1" | sed -n 's/^ *Flags: *//p')
    fp=$(readelf -A "$1" | sed -n 's/^FP ABI: *//p')
    if [[ $kind != *"ELF 32-bit LSB"*"MIPS, MIPS32"*"statically linked"* ]] || [[ $flags != *", $arch" ]] ||
       { [ "$arch" = mips32 ] && [ "$fp" != "Soft float" ]; }; then
        echo "not a static little-endian $arch executable${fp:+ ($fp)}: $1: $kind; flags $flags" >&2
        return 1
    fi
}
# Instructions a MIPS32 release-1 processor without an FPU cannot run, by
# objdump's names. The disassembly is made for release 2, whose additions
# objdump would otherwise show as ".word".
#   Release 2: ext ins (bit fields), seb seh wsbh (sign extension, byte
#   swap), rotr rotrv, di ei, ehb pause (hazard barrier, wait), jalr.hb
#   jr.hb, synci, rdpgpr wrpgpr, rdhwr, and the FPU's mfhc1 mthc1.
#   The FPU (coprocessor 1): loads and stores (lwc1 swc1 ldc1 sdc1 and the
#   indexed lwxc1 swxc1 ldxc1 sdxc1 luxc1 suxc1), moves (mfc1 mtc1 cfc1 ctc1
#   mfhc1 mthc1), branches (bc1f bc1t bc1fl bc1tl), moves on its condition
#   (movf movt), comparisons (c.COND.FMT) and every operation on a format
#   (add.s, mul.d, cvt.d.w, mov.s, madd.d ...: NAME.s, .d, .ps, .w, .l).
# Allowed: musl's "rdhwr v1,$29", which reads the thread pointer; Linux
# emulates it on processors without it (since MIPS Linux has had
# thread-local storage: 2.6.13 at the latest).
release2='ext|ins|seb|seh|wsbh|rotr|rotrv|di|ei|ehb|pause|jalr\.hb|jr\.hb|synci|rdpgpr|wrpgpr|rdhwr'
fpu='[ls][wd]c1|[ls][wdu]xc1|m[ft]h?c1|[ct]fc1|ctc1|bc1[ft]l?|mov[ft]|c\.[a-z]+\.[a-z]+|[a-z0-9]+(\.[a-z0-9]+)*\.(s|d|ps|w|l)'
check_isa() {
    local found
    found=$(mipsel-linux-gnu-objdump -d -m mips:isa32r2 --no-show-raw-insn "$1" |
        awk -F'\t' -v bad="^($release2|$fpu)\$" '
            $1 ~ /^ *[0-9a-f]+:$/ && $2 ~ bad && !($2 == "rdhwr" && $3 == "v1,$29") { n[$2]++ }
            END { for (m in n) printf "%s %d\n", m, n[m] }' | sort)
    if [ -n "$found" ]; then
        echo "$1 holds instructions a MIPS32 release-1 processor without an FPU cannot run:" >&2
        echo "$found" | sed 's/^/    /' >&2
        return 1
    fi
}
bad=0
checked=0
programs=("$build/septante" "$build/tools/bench_loop/bench_loop" "$build/tools/bench_machine/bench_machine")
if [ "$run_tests" = 1 ]; then
    while IFS= read -r exe; do programs+=("$exe"); done < <(
        find "$build/tests" -type f -perm -u+x \( -name '*_tests' -o -name 'fuzz_*' \)
        echo "$build/tests/crossendian/state_exchange")
fi
for exe in "${programs[@]}"; do
    checked=$((checked + 1))
    check_elf "$exe" || bad=1
done
[ "$bad" = 0 ] || exit 1
say "ELF: $checked programs are static little-endian $arch executables$([ "$arch" = mips32 ] && echo ", soft float")"
if [ "$arch" = mips32 ]; then
    for exe in "${programs[@]:0:3}"; do check_isa "$exe" || bad=1; done
    [ "$bad" = 0 ] || exit 1
    say "objdump: no release-2 or FPU instruction in septante, bench_loop, bench_machine (but musl's rdhwr v1,\$29)"
fi

# --- 4. the tests on the device's processor
if [ "$run_tests" = 1 ]; then
    start=$(date +%s)
    excluded='^(AsmCommandLine\.|AudioDeviceDeathTest\.|Startup\.(ASystemRomNameThatIsNoFile|HomeThatDoesNotFit|NoScreen|NoDisplayOnTheDesktop|ARomOfAnotherSize|FatalFailuresAfterTheScreen|TheScreenNeedsNoMouse)|Vkbd\.(MissingSkins|ADamagedPicture|APictureLargerThanTheScreen))'
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        ctest --test-dir "$build" --no-tests=error --output-on-failure -j "$jobs" -E "$excluded"
    say "tests under ${emulator[*]} in $(seconds "$start") s (excluded: $excluded)"

# --- 5. snapshots and thumbnails across byte orders
    # Brought up to date, as one built from older sources writes another
    # state format.
    if [ ! -f "$host_build/CMakeCache.txt" ]; then
        cmake -S . -B "$host_build" -DCMAKE_BUILD_TYPE=Debug -DSEPTANTE_SANITIZE=ON >/dev/null
    fi
    cmake --build "$host_build" -j "$jobs" --target state_exchange >/dev/null
    exchange=$build/exchange
    rm -rf "$exchange"
    "$host_build/tests/crossendian/state_exchange" write "$exchange/from_host"
    "${emulator[@]}" "$build/tests/crossendian/state_exchange" check "$exchange/from_host"
    "${emulator[@]}" "$build/tests/crossendian/state_exchange" write "$exchange/from_mips"
    "$host_build/tests/crossendian/state_exchange" check "$exchange/from_mips"
    say "snapshots and thumbnails agree between x86-64 and MIPS"
fi

# --- 6. the package: static, and it runs
exe=$package/septante
kind=$(file -b "$exe")
echo "$exe: $kind"
needed=$(readelf -d "$exe" | grep '(NEEDED)' || true)
interp=$(readelf -l "$exe" | grep -E '^ *INTERP|program interpreter' || true)
if [[ $kind != *"statically linked"* ]] || [ -n "$needed" ] || [ -n "$interp" ]; then
    echo "the packaged program is not static:" >&2
    printf '%s\n' "$kind" "$needed" "$interp" >&2
    exit 1
fi
say "the package's program is static (no NEEDED entry, no interpreter)"

trial=$build/package-trial
rm -rf "$trial"
cp -R "$package" "$trial"
set +e
(cd "$trial" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 10 "${emulator[@]}" ./septante >../package-trial.out 2>../package-trial.err)
status=$?
set -e
if [ "$status" != 124 ] || [ -s "$build/package-trial.err" ]; then
    echo "the packaged program did not keep running for 10 s (status $status):" >&2
    cat "$build/package-trial.out" "$build/package-trial.err" >&2
    exit 1
fi
say "the package ran for 10 s under ${emulator[*]}: $package"
