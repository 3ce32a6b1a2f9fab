#!/usr/bin/env bash
# After a real run (city level 5 won), --analytics-report lists the events that run sent.
set -eu
busway=$1 script=$2
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$busway" --headless --data-dir "$data" --scene GamePlay --script "$script" >/dev/null 2>&1
report=$("$busway" --analytics-report --data-dir "$data")
echo "$report"
for event in startlevel_5_gameplaylevel gameplay_completed5_completed; do
  grep -q -- "$event" <<<"$report" || { echo "the report does not list $event" >&2; exit 1; }
done
