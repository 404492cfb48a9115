#!/usr/bin/env bash
# Installs the dependencies, builds an optimised Septante, prepares its home
# folder (home/ beside this checkout) and runs it there, in a window on the
# desktop. The PC keys stand for the handheld's buttons: arrows, Space = X,
# left Ctrl = A, left Alt = B, left Shift = Y, Escape = SELECT, Return =
# START, Tab = L, Backspace = R.
#
# The home folder receives the program's pictures and texts and the folders it
# reads and writes (it never creates folders itself). Put your own TO7/70 ROM
# files and cartridges there; until you do, the project's demo firmware stands
# in for "to770.rom".
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSEPTANTE_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

home=home
mkdir -p "$home"/{memo7,k7,disk,snap,kbd,set,save,scr}
cp -R -n data/. "$home"/   # keeps pictures the user replaced
rm -rf "$home"/demo "$home"/package   # sources and the device folder's README, not program files
if [ ! -f "$home"/to770.rom ] && [ -f "$build"/data/demo/to770.rom ]; then
  cp "$build"/data/demo/to770.rom "$home"/to770.rom
  echo "No to770.rom in $home: using the project's demo firmware."
fi

cd "$home" && exec ../"$build"/septante
