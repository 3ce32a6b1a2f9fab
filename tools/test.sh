#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test through CTest, then a short
# run of every fuzz target (tools/fuzz.sh; run it by hand for longer).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
ctest --preset release -j "$(nproc)"
tools/fuzz.sh "${BUSWAY_FUZZ_SECONDS:-120}"
