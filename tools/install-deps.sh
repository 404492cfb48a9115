#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Septante need.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libsdl1.2-dev libsdl-image1.2-dev libpng-dev zlib1g-dev libminizip-dev
  libgtest-dev
  python3-pil
  xvfb xauth xdotool x11-utils imagemagick
  clang libclang-rt-14-dev
  clang-14 lld-14 llvm-14 binutils-mipsel-linux-gnu linux-libc-dev-mipsel-cross googletest
  qemu-user file dpkg-dev xz-utils
  qemu-system-mips seabios cpio binutils
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
