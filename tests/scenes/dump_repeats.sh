#!/usr/bin/env bash
# Runs one headless script twice with the same seed, each in a fresh data folder; both must pass
# and print the same dump-state (game state, save record with its digest, bus, traffic, walkers).
# usage: dump_repeats.sh BUSWAY SCRIPT [SEED]
set -u
busway=$1 script=$2 seed=${3:-7}
run() {
  local data
  data=$(mktemp -d)
  "$busway" --headless --data-dir "$data" --seed "$seed" --script "$script" 2>/dev/null | grep '^{"GameManager"'
  local code=${PIPESTATUS[0]}
  rm -rf "$data"
  return "$code"
}
first=$(run) || { echo "dump_repeats: the first run failed"; exit 1; }
second=$(run) || { echo "dump_repeats: the second run failed"; exit 1; }
echo "first:  $first"
echo "second: $second"
[ -n "$first" ] || { echo "dump_repeats: no dump-state"; exit 1; }
[ "$first" = "$second" ] || { echo "dump_repeats: the runs differ"; exit 1; }
