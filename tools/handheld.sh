#!/usr/bin/env bash
# Builds Septante for the handheld (little-endian 32-bit MIPS Linux), runs its
# tests on the MIPS binaries under qemu-user, and makes the folder to copy
# onto the device: build-handheld/package/septante. The program is linked
# statically: it needs nothing from the device but a Linux kernel.
#
#   tools/handheld.sh            sysroot and static libraries (once), build,
#                                tests, package and its checks
#   tools/handheld.sh --no-tests sysroot, static libraries, build, package and
#                                the static check only
#
# Steps:
# 1. The sysroot (build-handheld-sysroot, made once): Debian's mipsel C and
#    C++ libraries, SDL 1.2, SDL_image, libpng and zlib with their
#    dependencies extracted by mmdebstrap, then the -dev packages (headers,
#    static libraries, pkg-config files, minizip, GoogleTest) downloaded and
#    unpacked beside them. Its absolute symbolic links are made relative, so
#    that they resolve inside the sysroot (else the linker finds static
#    libraries instead). Its stamp, .complete, lists the packages it holds:
#    a sysroot that lacks -dev packages of the list below (one made before
#    they were added) gets them unpacked into it; one whose other packages
#    differ is made afresh.
# 2. The static libraries (build-handheld-deps, made once per sysroot).
#    Debian's static SDL needs the X11, PulseAudio, ALSA and libcaca
#    libraries, its SDL_image libjpeg, libtiff and libwebp, so both are built
#    here from Debian's source packages (apt-get source with a private apt
#    configuration of deb-src entries for the same mirrors as the sysroot):
#    SDL 1.2 with Debian's patches and only the framebuffer console and dummy
#    video drivers, the OSS and dummy audio drivers, the Linux joystick and
#    no shared-object loading; SDL_image from its upstream tarball with the
#    PNG loader alone. Both -march=mips32, no PIC. libpng, zlib and
#    minizip are Debian's static archives from the sysroot. lib/pkgconfig
#    gets the pkg-config files of all five for a static link (private
#    libraries included, absolute paths); those of the sysroot's libraries
#    are written on every run, so that packages added to the sysroot are
#    found without building SDL again.
# 3. The cross build with cmake/mipsel-linux-gnu.cmake, SEPTANTE_STATIC_DEPS
#    set: every program is linked with -static; CPU clock control on, the PC
#    keyboard's keys off. A build directory configured otherwise is made
#    afresh. The test programs' links warn that GoogleTest's result
#    streaming (getaddrinfo, never used here) would need glibc's shared
#    libraries; the program's own link has no such warning.
# 4. `file` must call the program and every test program a little-endian
#    MIPS32 executable, statically linked; ctest runs the tests through
#    qemu-mipsel -L <sysroot>. Excluded there, as they start other MIPS
#    programs (no binfmt handler is registered for qemu): the assembler's
#    command-line test and the death tests, which start the test program
#    again.
# 5. Snapshots and thumbnails exchanged: the x86-64 build (HOST_BUILD, made if
#    missing) writes, the MIPS build checks, and the other way round.
# 6. The packaged program must be static: `file` says so, `readelf -d` shows
#    no NEEDED entry and `readelf -l` no program interpreter. Then it is
#    started under plain qemu-user (no sysroot) with SDL's dummy drivers and
#    no "to770.rom" (as a fresh install: the built-in free monitor runs), and
#    must still run after ten seconds and print nothing on standard error.
#
# Environment (defaults in brackets):
#   HANDHELD_BUILD    the build directory [build-handheld]
#   HANDHELD_SYSROOT  the sysroot; an existing one is used as it is
#                     [build-handheld-sysroot]
#   HANDHELD_DEPS     the static libraries, remade when the sysroot is
#                     [build-handheld-deps]
#   HANDHELD_SUITE    Debian release of the sysroot [bookworm]
#   HANDHELD_MIRROR   the Debian mirror [empty: the build machine's own apt
#                     sources]
#   HOST_BUILD        the x86-64 build for step 5 [build-test]
#   SEPTANTE_CROSS_PREFIX, SEPTANTE_MARCH, SEPTANTE_EMULATOR: see the
#                     toolchain file (another compiler, -march=mips32 ...)
# Needs g++-mipsel-linux-gnu, qemu-user, mmdebstrap, dpkg-dev and make
# (tools/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests=1
if [ "${1:-}" = --no-tests ]; then run_tests=0; fi

build=${HANDHELD_BUILD:-build-handheld}
sysroot=${HANDHELD_SYSROOT:-build-handheld-sysroot}
deps=${HANDHELD_DEPS:-build-handheld-deps}
suite=${HANDHELD_SUITE:-bookworm}
# The build machine's own apt sources unless a mirror is given.
mirror=()
if [ -n "${HANDHELD_MIRROR:-}" ]; then mirror=("$HANDHELD_MIRROR")
elif [ -f /etc/apt/sources.list.d/debian.sources ]; then mirror=(/etc/apt/sources.list.d/debian.sources)
elif [ -f /etc/apt/sources.list ]; then mirror=(/etc/apt/sources.list)
fi
host_build=${HOST_BUILD:-build-test}
jobs=$(nproc)
cross=${SEPTANTE_CROSS_PREFIX:-mipsel-linux-gnu-}
march=${SEPTANTE_MARCH-mips32}
absolute() { mkdir -p "$(dirname "$1")" && echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
sysroot=$(absolute "$sysroot")
deps=$(absolute "$deps")

say() { printf '== %s\n' "$*"; }
seconds() { echo $(($(date +%s) - $1)); }

# --- 1. sysroot
runtime_packages=libc6-dev,libstdc++-12-dev,linux-libc-dev,libsdl1.2debian,libsdl-image1.2,libpng16-16,zlib1g
dev_packages=(libsdl1.2-dev libsdl-image1.2-dev libpng-dev zlib1g-dev libminizip-dev libgtest-dev)
# The stamp's lines: "runtime LIST", then "dev PACKAGE" for each -dev package.
stamp_text() {
    echo "runtime $runtime_packages"
    printf 'dev %s\n' "$@"
}
# unpack_dev PACKAGE...: downloads the mipsel packages with the sysroot's own
# package lists and unpacks them into it; absolute symbolic links made
# relative (/usr/lib/.../libz.so -> /lib/.../libz.so.1 and the like).
unpack_dev() {
    rm -rf "$sysroot.debs"
    mkdir -p "$sysroot.debs"
    (cd "$sysroot.debs" && apt-get -q -o Dir="$sysroot" -o Dir::State::status="$sysroot/var/lib/dpkg/status" \
        -o APT::Architecture=mipsel -o APT::Architectures=mipsel download "$@")
    for deb in "$sysroot.debs"/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
    rm -rf "$sysroot.debs"
    find "$sysroot" -path "$sysroot/dev" -prune -o -type l -lname '/*' -print |
        while IFS= read -r link; do
            target=$(readlink "$link")
            ln -sfnr "$sysroot$target" "$link"
        done
}
wanted_stamp=$(stamp_text "${dev_packages[@]}")
if [ -f "$sysroot/.complete" ] && [ "$(cat "$sysroot/.complete")" != "$wanted_stamp" ]; then
    # A stamp without lines comes from before the lists were recorded: its
    # runtime packages were these, its -dev packages are taken as missing.
    recorded_runtime=$(sed -n 's/^runtime //p' "$sysroot/.complete")
    if [ -n "$recorded_runtime" ] && [ "$recorded_runtime" != "$runtime_packages" ]; then
        say "sysroot $sysroot holds other packages: made afresh"
        rm -f "$sysroot/.complete"
    else
        missing_dev=()
        for p in "${dev_packages[@]}"; do
            grep -qxF "dev $p" "$sysroot/.complete" || missing_dev+=("$p")
        done
        start=$(date +%s)
        say "sysroot $sysroot: adding ${missing_dev[*]}"
        unpack_dev "${missing_dev[@]}"
        # The stamp keeps its time: the libraries SDL was built against
        # (step 2) have not changed, only packages were added.
        cp -p "$sysroot/.complete" "$sysroot/.complete.old"
        echo "$wanted_stamp" >"$sysroot/.complete"
        touch -r "$sysroot/.complete.old" "$sysroot/.complete"
        rm -f "$sysroot/.complete.old"
        say "sysroot extended in $(seconds "$start") s"
    fi
fi
if [ ! -f "$sysroot/.complete" ]; then
    start=$(date +%s)
    say "sysroot $sysroot ($suite, mipsel)"
    rm -rf "$sysroot" "$sysroot.debs"
    mmdebstrap --quiet --variant=extract --arch=mipsel --skip=cleanup/apt/lists \
        --include="$runtime_packages" "$suite" "$sysroot" "${mirror[@]}"
    unpack_dev "${dev_packages[@]}"
    echo "$wanted_stamp" >"$sysroot/.complete"
    say "sysroot made in $(seconds "$start") s"
fi

# --- 2. static SDL 1.2 and SDL_image
# static_pc SRC DEST PREFIX [REQUIRES]: SRC's pkg-config file for a static
# link: prefix replaced, the private libraries and requirements made public.
static_pc() {
    awk -v prefix="$3" -v extra="${4:-}" '
        /^prefix=/ { print "prefix=" prefix; next }
        /^Libs(\.private)?:/ { sub(/^[^:]*:/, ""); libs = libs $0; next }
        /^Requires(\.private)?:/ { sub(/^[^:]*:/, ""); if ($0 ~ /[^ ]/) req = req (req == "" ? "" : ",") $0; next }
        { print }
        END {
            if (extra != "") req = req (req == "" ? " " : ", ") extra
            print "Requires:" req
            print "Libs:" libs
        }' "$1" >"$2"
}
triple=${cross%-}
triple=${triple##*/}
pc=$deps/lib/pkgconfig
# The pkg-config files of the sysroot's own static libraries.
sysroot_pcs() {
    local lib=$sysroot/usr/lib/$triple/pkgconfig
    static_pc "$lib/zlib.pc" "$pc/zlib.pc" "$sysroot/usr"
    static_pc "$lib/libpng16.pc" "$pc/libpng16.pc" "$sysroot/usr"
    ln -sf libpng16.pc "$pc/libpng.pc"
    static_pc "$lib/minizip.pc" "$pc/minizip.pc" "$sysroot/usr"
}
if [ ! -f "$deps/.complete" ] || [ "$sysroot/.complete" -nt "$deps/.complete" ] ||
   [ "$(cat "$deps/.complete")" != "$sysroot" ]; then
    start=$(date +%s)
    say "static SDL 1.2 and SDL_image $deps"
    work=$deps.work
    rm -rf "$deps" "$work"
    mkdir -p "$deps" "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
    # deb-src entries for the sysroot's mirrors, in an apt configuration of
    # the build's own: the machine's apt setup is left alone.
    if [ -n "${HANDHELD_MIRROR:-}" ]; then
        echo "deb-src $HANDHELD_MIRROR $suite main" >"$work/apt/sources.list"
    elif [[ ${mirror[0]:-} == *.sources ]]; then
        sed 's/^Types:.*/Types: deb-src/' "${mirror[0]}" >"$work/apt/sources.list.d/debian.sources"
        : >"$work/apt/sources.list"
    elif [ ${#mirror[@]} -gt 0 ]; then
        sed -n 's/^deb /deb-src /p' "${mirror[0]}" >"$work/apt/sources.list"
    else
        echo "no apt sources to take the source packages from: set HANDHELD_MIRROR" >&2
        exit 1
    fi
    apt=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts="$work/apt/sources.list.d"
         -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache"
         -o APT::Sandbox::User="$(id -un)")
    apt-get -qq "${apt[@]}" update
    # SDL with Debian's patches; SDL_image as the upstream tarball alone,
    # whose PNG loader builds as it is.
    (cd "$work" && apt-get -qq "${apt[@]}" source --download-only libsdl1.2 &&
        apt-get -qq "${apt[@]}" source --download-only --tar-only sdl-image1.2) >/dev/null
    # apt has checked the files against the signed Sources index, so the
    # .dsc's own signature (no Debian keyring here) is not checked again.
    (cd "$work" && dpkg-source --no-check --no-copy -x libsdl1.2_*.dsc sdl >/dev/null &&
        mkdir sdl-image && tar -xzf sdl-image1.2_*.orig.tar.gz -C sdl-image --strip-components=1)

    configure=(--build="$(gcc -dumpmachine)" --host="$triple" --prefix="$deps"
               --disable-shared --enable-static
               CC="${cross}gcc --sysroot=$sysroot" CFLAGS="-O2${march:+ -march=$march} -fno-pie" LDFLAGS="-no-pie")
    # pkg-config sees only the folder's own files, never the build machine's.
    mkdir -p "$pc"
    export PKG_CONFIG_LIBDIR=$pc PKG_CONFIG_SYSROOT_DIR=
    (cd "$work/sdl" && ./configure "${configure[@]}" \
        --disable-loadso --disable-sdl-dlopen --disable-rpath --disable-cdrom \
        --enable-oss --enable-dummyaudio --disable-alsa --disable-esd --disable-pulseaudio \
        --disable-arts --disable-nas --disable-diskaudio \
        --enable-video-fbcon --enable-video-dummy --disable-video-x11 --disable-dga \
        --disable-video-dga --disable-video-directfb --disable-video-ps2gs --disable-video-ps3 \
        --disable-video-ggi --disable-video-svga --disable-video-aalib --disable-video-caca \
        --disable-video-opengl --disable-video-nanox --disable-video-qtopia \
        --disable-video-picogui --disable-video-wscons --disable-video-xbios \
        --disable-video-gem --disable-video-vgl --disable-video-photon \
        --disable-input-tslib --disable-pth --disable-nasm --disable-altivec --disable-ipod &&
        make -j "$jobs" && make install) >"$work/sdl.log" 2>&1 ||
        { tail -n 30 "$work/sdl.log" >&2; echo "SDL build failed: $work/sdl.log" >&2; exit 1; }
    for driver in SDL_VIDEO_DRIVER_FBCON SDL_VIDEO_DRIVER_DUMMY SDL_AUDIO_DRIVER_OSS SDL_AUDIO_DRIVER_DUMMY \
                  SDL_THREAD_PTHREAD SDL_TIMER_UNIX SDL_LOADSO_DISABLED; do
        grep -q "^#define $driver 1" "$deps/include/SDL/SDL_config.h" ||
            { echo "SDL was configured without $driver: $work/sdl.log" >&2; exit 1; }
    done
    sysroot_pcs
    mv "$pc/sdl.pc" "$work/sdl.pc"
    static_pc "$work/sdl.pc" "$pc/sdl.pc" "$deps"
    (cd "$work/sdl-image" && ./configure "${configure[@]}" \
        --with-sdl-prefix="$deps" --disable-sdltest --enable-png --disable-png-shared \
        --disable-bmp --disable-gif --disable-jpg --disable-lbm --disable-pcx --disable-pnm \
        --disable-tga --disable-tif --disable-xcf --disable-xpm --disable-xv --disable-webp &&
        grep -q -- '-DLOAD_PNG=1' Makefile && make -j "$jobs" && make install) >"$work/sdl-image.log" 2>&1 ||
        { tail -n 30 "$work/sdl-image.log" >&2; echo "SDL_image build failed: $work/sdl-image.log" >&2; exit 1; }
    mv "$pc/SDL_image.pc" "$work/SDL_image.pc"
    static_pc "$work/SDL_image.pc" "$pc/SDL_image.pc" "$deps" libpng
    unset PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR
    rm -rf "$work"
    echo "$sysroot" >"$deps/.complete"
    say "static libraries made in $(seconds "$start") s"
fi
sysroot_pcs

# --- 3. cross build
start=$(date +%s)
say "cross build $build"
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "SEPTANTE_STATIC_DEPS:STRING=$deps" "$build/CMakeCache.txt"; then
    say "$build was configured for another link: made afresh"
    rm -rf "$build"
fi
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mipsel-linux-gnu.cmake \
    -DSEPTANTE_SYSROOT="$sysroot" -DSEPTANTE_STATIC_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release >/dev/null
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

# --- 4. the binaries and their tests
if [ "$run_tests" = 1 ]; then
    bad=0
    checked=0
    while IFS= read -r exe; do
        checked=$((checked + 1))
        kind=$(file -b "$exe")
        if [[ $kind != *"ELF 32-bit LSB"*"MIPS, MIPS32"*"statically linked"* ]]; then
            echo "not a static little-endian MIPS32 executable: $exe: $kind" >&2
            bad=1
        fi
    done < <(printf '%s\n' "$build/septante"; find "$build/tests" -type f -perm -u+x -name '*_tests'; \
             find "$build/tests" -type f -perm -u+x -name 'fuzz_*'; echo "$build/tests/crossendian/state_exchange")
    [ "$bad" = 0 ] || exit 1
    say "file: $checked programs are static little-endian MIPS32 executables"

    start=$(date +%s)
    excluded='^(AsmCommandLine\.|AudioDeviceDeathTest\.|Startup\.(ASystemRomNameThatIsNoFile|HomeThatDoesNotFit|NoScreen|ARomOfAnotherSize|FatalFailuresAfterTheScreen|TheScreenNeedsNoMouse)|Vkbd\.(MissingSkins|ADamagedPicture|APictureLargerThanTheScreen))'
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        ctest --test-dir "$build" --no-tests=error --output-on-failure -j "$jobs" -E "$excluded"
    say "tests under qemu in $(seconds "$start") s (excluded: $excluded)"

    # --- 5. snapshots and thumbnails across byte orders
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
kernel=$(sed -n 's/.*for GNU\/Linux \([0-9.]*\).*/\1/p' <<<"$kind")
say "the package's program is static (no NEEDED entry, no interpreter; Linux ${kernel:-?} or later)"

# No sysroot given to qemu: the program must find everything in itself.
trial_emulator=(qemu-mipsel)
if [ -n "${SEPTANTE_EMULATOR+set}" ]; then trial_emulator=("${emulator[@]}"); fi
trial=$build/package-trial
rm -rf "$trial"
cp -R "$package" "$trial"
set +e
(cd "$trial" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 10 "${trial_emulator[@]}" ./septante >../package-trial.out 2>../package-trial.err)
status=$?
set -e
if [ "$status" != 124 ] || [ -s "$build/package-trial.err" ]; then
    echo "the packaged program did not keep running for 10 s (status $status):" >&2
    cat "$build/package-trial.out" "$build/package-trial.err" >&2
    exit 1
fi
say "the package ran for 10 s under qemu-user: $package"
