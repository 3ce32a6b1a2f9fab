#!/bin/sh
# Runs a window test program on its own virtual X server. Without xvfb-run the program runs bare
# with BUSWAY_NO_XVFB=1 and skips its tests, saying why. Listing tests needs no display.
for arg in "$@"; do
  case "$arg" in --gtest_list_tests) exec "$@" ;; esac
done
. "$(dirname "$0")/../../tools/xvfb.sh"
# Set here rather than as CTest properties, which keep only the first of a list through discovery.
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
# Mesa and D-Bus keep allocations for the life of the process; a sanitizer build's leak check
# would report them, not us (memory errors are still caught).
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
if command -v xvfb-run >/dev/null 2>&1; then
  xvfb_run 1920x1080 "$@"
  exit $?
fi
BUSWAY_NO_XVFB=1 exec "$@"
