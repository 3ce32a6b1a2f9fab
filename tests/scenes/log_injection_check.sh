#!/usr/bin/env bash
# Outside text cannot forge log lines: a preferences key holding a newline and a fake log line
# shows up escaped on one line, in the log file and on stderr.
set -eu
busway=$1
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
printf '{"x\\n[error] Save file modification detected, Resetting your progress !": "bad"}' >"$data/prefs.json"
err=$("$busway" --headless --data-dir "$data" --scene SplashScreen --frames 3 2>&1 >/dev/null)
for where in "$err" "$(cat "$data/busway.log")"; do
  if grep -q '^\[error\] Save file modification detected' <<<"$where"; then
    echo "a forged line reached the log:" >&2
    echo "$where" >&2
    exit 1
  fi
  grep -qF '"x\n[error] Save file modification detected' <<<"$where"
done
echo "log injection checks passed"
