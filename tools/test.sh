#!/usr/bin/env bash
# Installs the dependencies, builds Septante with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test (the end-to-end test under a
# virtual X server among them), then builds the handheld version and runs
# its tests on the MIPS binaries under qemu-user as the handheld's processor
# (MIPS32 release 1 without an FPU), with the snapshot exchange between the
# two builds and the package check (tools/handheld.sh; its target libraries
# are built once into a cache outside the clone and reused), then the device
# trial of the package on a MIPS Linux system (tools/device_trial.sh), then
# runs every fuzz target for 20 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

build=build-test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DSEPTANTE_SANITIZE=ON
cmake --build "$build" -j "$(nproc)"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
ctest --test-dir "$build" --no-tests=error --output-on-failure -j "$(nproc)"

HOST_BUILD=$build tools/handheld.sh

# The package on a whole MIPS Linux system under qemu-system-mipsel; status
# 77 is a skip, which it has said in one line (its packages cannot be had).
trial=0
tools/device_trial.sh || trial=$?
if [ "$trial" != 0 ] && [ "$trial" != 77 ]; then exit "$trial"; fi

tools/fuzz.sh
