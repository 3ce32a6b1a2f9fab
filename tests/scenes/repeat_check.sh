#!/usr/bin/env bash
# Runs one headless script twice with the same seed, each in a fresh data folder, and checks that
# both runs end with the same bus (dump-state's "Bus": position, speed, engine, autopilot state).
# usage: repeat_check.sh BUSWAY SCRIPT [SEED]
set -u
busway=$1 script=$2 seed=${3:-7}
run() {
  local data
  data=$(mktemp -d)
  "$busway" --headless --data-dir "$data" --seed "$seed" --script "$script" 2>/dev/null | grep -o '"Bus":{[^}]*}'
  local code=${PIPESTATUS[0]}
  rm -rf "$data"
  return "$code"
}
first=$(run) || { echo "repeat_check: the first run failed"; exit 1; }
second=$(run) || { echo "repeat_check: the second run failed"; exit 1; }
echo "first:  $first"
echo "second: $second"
[ -n "$first" ] || { echo "repeat_check: no Bus in dump-state"; exit 1; }
[ "$first" = "$second" ] || { echo "repeat_check: the runs differ"; exit 1; }
