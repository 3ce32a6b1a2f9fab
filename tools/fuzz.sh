#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang++ with address and undefined-behaviour
# sanitizers) and runs every target for an equal share of SECONDS (default 120: 10 s each).
# usage: tools/fuzz.sh [SECONDS]     e.g. tools/fuzz.sh 600 for ten minutes in all
# Each target keeps its growing corpus in build/fuzz/corpus/TARGET; a crash, sanitizer report,
# broken promise or hang leaves its input in build/fuzz/artifacts/ and fails the run. Replay one
# with build/fuzz/fuzz/TARGET_fuzz FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
total=${1:-120}
if ! [[ "$total" =~ ^[0-9]+$ ]] || [ "$total" -lt 1 ]; then
  echo "usage: tools/fuzz.sh [SECONDS]" >&2
  exit 2
fi
tools/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target fuzz_targets

targets=(save scene script prefs ads_settings daily_reward analytics_store argv level replay records)
each=$(( total / ${#targets[@]} ))
[ "$each" -ge 1 ] || each=1

# Seeds beyond fuzz/seeds: the real content and the tests' own files, read but never written.
seeds_for() {
  case $1 in
    scene) echo content/scenes content/prefabs/buses content/prefabs/levels content/prefabs/menu \
                tests/engine/core/data/scenes tests/engine/core/data/prefabs ;;
    script) echo content/demo.script tests/scenes tests/scenes/scripts tests/game/services/scripts ;;
    analytics_store) echo fuzz/seeds/analytics_store ;;  # real SQLite files, made by tools/make_store_seeds.py
    *) echo "fuzz/seeds/$1" ;;
  esac
}

mkdir -p build/fuzz/artifacts
failed=()
for t in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$t
  mkdir -p "$corpus"
  # A single file is no corpus folder: copy such seeds in.
  dirs=()
  for s in $(seeds_for "$t"); do
    if [ -d "$s" ]; then dirs+=("$s"); elif [ -f "$s" ]; then cp "$s" "$corpus/"; fi
  done
  log=build/fuzz/artifacts/$t.log
  echo "fuzz: $t for ${each}s"
  if build/fuzz/fuzz/${t}_fuzz -max_total_time="$each" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
       -artifact_prefix="build/fuzz/artifacts/$t-" "$corpus" "${dirs[@]}" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$log" | sed "s/^/  /" || true
  else
    echo "fuzz: $t FAILED; see $log" >&2
    grep -E 'ERROR|runtime error|fuzz: |Test unit written' "$log" | head -5 >&2 || true
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets ran ${each}s each without a fault"
