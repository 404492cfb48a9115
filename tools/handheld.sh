#!/usr/bin/env bash
# Builds Septante for the handheld (little-endian 32-bit MIPS Linux), runs its
# tests on the MIPS binaries under qemu-user, and makes the folder to copy
# onto the device: build-handheld/package/septante.
#
#   tools/handheld.sh            sysroot (once), build, tests, package and its check
#   tools/handheld.sh --no-tests sysroot, build and package only
#
# Steps:
# 1. The sysroot (build-handheld-sysroot, made once): Debian's mipsel C and
#    C++ libraries, SDL 1.2, SDL_image, libpng and zlib with their
#    dependencies extracted by mmdebstrap, then the -dev packages (headers,
#    pkg-config files, GoogleTest) downloaded and unpacked beside them. Its
#    absolute symbolic links are made relative, so that they resolve inside
#    the sysroot (else the linker finds static libraries instead).
# 2. The cross build with cmake/mipsel-linux-gnu.cmake: CPU clock control on,
#    the PC keyboard's keys off.
# 3. `file` must call the program and every test program a little-endian
#    MIPS32 executable; ctest runs the tests through qemu-mipsel -L <sysroot>.
#    Excluded there, as they start other MIPS programs (no binfmt handler is
#    registered for qemu): the assembler's command-line test and the death
#    tests, which start the test program again.
# 4. Snapshots and thumbnails exchanged: the x86-64 build (HOST_BUILD, made if
#    missing) writes, the MIPS build checks, and the other way round.
# 5. The package, started under qemu-user with SDL's dummy drivers and the
#    demo firmware as "to770.rom", must still run after ten seconds and
#    print nothing on standard error.
#
# Environment (defaults in brackets):
#   HANDHELD_BUILD    the build directory [build-handheld]
#   HANDHELD_SYSROOT  the sysroot; an existing one is used as it is
#                     [build-handheld-sysroot]
#   HANDHELD_SUITE    Debian release of the sysroot [bookworm]
#   HANDHELD_MIRROR   the Debian mirror [empty: the build machine's own apt
#                     sources]
#   HOST_BUILD        the x86-64 build for step 4 [build-test]
#   SEPTANTE_CROSS_PREFIX, SEPTANTE_MARCH, SEPTANTE_EMULATOR: see the
#                     toolchain file (another compiler, -march=mips32 ...)
# Needs g++-mipsel-linux-gnu, qemu-user and mmdebstrap (tools/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests=1
if [ "${1:-}" = --no-tests ]; then run_tests=0; fi

build=${HANDHELD_BUILD:-build-handheld}
sysroot=${HANDHELD_SYSROOT:-build-handheld-sysroot}
suite=${HANDHELD_SUITE:-bookworm}
# The build machine's own apt sources unless a mirror is given.
mirror=()
if [ -n "${HANDHELD_MIRROR:-}" ]; then mirror=("$HANDHELD_MIRROR")
elif [ -f /etc/apt/sources.list.d/debian.sources ]; then mirror=(/etc/apt/sources.list.d/debian.sources)
elif [ -f /etc/apt/sources.list ]; then mirror=(/etc/apt/sources.list)
fi
host_build=${HOST_BUILD:-build-test}
jobs=$(nproc)
mkdir -p "$(dirname "$sysroot")"
sysroot=$(cd "$(dirname "$sysroot")" && pwd)/$(basename "$sysroot")

say() { printf '== %s\n' "$*"; }
seconds() { echo $(($(date +%s) - $1)); }

# --- 1. sysroot
runtime_packages=libc6-dev,libstdc++-12-dev,linux-libc-dev,libsdl1.2debian,libsdl-image1.2,libpng16-16,zlib1g
dev_packages=(libsdl1.2-dev libsdl-image1.2-dev libpng-dev zlib1g-dev libgtest-dev)
if [ ! -f "$sysroot/.complete" ]; then
    start=$(date +%s)
    say "sysroot $sysroot ($suite, mipsel)"
    rm -rf "$sysroot" "$sysroot.debs"
    mmdebstrap --quiet --variant=extract --arch=mipsel --skip=cleanup/apt/lists \
        --include="$runtime_packages" "$suite" "$sysroot" "${mirror[@]}"
    mkdir -p "$sysroot.debs"
    # The sysroot's own package lists, so that the mipsel packages are found.
    (cd "$sysroot.debs" && apt-get -q -o Dir="$sysroot" -o Dir::State::status="$sysroot/var/lib/dpkg/status" \
        -o APT::Architecture=mipsel -o APT::Architectures=mipsel download "${dev_packages[@]}")
    for deb in "$sysroot.debs"/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
    rm -rf "$sysroot.debs"
    # /usr/lib/.../libz.so -> /lib/.../libz.so.1 and the like.
    find "$sysroot" -path "$sysroot/dev" -prune -o -type l -lname '/*' -print |
        while IFS= read -r link; do
            target=$(readlink "$link")
            ln -sfnr "$sysroot$target" "$link"
        done
    touch "$sysroot/.complete"
    say "sysroot made in $(seconds "$start") s"
fi

# --- 2. cross build
start=$(date +%s)
say "cross build $build"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mipsel-linux-gnu.cmake \
    -DSEPTANTE_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "$run_tests" = 1 ]; then
    cmake --build "$build" -j "$jobs"
else
    cmake --build "$build" -j "$jobs" --target septante
fi
cmake --build "$build" --target septante_package
say "built in $(seconds "$start") s"
package=$build/package/septante

emulator=(qemu-mipsel -L "$sysroot")
if [ -n "${SEPTANTE_EMULATOR+set}" ]; then read -r -a emulator <<<"${SEPTANTE_EMULATOR//;/ }"; fi

# --- 3. the binaries and their tests
if [ "$run_tests" = 1 ]; then
    bad=0
    checked=0
    while IFS= read -r exe; do
        checked=$((checked + 1))
        kind=$(file -b "$exe")
        if [[ $kind != *"ELF 32-bit LSB"*"MIPS, MIPS32"* ]]; then
            echo "not a little-endian MIPS32 executable: $exe: $kind" >&2
            bad=1
        fi
    done < <(printf '%s\n' "$build/septante"; find "$build/tests" -type f -perm -u+x -name '*_tests'; \
             find "$build/tests" -type f -perm -u+x -name 'fuzz_*'; echo "$build/tests/crossendian/state_exchange")
    [ "$bad" = 0 ] || exit 1
    say "file: $checked programs are little-endian MIPS32"

    start=$(date +%s)
    excluded='^(AsmCommandLine\.|AudioDeviceDeathTest\.|Startup\.(WithoutTheSystemRom|HomeThatDoesNotFit|NoScreen|ARomOfAnotherSize)|Vkbd\.(MissingSkins|AMissingOrDamagedPicture))'
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        ctest --test-dir "$build" --no-tests=error --output-on-failure -j "$jobs" -E "$excluded"
    say "tests under qemu in $(seconds "$start") s (excluded: $excluded)"

    # --- 4. snapshots and thumbnails across byte orders
    if [ ! -x "$host_build/tests/crossendian/state_exchange" ]; then
        cmake -S . -B "$host_build" -DCMAKE_BUILD_TYPE=Debug -DSEPTANTE_SANITIZE=ON >/dev/null
        cmake --build "$host_build" -j "$jobs" --target state_exchange
    fi
    exchange=$build/exchange
    rm -rf "$exchange"
    "$host_build/tests/crossendian/state_exchange" write "$exchange/from_host"
    "${emulator[@]}" "$build/tests/crossendian/state_exchange" check "$exchange/from_host"
    "${emulator[@]}" "$build/tests/crossendian/state_exchange" write "$exchange/from_mips"
    "$host_build/tests/crossendian/state_exchange" check "$exchange/from_mips"
    say "snapshots and thumbnails agree between x86-64 and MIPS"
fi

# --- 5. the package runs
trial=$build/package-trial
rm -rf "$trial"
cp -R "$package" "$trial"
cp "$build/data/demo/to770.rom" "$trial/to770.rom"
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
say "the package ran for 10 s under qemu-user: $package"
