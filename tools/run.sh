#!/usr/bin/env bash
# Sets up a fresh machine, builds the release game and runs it (a window with a display, else the headless demo).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target busway -j "$(nproc)"
exec build/release/busway "$@"
