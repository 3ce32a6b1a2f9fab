#!/usr/bin/env bash
# Runs a level script and checks that its dump-state lines show the world in play: at least one
# pedestrian moved in the last second and at least one traffic vehicle is alive.
# usage: world_in_play_check.sh BUSWAY SCRIPT [-- extra busway flags]
set -u
here=$(dirname "$0")
busway=$1 script=$2
shift 2
out=$("$here/run_script.sh" "$busway" "$script" 0 "$@" 2>&1)
code=$?
echo "$out"
[ "$code" = 0 ] || exit 1
dumps=$(grep -F '"Pedestrians":' <<<"$out")
if [ -z "$dumps" ]; then echo "world_in_play_check: no dump-state line" >&2; exit 1; fi
if ! grep -qE '"Pedestrians":\{"alive":[1-9][0-9]*,"movedInLastSecond":[1-9]' <<<"$dumps"; then
  echo "world_in_play_check: no pedestrian walked" >&2
  exit 1
fi
if ! grep -qE '"Traffic":\{"alive":[1-9]' <<<"$dumps"; then
  echo "world_in_play_check: no traffic ran" >&2
  exit 1
fi
exit 0
