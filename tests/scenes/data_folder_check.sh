#!/usr/bin/env bash
# The data folder from the outside: one game per folder, what killed runs left is cleared, and
# nothing planted in the folder (links to files elsewhere, a FIFO) is followed or hangs the start.
set -u
busway=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/data
mkdir -p "$data"
fail() { echo "data folder check: $*" >&2; exit 1; }
run() { timeout 60 "$busway" --headless --data-dir "$data" --scene SplashScreen --frames 5 "$@"; }

# A second game on the folder: exit 2 with the message, and nothing written.
run >/dev/null 2>&1 || fail "the first run failed"
before=$(cat "$data/SavedGame.json")
python3 - "$data/busway.lock" "$busway" "$data" <<'PY' || exit 1
import fcntl, subprocess, sys
lock, busway, data = sys.argv[1:4]
with open(lock, "a") as f:
    fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)  # as a running game holds it
    p = subprocess.run([busway, "--headless", "--data-dir", data, "--scene", "SplashScreen", "--frames", "5"],
                       capture_output=True, text=True, timeout=60)
    if p.returncode != 2 or "Busway is already running with this data folder" not in p.stderr.splitlines():
        sys.exit("data folder check: a second game ran (exit %d): %s" % (p.returncode, p.stderr[-400:]))
PY
[ "$(cat "$data/SavedGame.json")" = "$before" ] || fail "the refused game wrote the save"

# Temporaries of killed runs, of every kind: cleared at the next start.
for n in .prefs.json.tmp-4194399-0-1 .SavedGame.json.tmp-4194399-2-7 .daily_reward.json.tmp-4194399-0-0 \
         .busway-write-check-4194399-Ab12Cd; do
  echo half > "$data/$n"
done
run >/dev/null 2>&1 || fail "the run after the kills failed"
left=$(cd "$data" && ls -A | grep -E '\.tmp-|write-check' || true)
[ -z "$left" ] || fail "left behind: $left"

# Links to files elsewhere, in place of every file the game writes: none is followed.
outside=$work/outside
mkdir -p "$outside"
for n in busway.log analytics.db prefs.json SavedGame.json daily_reward.json busway.lock; do
  echo "private $n" > "$outside/$n"
  rm -f "$data/$n"
  ln -s "$outside/$n" "$data/$n"
done
run >/dev/null 2>&1 || fail "the run with planted links failed"
for n in busway.log analytics.db prefs.json SavedGame.json daily_reward.json busway.lock; do
  [ "$(cat "$outside/$n")" = "private $n" ] || fail "$n was written through its link"
done
if grep -rlF "private " "$data" --no-messages | grep -q .; then fail "a file elsewhere was copied in: $(grep -rlF 'private ' "$data")"; fi
grep -qF "Game Load Successful" "$data/busway.log" || fail "no log of this run in a file of its own"

# A FIFO in place of the log: refused, the game starts.
rm -f "$data/busway.log"
mkfifo "$data/busway.log"
run >/dev/null 2>&1 || fail "a FIFO as the log hung or failed the start"
[ -f "$data/busway.log" ] && [ ! -p "$data/busway.log" ] || fail "the FIFO was not moved aside"
echo "data folder checks passed"
