#!/usr/bin/env bash
# The real program's processor time on the desktop, in a virtual X server:
# milliseconds of CPU (every thread, from /proc) per second spent in the
# main menu, the key-mapping menu, the file browser and paced play, at a given display
# depth. The window is the screen enlarged three times (the display is
# large enough), the firmware is the project's demo firmware (its timer
# interrupts and tune), and the sound goes to SDL's dummy driver.
#
# Usage: tools/desktop_cpu.sh [depth 24 or 16, default 24] [seconds per figure, default 10] [build dir, default build]
# Needs Xvfb and xdotool (tools/install-deps.sh) and an optimised build
# (cmake -S . -B build && cmake --build build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
depth=${1:-24}
seconds=${2:-10}
build=${3:-$root/build}
cmake --build "$build" -j "$(nproc)" --target septante demo_rom >/dev/null 2>&1 ||
    cmake --build "$build" -j "$(nproc)" --target septante >/dev/null
[ -f "$build/data/demo/to770.rom" ] || { echo "no demo firmware in $build/data/demo" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

home=$work/home
mkdir -p "$home"
cp -R "$root/data/." "$home/"
rm -rf "$home/demo" "$home/package"
mkdir -p "$home"/{memo7,k7,disk,snap,kbd,set,save,scr}
cp "$build/data/demo/to770.rom" "$home/to770.rom"

Xvfb -displayfd 3 -screen 0 "1600x1000x$depth" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

(cd "$home" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy exec "$build/septante" >"$work/out" 2>"$work/err") &
program_pid=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --name '^Septante$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "no Septante window" >&2; cat "$work/err" >&2; exit 1; }
xdotool mousemove 20 20 windowfocus --sync "$window"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')

tap() { xdotool keydown "$1" sleep 0.05 keyup "$1"; sleep 0.4; }
ticks() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat"; }
# figure NAME: CPU per second over the next $seconds seconds.
figure() {
    local start end
    start=$(ticks)
    sleep "$seconds"
    end=$(ticks)
    awk -v a="$start" -v b="$end" -v s="$seconds" -v hz="$(getconf CLK_TCK)" -v n="$1" -v d="$depth" -v g="$geometry" \
        'BEGIN { printf "%-12s %6.1f ms of CPU per second (%s bits, window %s)\n", n, (b - a) * 1000 / hz / s, d, g }'
}

sleep 3                # the main menu opens by itself after start-up, on "Load K7"
figure "main menu"
tap Down; tap Down     # "Keyboard"
tap Alt_L              # B: the key-mapping menu
figure "key mapping"
tap Shift_L            # Y: back to the main menu, changes dropped
tap Up; tap Up         # "Load K7"
tap Alt_L              # B: the file browser
figure "file browser"
tap Shift_L            # Y: back to the main menu
tap Shift_L            # Y: back to the TO7/70
sleep 1
figure "paced play"
kill -0 "$program_pid" 2>/dev/null || { echo "septante ended early" >&2; cat "$work/err" >&2; exit 1; }
