# Sourced (POSIX sh) by the scripts that play the game on a virtual X server: the window tests
# and tools/make_screenshot.sh.

# xvfb_run WxH COMMAND...: COMMAND on an X server of its own, WxH pixels at 24 bits. Parallel tests
# racing for the lowest free display (xvfb-run -a) end up sharing a server, so each picks its own
# number from its process id; a server that failed to start (the number was taken) is tried again
# with another, a command that failed is not. Returns the command's exit code.
xvfb_run() {
  _xvfb_size=$1
  shift
  _xvfb_err=$(mktemp)
  _xvfb_attempt=1
  while :; do
    xvfb-run -n $((100 + ($$ + _xvfb_attempt * 389) % 3000)) -s "-screen 0 ${_xvfb_size}x24 -nolisten tcp" "$@" 2>"$_xvfb_err"
    _xvfb_code=$?
    if [ $_xvfb_code -ne 0 ] && grep -q "Xvfb failed to start" "$_xvfb_err" && [ $_xvfb_attempt -lt 3 ]; then
      sleep $_xvfb_attempt
      _xvfb_attempt=$((_xvfb_attempt + 1))
      continue
    fi
    cat "$_xvfb_err" >&2
    rm -f "$_xvfb_err"
    return $_xvfb_code
  done
}

# xvfb_reexec SCRIPT ARGS...: unless it already runs on one, SCRIPT runs again with ARGS on its
# own 1280x720 server and the caller exits with its code. Exits 77 (a skipped test) without
# xvfb-run or xdotool.
xvfb_reexec() {
  [ -n "${BUSWAY_IN_XVFB:-}" ] && return 0
  if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v xdotool >/dev/null 2>&1; then
    echo "no xvfb-run/xdotool: skipped"
    exit 77
  fi
  BUSWAY_IN_XVFB=1
  export BUSWAY_IN_XVFB
  xvfb_run 1280x720 "$@"
  exit $?
}

# game_env: what the game needs on a virtual server (Mesa's software renderer on two threads, no
# sound device) and a fresh data folder, $data, removed at exit, so the player's own save is never
# touched.
game_env() {
  data=$(mktemp -d)
  trap 'rm -rf "$data"' EXIT
  LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
  SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
  # The GL driver's and D-Bus's lifetime allocations are not ours; sanitizer builds still catch
  # memory errors.
  ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export LP_NUM_THREADS SDL_AUDIODRIVER ASAN_OPTIONS
}

# window_test SCRIPT BUSWAY ARGS...: how a window test starts, given its own path and arguments:
# unset variables are errors, on its own server (xvfb_reexec), with game_env, and the game's
# binary in $busway.
window_test() {
  set -u
  xvfb_reexec "$@"
  game_env
  busway=$2
}

# start_game BUSWAY ARGS...: the game in the background on $data ($pid), its output in
# $data/out.txt, and its window's id in $wid. Exits 1 when no window shows within 20 s.
start_game() {
  _game_bin=$1
  shift
  "$_game_bin" --data-dir "$data" "$@" >"$data/out.txt" 2>&1 &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --name '^Busway$' | head -1)
  [ -n "$wid" ] && return 0
  echo "no window"
  kill $pid 2>/dev/null
  cat "$data/out.txt"
  exit 1
}
