#!/bin/sh
# Runs one services script headless in a fresh data folder, then checks that the analytics
# report lists the events the run sent.
# usage: run_services_script.sh BUSWAY SCRIPT DATA_DIR [EVENT...]
set -u
busway=$1
script=$2
data=$3
shift 3

rm -rf "$data"
mkdir -p "$data"
"$busway" --headless --data-dir "$data" --scene MainMenu --script "$script" || exit 1

[ $# -eq 0 ] && exit 0
report=$("$busway" --analytics-report --data-dir "$data") || { echo "$report"; exit 1; }
echo "$report"
for event in "$@"; do
  echo "$report" | grep -q -- "$event" || { echo "the report does not list $event"; exit 1; }
done
