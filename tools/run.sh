#!/usr/bin/env bash
# Installs the dependencies, builds an optimised Septante, prepares its home
# folder (home/ beside this checkout) and runs it there, in a window on the
# desktop. The PC keys stand for the handheld's buttons: arrows, Space = X,
# left Ctrl = A, left Alt = B, left Shift = Y, Escape = SELECT, Return =
# START, Tab = L, Backspace = R.
#
# The home folder receives the program's pictures and texts and the folders it
# reads and writes (it never creates folders itself). Put your own TO7/70 ROM
# files and cartridges there; until you do, the free monitor built into the
# program stands in for "to770.rom".
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSEPTANTE_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

home=home
mkdir -p "$home"/{memo7,k7,disk,snap,kbd,set,save,scr}
cp -R -n data/. "$home"/   # keeps pictures the user replaced
rm -rf "$home"/demo "$home"/firmware "$home"/package   # sources and the device folder's README, not program files
# Earlier versions of this script copied the demo firmware there as
# to770.rom; it would now hide the free monitor built into the program.
if [ -f "$home"/to770.rom ] && grep -q "Septante demo ROM" "$home"/to770.rom; then
  rm "$home"/to770.rom
  echo "Removed the demo firmware copied to $home/to770.rom: the program has its own."
fi

cd "$home" && exec ../"$build"/septante
