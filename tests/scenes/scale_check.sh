#!/usr/bin/env bash
# Runs the scaling script and checks its two dump-state lines: 40 walkers all on the move with at
# most 4 cars under a cap of 4, then 5 walkers and no cars under a cap of 0. A count out of range
# fails the script.
# usage: scale_check.sh BUSWAY SCRIPT
set -u
here=$(dirname "$0")
busway=$1 script=$2
out=$("$here/run_script.sh" "$busway" "$script" 0 2>&1)
code=$?
echo "$out"
[ "$code" = 0 ] || exit 1
dumps=$(grep -F '"Pedestrians":' <<<"$out")
first=$(sed -n 1p <<<"$dumps") second=$(sed -n 2p <<<"$dumps")
fail() { echo "scale_check: $1" >&2; exit 1; }
grep -qE '"Pedestrians":\{"alive":40,"movedInLastSecond":(3[6-9]|40)\}' <<<"$first" || fail "not 40 walkers on the move"
grep -qE '"Traffic":\{"alive":[1-4],"nearestDistance":[0-9.]+,[^}]*"cap":4\}' <<<"$first" || fail "not 1 to 4 cars under a cap of 4"
grep -qE '"Pedestrians":\{"alive":5,' <<<"$second" || fail "not 5 walkers after crowd 5"
grep -qE '"Traffic":\{"alive":0,"nearestDistance":null,[^}]*"cap":0\}' <<<"$second" || fail "cars left under a cap of 0"
bad=$(mktemp)
trap 'rm -f "$bad"' EXIT
printf 'set CurrentLevel 1\nload GamePlay\ntraffic -1\n' >"$bad"
"$here/run_script.sh" "$busway" "$bad" 1 "expected a whole number from 0 to" >/dev/null || fail "traffic -1 was taken"
exit 0
