#!/bin/sh
# Runs a window test program on its own virtual X server. Without xvfb-run the program runs bare
# with BUSWAY_NO_XVFB=1 and skips its tests, saying why. Listing tests needs no display.
for arg in "$@"; do
  case "$arg" in --gtest_list_tests) exec "$@" ;; esac
done
if command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@"
fi
BUSWAY_NO_XVFB=1 exec "$@"
