#!/usr/bin/env bash
# The handheld package on a whole MIPS Linux system: a Malta board under
# qemu-system-mipsel with Debian's 4kc-malta kernel, a framebuffer console,
# OSS sound (ES1370 through snd-pcm-oss and snd-mixer-oss), the board's PS/2
# keyboard and busybox as the system. The package runs on the console as on
# the device; tools/device_trial/drive.py presses keys through the qemu
# monitor (HMP on a unix socket), reads the screen back with screendump and
# follows the guest's own lines on the serial console (init.sh).
#
#   tools/device_trial.sh [PACKAGE] [TO770_ROM]
#
# PACKAGE is the folder to copy onto the device [build-handheld/package/septante];
# TO770_ROM the firmware of the main case [the demo firmware of the handheld
# build, or of build-test]. The system boots once on each graphics card: the
# Cirrus VGA, whose framebuffer driver sets the mode SDL asks for, and qemu's
# standard VGA, whose DRM framebuffer keeps its 1280x800 mode. Each boot runs
# the cases, each printing "pass CARD: NAME" or "FAIL CARD: NAME: why":
#   picture      the program's picture appears, in the middle of the screen
#   menu         Escape (SELECT) opens the main menu
#   quick-save   L + B (Tab held, Alt) writes save/sav_default_0.stz
#   sound        the program opened the OSS device (it said nothing of audio)
#   exit         the menu's Exit (B, B) ends the program
#   main console then the console shows text and runs a command typed on it
#   no-rom       without to770.rom the program starts (its menu shows)
#   fatal        with graphics/default removed the program prints its line
#                and ends with status 1
#   no-mouse     without any mouse device node the program starts
# and "console" after each of the last three, as after the main case.
# Exit status: 0 all passed, 1 a case failed, 77 skipped (qemu-system-mipsel,
# the VGA BIOS, cpio, PIL or Debian's mipsel packages cannot be had: one line
# says why).
#
# Environment: DEVICE_TRIAL_VGA (the cards, [cirrus std]), DEVICE_TRIAL_KEEP
# (a folder prefix: each card's serial log and screendumps are copied to
# PREFIX-CARD), DEVICE_TRIAL_MIRROR (a Debian mirror instead of the
# machine's own apt sources).
#
# Debian's mipsel kernel (the one linux-image-4kc-malta names) and
# busybox-static are fetched once with apt-get through a private apt
# configuration (mipsel only) into ${XDG_CACHE_HOME:-~/.cache}/septante/device-trial;
# the machine's apt setup is left alone; remove that folder to fetch newer
# ones. The guest runs on the 24Kc processor: MIPS32 release 2 without an
# FPU (the kernel emulates it). Debian builds the 4kc-malta kernel for
# release 2 (CONFIG_CPU_MIPS32_R2), and on a release-1 processor (4KEcR1)
# it prints nothing at all; the package's own instructions are checked by
# handheld.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$(date +%s)
package=${1:-build-handheld/package/septante}
rom=${2:-}
if [ -z "$rom" ]; then
    for r in build-handheld/data/demo/to770.rom build-test/data/demo/to770.rom build/data/demo/to770.rom; do
        if [ -f "$r" ]; then rom=$r; break; fi
    done
fi
skip() { echo "== device trial skipped: $*"; exit 77; }
[ -x "$package/septante" ] || skip "no package at $package (tools/handheld.sh --no-tests makes it)"
[ -f "$rom" ] || skip "no demo firmware to use as to770.rom (build the handheld or desktop build first)"
command -v qemu-system-mipsel >/dev/null || skip "qemu-system-mipsel is not installed (Debian's qemu-system-mips)"
[ -f /usr/share/seabios/vgabios-cirrus.bin ] || skip "no VGA BIOS (Debian's seabios)"
command -v cpio >/dev/null || skip "cpio is not installed"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import PIL' 2>/dev/null || skip "python3-pil is not installed"

cache=${XDG_CACHE_HOME:-$HOME/.cache}/septante/device-trial
mkdir -p "$cache"

# --- Debian's mipsel kernel and busybox, through apt-get of our own.
apt_dir=$cache/apt
apt=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
     -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Dir::State::status="$apt_dir/status"
     -o APT::Architecture=mipsel -o APT::Architectures=mipsel -o Debug::NoLocking=1
     -o APT::Sandbox::User="$(id -un)")
fetch_packages() {
    rm -rf "$apt_dir"
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    : >"$apt_dir/status"
    : >"$apt_dir/sources.list"
    if [ -n "${DEVICE_TRIAL_MIRROR:-}" ]; then
        echo "deb $DEVICE_TRIAL_MIRROR bookworm main" >"$apt_dir/sources.list"
    elif [ -f /etc/apt/sources.list.d/debian.sources ]; then
        cp /etc/apt/sources.list.d/debian.sources "$apt_dir/sources.list.d/"
    elif [ -f /etc/apt/sources.list ]; then
        grep '^deb ' /etc/apt/sources.list >"$apt_dir/sources.list" || true
    fi
    apt-get -qq "${apt[@]}" update >"$cache/apt.log" 2>&1 || return 1
    local kernel
    kernel=$(apt-cache "${apt[@]}" depends linux-image-4kc-malta 2>/dev/null |
             sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-4kc-malta\)$/\1/p' | head -n 1)
    [ -n "$kernel" ] || return 1
    rm -rf "$cache/debs" "$cache/root"
    mkdir -p "$cache/debs" "$cache/root"
    (cd "$cache/debs" && apt-get -qq "${apt[@]}" download "$kernel" busybox-static) >>"$cache/apt.log" 2>&1 || return 1
    for deb in "$cache/debs"/*.deb; do dpkg-deb -x "$deb" "$cache/root"; done
    echo "$kernel" >"$cache/.complete"
}
if [ ! -f "$cache/.complete" ]; then
    echo "== device trial: fetching Debian's mipsel kernel and busybox into $cache"
    fetch_packages || skip "Debian's mipsel kernel and busybox-static could not be fetched ($cache/apt.log)"
fi
vmlinuz=$(ls "$cache"/root/boot/vmlinuz-* 2>/dev/null | head -n 1)
[ -n "$vmlinuz" ] || skip "no kernel in $cache/root (remove $cache to fetch it again)"
release=${vmlinuz##*/vmlinuz-}
modules=$cache/root/lib/modules/$release

# --- the initramfs: busybox, the sound modules, the package and the trial.
work=$(mktemp -d "${TMPDIR:-/tmp}/septante-device-trial.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp,home}
cp "$cache/root/bin/busybox" "$root/bin/busybox"
for applet in sh mount umount mkdir ls cat cp rm sed md5sum sleep timeout setsid chvt poweroff insmod echo \
              tr test head find stat kill ps dmesg pidof cut; do
    ln -s busybox "$root/bin/$applet"
done
# Each module after the modules it depends on (their "depends=" field).
loaded=()
add_module() {
    local name=$1 file dep
    for dep in "${loaded[@]}"; do [ "$dep" = "$name" ] && return 0; done
    file=$(find "$modules/kernel" -name "$name.ko" | head -n 1)
    [ -n "$file" ] || { echo "no module $name in $modules" >&2; return 1; }
    local depends
    depends=$(strings -a "$file" | sed -n 's/^depends=//p' | head -n 1)
    for dep in ${depends//,/ }; do add_module "$dep"; done
    mkdir -p "$root/modules"
    cp "$file" "$root/modules/"
    loaded+=("$name")
    echo "$name" >>"$root/modules/order"
}
# bochs: the DRM driver of qemu's standard VGA, whose framebuffer keeps
# its own mode.
for m in snd-ens1370 snd-pcm-oss snd-mixer-oss bochs; do add_module "$m"; done
cp -R "$package" "$root/septante"
cp "$rom" "$root/to770.rom"
cp tools/device_trial/init.sh "$root/init"
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd.gz"

# --- boot and drive, once on each graphics card: the Cirrus VGA, whose
# framebuffer driver sets the mode SDL asks for, and the standard VGA, whose
# DRM framebuffer keeps its 1280x800 mode.
status=0
for vga in ${DEVICE_TRIAL_VGA:-cirrus std}; do
    mkdir -p "$work/$vga"
    "$python" tools/device_trial/drive.py --kernel "$vmlinuz" --initrd "$work/initrd.gz" --work "$work/$vga" \
        --font src/platform/font_6x10.cpp --vga "$vga" ${DEVICE_TRIAL_KEEP:+--keep "$DEVICE_TRIAL_KEEP-$vga"} ||
        status=1
done
echo "== device trial: $([ "$status" = 0 ] && echo passed || echo FAILED) in $(($(date +%s) - start)) s"
exit "$status"
