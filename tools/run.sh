#!/usr/bin/env bash
# Installs the dependencies, builds an optimised Septante and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSEPTANTE_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

# Until the full program lands, run the processor benchmark.
"$build"/tools/bench/bench_cpu
