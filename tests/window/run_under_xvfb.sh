#!/bin/sh
# Runs a window test program on its own virtual X server. Without xvfb-run the program runs bare
# with BUSWAY_NO_XVFB=1 and skips its tests, saying why. Listing tests needs no display.
for arg in "$@"; do
  case "$arg" in --gtest_list_tests) exec "$@" ;; esac
done
# Set here rather than as CTest properties, which keep only the first of a list through discovery.
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
# Mesa and D-Bus keep allocations for the life of the process; a sanitizer build's leak check
# would report them, not us (memory errors are still caught).
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
if command -v xvfb-run >/dev/null 2>&1; then
  # Parallel tests racing for the lowest free display (xvfb-run -a) end up sharing a server, so
  # each picks its own number from its process id; a server that failed to start (the number
  # was taken) is tried again with another, a test that failed is not.
  err=$(mktemp)
  for attempt in 1 2 3; do
    xvfb-run -n $((100 + ($$ + attempt * 389) % 3000)) -s "-screen 0 1920x1080x24 -nolisten tcp" "$@" 2>"$err"
    code=$?
    if [ $code -ne 0 ] && grep -q "Xvfb failed to start" "$err" && [ $attempt -lt 3 ]; then
      sleep $attempt
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    exit $code
  done
fi
BUSWAY_NO_XVFB=1 exec "$@"
