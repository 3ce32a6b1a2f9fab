#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test through CTest, then short runs
# of every fuzz target (tools/fuzz.sh) and of the monkey on the sanitizer-built game (the fuzz
# build's busway: clang, address and undefined-behaviour sanitizers). Run either by hand for longer.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
ctest --preset release -j "$(nproc)"
tools/fuzz.sh "${BUSWAY_FUZZ_SECONDS:-120}"
cmake --build --preset fuzz -j "$(nproc)" --target busway
tests/scenes/monkey.sh build/fuzz/busway 1000 1
