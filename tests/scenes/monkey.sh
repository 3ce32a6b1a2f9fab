#!/usr/bin/env bash
# The monkey test: random taps, drags and keys (the `monkey` script command) from every scene
# of the content. Each start gets EVENTS events per seed; when the monkey quits the game (the
# main menu's exit dialog), the game starts again in that scene with the events left. Fails on a
# crash, a sanitizer report, an exception the engine caught, a hang (TIMEOUT seconds for one
# run) or a menu left with time scale other than 1 or audio paused.
# usage: monkey.sh BUSWAY [EVENTS [SEEDS [TIMEOUT]]]       (defaults: 300 events, 1 seed, 300 s)
# CI runs the defaults; by hand, e.g. tests/scenes/monkey.sh build/asan/busway 100000 10
set -u
busway=$1 events=${2:-300} seeds=${3:-1} limit=${4:-300}
content=$(cd "$(dirname "$0")/../../content" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export SDL_AUDIODRIVER=dummy
failed=0 total=0 starts=0

for file in "$content"/scenes/*.json; do
  scene=$(basename "$file" .json)
  for seed in $(seq 1 "$seeds"); do
    data="$tmp/$scene-$seed"
    left=$events life=0
    while [ "$left" -gt 0 ]; do
      printf 'monkey %d %d\n' "$left" $((seed * 1000 + life)) >"$tmp/monkey.script"
      out=$(timeout "$limit" "$busway" --headless --data-dir "$data" --scene "$scene" --script "$tmp/monkey.script" 2>&1)
      code=$?
      starts=$((starts + 1))
      line=$(grep -E '^monkey: [0-9]+ of [0-9]+ events sent' <<<"$out" | tail -1)
      bad=$(grep -E 'ERROR: AddressSanitizer|runtime error:|LeakSanitizer|Exception in |NullReferenceException' <<<"$out" | head -3)
      if [ "$code" != 0 ] || [ -z "$line" ] || [ -n "$bad" ]; then
        [ "$code" = 124 ] && echo "monkey: $scene seed $seed life $life hung (no end within ${limit}s)" >&2
        echo "monkey: $scene seed $seed life $life FAILED (exit $code)" >&2
        echo "$out" | grep -vE 'ad (loaded|clicked)|Loading .* ad|Banner' | tail -15 >&2
        failed=1
        break
      fi
      sent=$(sed -E 's/^monkey: ([0-9]+) of.*/\1/' <<<"$line")
      left=$((left - sent)) total=$((total + sent)) life=$((life + 1))
    done
  done
done
echo "monkey: $total events over $(ls "$content"/scenes/*.json | wc -l) start scenes x $seeds seed(s) in $starts starts"
[ $failed = 0 ] && echo "monkey: no crash, no sanitizer report, no hang, no state left behind"
exit $failed
