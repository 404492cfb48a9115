#!/usr/bin/env bash
# Builds the handheld's target toolchain and libraries from Debian's source
# packages, once per machine, into a cache outside the clone, and prints the
# folder's path as its last line. The handheld (a JZ4740-class SoC) is MIPS32
# release 1 without an FPU: everything here is compiled with
# -march=mips32 -msoft-float, so no release-2 and no floating-point
# instruction is linked into the programs.
#
#   tools/handheld_libs.sh     prints the folder, building it first if needed
#
# What is built, with Debian's clang 14 for mipsel-linux-musl (no compiler is
# built):
#   musl (the C library; its configure picks the mipsel-sf variant from
#   __mips_soft_float), from the orig tarball and Debian's patches;
#   compiler-rt's builtins (soft-float arithmetic, 64-bit division),
#   libunwind, libc++abi and libc++, from llvm-toolchain-14's orig tarball
#   (only those subtrees are extracted);
#   zlib, and minizip from zlib's contrib/minizip; libpng;
#   SDL 1.2 with Debian's patches and only the framebuffer console and dummy
#   video drivers, the OSS and dummy audio drivers and the Linux joystick, no
#   shared-object loading; SDL_image (orig tarball) with the PNG loader alone;
#   GoogleTest from the googletest package's source (/usr/src/googletest).
# The kernel's headers come from linux-libc-dev-mipsel-cross. Linking is done
# by ld.lld.
#
# musl reads the thread pointer with "rdhwr $3,$29" (written as a .word for
# release 1): the one release-2 instruction in the programs. Linux emulates
# it on processors without it (since MIPS Linux has had thread-local
# storage: 2.6.13 at the latest), and qemu-user runs it.
#
# The folder: CACHE/mipsel-ARCH-musl1.2.3-llvm14.0.6-HASH, where HASH is
# made of the versions of the sources, compilers and headers and of this
# script's own text (the recipe): a changed recipe or a new Debian source
# version builds a new folder, unchanged ones are reused by every build and
# CI run. Its stamp, .complete, lists what the hash was made of. It holds
#   bin/      mipsel-linux-musl-clang, -clang++ (the compiler with every
#             target flag), -ar, -ranlib, -nm, -strip
#   clang/    the compiler's resource folder: its headers, the builtins
#   sysroot/  /usr/include, /usr/lib (static archives only), pkg-config
#             files for a static link with absolute paths in
#             /usr/lib/pkgconfig, GoogleTest's CMake package
# The folder's paths are absolute: it is not to be moved. The downloaded
# sources stay in CACHE/sources for the next recipe.
#
# Environment (defaults in brackets):
#   SEPTANTE_CACHE    the cache [${XDG_CACHE_HOME:-$HOME/.cache}/septante]
#   HANDHELD_ARCH     mips32 (release 1, soft float) or mips32r2 (release 2
#                     with an FPU, for newer handhelds) [mips32]
#   HANDHELD_SUITE    Debian release of the sources when HANDHELD_MIRROR is
#                     given [bookworm]
#   HANDHELD_MIRROR   the Debian mirror [empty: the build machine's own apt
#                     sources]
#   HANDHELD_JOBS     parallel jobs [nproc]
# Needs clang-14, lld-14, llvm-14, cmake, make, dpkg-dev, xz-utils, googletest,
# linux-libc-dev-mipsel-cross (tools/install-deps.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
recipe=$here/$(basename "$0")

cache=${SEPTANTE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/septante}
arch=${HANDHELD_ARCH:-mips32}
suite=${HANDHELD_SUITE:-bookworm}
jobs=${HANDHELD_JOBS:-$(nproc)}
case $arch in
    mips32) float=-msoft-float; variant=mips32-sf ;;
    mips32r2) float=-mhard-float; variant=mips32r2-hf ;;
    *) echo "HANDHELD_ARCH: mips32 or mips32r2, not $arch" >&2; exit 1 ;;
esac
say() { printf '== %s\n' "$*" >&2; }

mkdir -p "$cache/sources"
cache=$(cd "$cache" && pwd)
sources=$cache/sources

# --- the source packages' versions, from a private apt configuration of
# deb-src entries for the machine's mirrors (its own apt setup is left alone)
aptdir=$sources/apt
mkdir -p "$aptdir/sources.list.d" "$aptdir/lists/partial" "$aptdir/cache/archives/partial"
: >"$aptdir/sources.list"
rm -f "$aptdir/sources.list.d/"*
if [ -n "${HANDHELD_MIRROR:-}" ]; then
    echo "deb-src $HANDHELD_MIRROR $suite main" >"$aptdir/sources.list"
elif [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$aptdir/sources.list.d/debian.sources"
elif [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$aptdir/sources.list"
else
    echo "no apt sources to take the source packages from: set HANDHELD_MIRROR" >&2
    exit 1
fi
apt=(-o Dir::Etc::SourceList="$aptdir/sources.list" -o Dir::Etc::SourceParts="$aptdir/sources.list.d"
     -o Dir::State::Lists="$aptdir/lists" -o Dir::Cache="$aptdir/cache"
     -o APT::Sandbox::User="$(id -un)")
# Lists from an earlier run serve when the mirror cannot be reached.
if ! apt-get -qq "${apt[@]}" update 2>"$aptdir/update.err"; then
    if ls "$aptdir/lists/"*Sources* >/dev/null 2>&1; then
        say "apt-get update failed: the source lists of an earlier run are used"
    else
        cat "$aptdir/update.err" >&2
        exit 1
    fi
fi
# files SOURCE [--tar-only]: the names of the files apt-get source would fetch.
files() {
    apt-get -qq "${apt[@]}" source --print-uris --only-source "$@" | awk '{ print $2 }'
}
# The Debian packages with their patches; llvm and SDL_image as their
# upstream tarballs alone (llvm's Debian patches are for Debian's own build).
musl_files=$(files musl)
zlib_files=$(files zlib)
png_files=$(files libpng1.6)
sdl_files=$(files libsdl1.2)
image_files=$(files sdl-image1.2 --tar-only)
llvm_files=$(files llvm-toolchain-14 --tar-only)
for f in musl_files zlib_files png_files sdl_files image_files llvm_files; do
    [ -n "${!f}" ] || { echo "no source package for ${f%_files} in the apt sources" >&2; exit 1; }
done
dsc() { grep '\.dsc$' <<<"$1"; }
orig() { grep '\.orig\.tar\.' <<<"$1" | grep -v '\.asc$'; }
installed() { dpkg-query -W -f='${Package} ${Version}\n' "$@"; }
stamp=$(
    echo "arch $arch $float"
    for f in "$musl_files" "$zlib_files" "$png_files" "$sdl_files"; do echo "source $(dsc "$f")"; done
    for f in "$image_files" "$llvm_files"; do echo "source $(orig "$f")"; done
    installed googletest linux-libc-dev-mipsel-cross clang-14 lld-14 | sed 's/^/package /'
    echo "recipe $(sha256sum <"$recipe" | cut -c1-64)"
)
musl_version=$(dsc "$musl_files" | sed 's/^musl_\(.*\)-[^-]*\.dsc$/\1/')
llvm_version=$(orig "$llvm_files" | sed 's/^llvm-toolchain-14_\(.*\)\.orig\..*$/\1/')
hash=$(sha256sum <<<"$stamp" | cut -c1-12)
prefix=$cache/mipsel-$variant-musl$musl_version-llvm$llvm_version-$hash

if [ -f "$prefix/.complete" ] && [ "$(cat "$prefix/.complete")" = "$stamp" ]; then
    echo "$prefix"
    exit 0
fi

# One build at a time per cache; a second run waits, then finds it made.
exec 9>"$cache/.lock"
flock 9
if [ -f "$prefix/.complete" ] && [ "$(cat "$prefix/.complete")" = "$stamp" ]; then
    echo "$prefix"
    exit 0
fi

start=$(date +%s)
say "target libraries for $arch ($float): $prefix"
rm -rf "$prefix"
work=$prefix/build
logs=$prefix/logs
sysroot=$prefix/sysroot
mkdir -p "$work" "$logs" "$prefix/bin" "$prefix/clang/lib/linux" "$prefix/no-gcc" "$sysroot/usr/include" "$sysroot/usr/lib"
# step NAME COMMAND...: runs COMMAND with its output in logs/NAME.log.
step() {
    local name=$1
    shift
    say "  $name"
    if ! "$@" >"$logs/$name.log" 2>&1; then
        tail -n 30 "$logs/$name.log" >&2
        echo "building $name failed: $logs/$name.log" >&2
        exit 1
    fi
}

(cd "$sources" && apt-get -qq "${apt[@]}" source --download-only --only-source musl &&
    apt-get -qq "${apt[@]}" source --download-only --only-source zlib &&
    apt-get -qq "${apt[@]}" source --download-only --only-source libpng1.6 &&
    apt-get -qq "${apt[@]}" source --download-only --only-source libsdl1.2 &&
    apt-get -qq "${apt[@]}" source --download-only --only-source --tar-only sdl-image1.2 &&
    apt-get -qq "${apt[@]}" source --download-only --only-source --tar-only llvm-toolchain-14) >/dev/null
# apt has checked the files against the signed Sources index, so the .dsc's
# own signature (no Debian keyring here) is not checked again.
unpack_dsc() { dpkg-source --no-check --no-copy -x "$sources/$(dsc "$1")" "$work/$2" >/dev/null; }
unpack_dsc "$musl_files" musl
unpack_dsc "$zlib_files" zlib
unpack_dsc "$png_files" libpng
unpack_dsc "$sdl_files" sdl
mkdir "$work/sdl-image" "$work/llvm"
tar -xzf "$sources/$(orig "$image_files")" -C "$work/sdl-image" --strip-components=1
tar -xJf "$sources/$(orig "$llvm_files")" -C "$work/llvm" --strip-components=1 --wildcards \
    --exclude='*/test/*' --exclude='*/benchmarks/*' --exclude='*/docs/*' \
    '*/cmake/*' '*/runtimes/*' '*/compiler-rt/lib/builtins/*' '*/compiler-rt/include/*' \
    '*/libunwind/*' '*/libcxxabi/*' '*/libcxx/*' '*/llvm/utils/llvm-lit/*' '*/llvm/utils/lit/*'

# --- the compiler: Debian's clang with every target flag, its own resource
# folder (the builtins are added below) and no GCC installation, so that
# neither the build machine's nor a cross GCC's headers and libraries are
# ever taken. It links statically, as there are no shared libraries.
bin=$prefix/bin
cc_flags="--target=mipsel-linux-musl -march=$arch $float -fno-pic --sysroot=$sysroot
 -resource-dir=$prefix/clang --gcc-toolchain=$prefix/no-gcc -rtlib=compiler-rt -unwindlib=libunwind
 -fuse-ld=lld -static -no-pie -Wno-unused-command-line-argument"
cc_flags=$(echo $cc_flags)
ln -s "$(clang-14 -print-resource-dir)/include" "$prefix/clang/include"
printf '#!/bin/sh\nexec clang-14 %s "$@"\n' "$cc_flags" >"$bin/mipsel-linux-musl-clang"
printf '#!/bin/sh\nexec clang++-14 %s -stdlib=libc++ -nostdinc++ -isystem %s "$@"\n' \
    "$cc_flags" "$sysroot/usr/include/c++/v1" >"$bin/mipsel-linux-musl-clang++"
chmod +x "$bin/mipsel-linux-musl-clang" "$bin/mipsel-linux-musl-clang++"
for tool in ar ranlib nm strip; do ln -s "$(command -v "llvm-$tool-14")" "$bin/mipsel-linux-musl-$tool"; done
CC=$bin/mipsel-linux-musl-clang
CXX=$bin/mipsel-linux-musl-clang++
export AR=$bin/mipsel-linux-musl-ar RANLIB=$bin/mipsel-linux-musl-ranlib NM=$bin/mipsel-linux-musl-nm
# pkg-config sees only the sysroot's files, never the build machine's.
export PKG_CONFIG_LIBDIR=$sysroot/usr/lib/pkgconfig PKG_CONFIG_SYSROOT_DIR='' PKG_CONFIG_PATH=''
cmake_target=(-G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Linux
    -DCMAKE_SYSTEM_PROCESSOR=mips -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX"
    -DCMAKE_ASM_COMPILER="$CC" -DCMAKE_AR="$AR" -DCMAKE_RANLIB="$RANLIB" -DCMAKE_NM="$NM"
    -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY -DCMAKE_INSTALL_PREFIX="$sysroot/usr"
    -DCMAKE_FIND_ROOT_PATH="$sysroot" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY)

# --- kernel headers, the C library
# The headers of the kernel's user interface, as Linux installs them; scsi/
# is musl's own.
for d in /usr/mipsel-linux-gnu/include/{asm,asm-generic,drm,linux,misc,mtd,rdma,sound,video,xen}; do
    cp -R "$d" "$sysroot/usr/include/"
done
step musl sh -c "cd '$work/musl' && ./configure --prefix=/usr --target=mipsel-linux-musl --disable-shared \
    CC='$CC' AR='$AR' RANLIB='$RANLIB' CFLAGS='-O2' && make -j$jobs && make install DESTDIR='$sysroot'"
grep -qx 'ARCH = mips' "$work/musl/config.mak" &&
    grep -qx "SUBARCH = el$([ "$arch" = mips32 ] && echo -sf)" "$work/musl/config.mak" ||
    { echo "musl configured for another variant: $work/musl/config.mak" >&2; exit 1; }
# OSS: glibc's <sys/soundcard.h> is the kernel's.
echo '#include <linux/soundcard.h>' >"$sysroot/usr/include/sys/soundcard.h"
# musl registers its constructors through .init_array and needs no
# crtbegin/crtend, which clang links all the same: empty ones.
: >"$work/empty.c"
"$CC" -c "$work/empty.c" -o "$sysroot/usr/lib/crtbegin.o"
for crt in crtbeginT.o crtend.o; do cp "$sysroot/usr/lib/crtbegin.o" "$sysroot/usr/lib/$crt"; done

# --- the compiler's runtime: builtins, unwinder, C++ library
step builtins sh -c "mkdir -p '$work/builtins' && cd '$work/builtins' &&
    cmake $(printf "'%s' " "${cmake_target[@]}") -DCMAKE_C_COMPILER_TARGET=mipsel-linux-musl \
        -DCMAKE_ASM_COMPILER_TARGET=mipsel-linux-musl -DCOMPILER_RT_DEFAULT_TARGET_ONLY=ON \
        -DLLVM_CONFIG_PATH=/usr/bin/llvm-config-14 -DCOMPILER_RT_OS_DIR=linux \
        -DCMAKE_INSTALL_PREFIX='$prefix/clang' '$work/llvm/compiler-rt/lib/builtins' &&
    make -j$jobs && make install"
[ -f "$prefix/clang/lib/linux/libclang_rt.builtins-mipsel.a" ] ||
    { echo "the builtins are not where clang looks: $logs/builtins.log" >&2; exit 1; }
step runtimes sh -c "mkdir -p '$work/runtimes' && cd '$work/runtimes' &&
    cmake $(printf "'%s' " "${cmake_target[@]}") -DLLVM_ENABLE_RUNTIMES='libunwind;libcxxabi;libcxx' \
        -DLLVM_CONFIG_PATH=/usr/bin/llvm-config-14 \
        -DLIBUNWIND_ENABLE_SHARED=OFF -DLIBUNWIND_USE_COMPILER_RT=ON -DLIBUNWIND_INCLUDE_TESTS=OFF \
        -DLIBUNWIND_INCLUDE_DOCS=OFF \
        -DLIBCXXABI_ENABLE_SHARED=OFF -DLIBCXXABI_USE_LLVM_UNWINDER=ON -DLIBCXXABI_ENABLE_STATIC_UNWINDER=ON \
        -DLIBCXXABI_USE_COMPILER_RT=ON -DLIBCXXABI_INCLUDE_TESTS=OFF \
        -DLIBCXX_ENABLE_SHARED=OFF -DLIBCXX_HAS_MUSL_LIBC=ON -DLIBCXX_USE_COMPILER_RT=ON \
        -DLIBCXX_CXX_ABI=libcxxabi -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON -DLIBCXX_INCLUDE_TESTS=OFF \
        -DLIBCXX_INCLUDE_BENCHMARKS=OFF -DLIBCXX_INCLUDE_DOCS=OFF '$work/llvm/runtimes' &&
    make -j$jobs && make install"

# --- zlib, minizip, libpng
step zlib sh -c "cd '$work/zlib' && CC='$CC' CFLAGS='-O2' ./configure --static --prefix='$sysroot/usr' &&
    make -j$jobs libz.a && make install"
minizip=$work/zlib/contrib/minizip
step minizip sh -c "cd '$minizip' && for f in ioapi mztools unzip zip; do
        '$CC' -O2 -D_FILE_OFFSET_BITS=64 -I'$sysroot/usr/include' -c \$f.c -o \$f.o || exit 1; done &&
    '$AR' rcs '$sysroot/usr/lib/libminizip.a' ioapi.o mztools.o unzip.o zip.o &&
    mkdir -p '$sysroot/usr/include/minizip' &&
    cp crypt.h ioapi.h mztools.h unzip.h zip.h '$sysroot/usr/include/minizip/'"
minizip_version=$(sed -n 's/^AC_INIT(\[minizip\], \[\([^]]*\)\].*/\1/p' "$minizip/configure.ac")
cat >"$sysroot/usr/lib/pkgconfig/minizip.pc" <<EOF
prefix=$sysroot/usr
libdir=\${prefix}/lib
includedir=\${prefix}/include/minizip

Name: minizip
Description: Minizip zip file manipulation library
Version: $minizip_version
Requires: zlib
Libs: -L\${libdir} -lminizip
Cflags: -I\${includedir}
EOF
# The autotools packages are told mipsel-linux: SDL's config.sub predates
# musl's triplet. The compiler is given, so the name picks no tool.
configure=(--host=mipsel-linux --build="$(cc -dumpmachine 2>/dev/null || echo x86_64-linux-gnu)"
           --prefix="$sysroot/usr" --disable-shared --enable-static CC="$CC" CFLAGS="-O2")
step libpng sh -c "cd '$work/libpng' && ./configure $(printf "'%s' " "${configure[@]}") \
        --disable-hardware-optimizations --disable-mips-msa &&
    make -j$jobs && make install"

# --- SDL 1.2 and SDL_image
step sdl sh -c "cd '$work/sdl' && ./configure $(printf "'%s' " "${configure[@]}") \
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
    make -j$jobs && make install"
for driver in SDL_VIDEO_DRIVER_FBCON SDL_VIDEO_DRIVER_DUMMY SDL_AUDIO_DRIVER_OSS SDL_AUDIO_DRIVER_DUMMY \
              SDL_JOYSTICK_LINUX SDL_THREAD_PTHREAD SDL_TIMER_UNIX SDL_LOADSO_DISABLED; do
    grep -q "^#define $driver 1" "$sysroot/usr/include/SDL/SDL_config.h" ||
        { echo "SDL was configured without $driver: $logs/sdl.log" >&2; exit 1; }
done
step sdl-image sh -c "cd '$work/sdl-image' && ./configure $(printf "'%s' " "${configure[@]}") \
        --with-sdl-prefix='$sysroot/usr' --disable-sdltest --enable-png --disable-png-shared \
        --disable-bmp --disable-gif --disable-jpg --disable-lbm --disable-pcx --disable-pnm \
        --disable-tga --disable-tif --disable-xcf --disable-xpm --disable-xv --disable-webp &&
    grep -q -- '-DLOAD_PNG=1' Makefile && make -j$jobs && make install"

# --- GoogleTest, for the test programs
step googletest sh -c "mkdir -p '$work/googletest' && cd '$work/googletest' &&
    cmake $(printf "'%s' " "${cmake_target[@]}") -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
        -Dgtest_disable_pthreads=OFF /usr/src/googletest &&
    make -j$jobs && make install"

# pkg-config files for a static link: the private libraries and
# requirements made public.
for f in "$sysroot/usr/lib/pkgconfig/"*.pc; do
    awk '
        /^Libs(\.private)?:/ { sub(/^[^:]*:/, ""); libs = libs $0; next }
        /^Requires(\.private)?:/ { sub(/^[^:]*:/, ""); if ($0 ~ /[^ ]/) req = req (req == "" ? "" : ",") $0; next }
        { print }
        END { print "Requires:" req; print "Libs:" libs }' "$f" >"$f.static"
    mv "$f.static" "$f"
done
# SDL_image's file names libpng only privately through its configure.
grep -q '^Requires:.*libpng' "$sysroot/usr/lib/pkgconfig/SDL_image.pc" ||
    sed -i 's/^Requires:\(.*[^ ]\)$/Requires:\1, libpng/; s/^Requires: *$/Requires: libpng/' \
        "$sysroot/usr/lib/pkgconfig/SDL_image.pc"
# Shared objects and libtool files have no use in a static link.
find "$sysroot" \( -name '*.so*' -o -name '*.la' \) -delete

rm -rf "$work"
echo "$stamp" >"$prefix/.complete"
say "target libraries built in $(($(date +%s) - start)) s with $jobs jobs: $prefix"
echo "$prefix"
