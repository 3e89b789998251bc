#!/usr/bin/env bash
# Sets up the machine, builds the program, the tests and the benchmarks, and runs the whole
# suite headless. ctest's summary is the last thing printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# An include that crosses a layer fails before anything is compiled.
bash scripts/check_layers.sh
bash scripts/build.sh
# The benchmarks are compiled, not run: a change that breaks one shows here.
bash scripts/build.sh --target bench
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
