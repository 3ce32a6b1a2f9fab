#!/usr/bin/env bash
# Runs one headless script in a fresh data folder and checks the exit code and, optionally, output.
# usage: run_script.sh BUSWAY SCRIPT EXPECTED_EXIT [TEXT_EXPECTED_IN_OUTPUT] [-- extra busway flags]
set -u
busway=$1 script=$2 want=$3
shift 3
expect=""
if [ $# -gt 0 ] && [ "$1" != "--" ]; then expect=$1; shift; fi
[ "${1:-}" = "--" ] && shift
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
out=$("$busway" --headless --data-dir "$data" --script "$script" "$@" 2>&1)
code=$?
echo "$out"
if [ "$code" != "$want" ]; then
  echo "run_script: exit $code, wanted $want" >&2
  exit 1
fi
if [ -n "$expect" ] && ! grep -qF -- "$expect" <<<"$out"; then
  echo "run_script: output lacks: $expect" >&2
  exit 1
fi
exit 0
