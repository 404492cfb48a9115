#!/usr/bin/env bash
# Installs the dependencies, builds Septante with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

build=build-test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DSEPTANTE_SANITIZE=ON
cmake --build "$build" -j "$(nproc)"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
ctest --test-dir "$build" --no-tests=error --output-on-failure -j "$(nproc)"
