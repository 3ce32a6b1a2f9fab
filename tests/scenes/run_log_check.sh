#!/usr/bin/env bash
# Two runs append to one busway.log: each starts with its own marker line, and every line
# carries a time stamp.
set -eu
busway=$1 version=$2
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
for run in 1 2; do
  "$busway" --headless --data-dir "$data" --scene SplashScreen --frames 3 2>/dev/null
done
log=$data/busway.log
stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} \[(info|warning|error)\] '
markers=$(grep -cE "${stamp}=== Busway ${version//./\\.} started \(pid [0-9]+\) ===$" "$log" || true)
if [ "$markers" != 2 ]; then
  echo "wanted 2 run markers in the log, found $markers:" >&2
  cat "$log" >&2
  exit 1
fi
if grep -vqE "$stamp" "$log"; then
  echo "log lines without a time stamp:" >&2
  grep -vE "$stamp" "$log" >&2
  exit 1
fi
# The line after each marker names the content and data folders of that run.
grep -A1 '=== Busway' "$log" | grep -qF "; data folder: $data"
echo "run log checks passed"
