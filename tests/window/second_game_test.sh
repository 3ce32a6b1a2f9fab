#!/usr/bin/env bash
# A second game on a data folder in use, in a real window: it shows "Busway is already running
# with this data folder" in its window and exits 2. Skips (77) without xvfb-run or xdotool.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xvfb.sh"
window_test "$0" "$@"
shot=$data/busy.png
python3 - "$busway" "$data" "$shot" <<'PY'
import fcntl, os, subprocess, sys
busway, data, shot = sys.argv[1:4]
with open(os.path.join(data, "busway.lock"), "a") as f:
    fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)  # as the first game holds it
    p = subprocess.run([busway, "--data-dir", data, "--frames", "20", "--screenshot", shot],
                       capture_output=True, text=True, timeout=60)
if p.returncode != 2 or "Busway is already running with this data folder" not in p.stderr:
    sys.exit("second_game_test: exit %d: %s" % (p.returncode, p.stderr[-400:]))
PY
[ -s "$shot" ] || { echo "second_game_test: no picture of the window"; exit 1; }
[ ! -e "$data/SavedGame.json" ] || { echo "second_game_test: the refused game wrote a save"; exit 1; }
echo "second_game_test: the window said the folder is in use"
