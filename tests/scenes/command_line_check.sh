#!/usr/bin/env bash
# Bad command lines exit 2 with a message naming what is wrong; a display that does not answer
# gives the headless demo instead of an invisible window.
set -u
busway=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "not a folder" >"$tmp/file"
mkdir "$tmp/folder"
failed=0

# expect_exit CODE TEXT -- ARGS...: runs busway with ARGS, wants CODE and TEXT in its output.
expect_exit() {
  local want=$1 text=$2
  shift 3
  local out code
  out=$(timeout 60 "$busway" "$@" 2>&1)
  code=$?
  if [ "$code" != "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAILED: busway $* -> exit $code (wanted $want with \"$text\")" >&2
    echo "$out" | tail -5 >&2
    failed=1
  fi
}

H=(--headless --frames 1)
expect_exit 2 "--data-dir needs a folder, not an empty string" -- "${H[@]}" --data-dir ""
expect_exit 2 "--data-dir $tmp/file is not a folder" -- "${H[@]}" --data-dir "$tmp/file"
expect_exit 2 "--data-dir $tmp/file/below cannot be made" -- "${H[@]}" --data-dir "$tmp/file/below"
# /proc/self is a folder nobody, root included, may make files in.
expect_exit 2 "--data-dir /proc/self is not writable" -- "${H[@]}" --data-dir /proc/self
expect_exit 2 "--script $tmp/folder is a folder, not a script file" -- --headless --data-dir "$tmp/d" --script "$tmp/folder"
expect_exit 2 "--script $tmp/nothing cannot be read" -- --headless --data-dir "$tmp/d" --script "$tmp/nothing"
expect_exit 2 "--ads-fillRate: bad value for the ad network setting \"fillRate\": lots" -- "${H[@]}" --data-dir "$tmp/d" --ads-fillRate lots
expect_exit 2 "--ads-fillRate: bad value" -- "${H[@]}" --data-dir "$tmp/d" --ads-fillRate 2
expect_exit 2 "unknown ad network setting \"fillRat\"" -- "${H[@]}" --data-dir "$tmp/d" --ads-fillRat 0
expect_exit 2 "--frames wants a count from 0 to 2147483647" -- --headless --data-dir "$tmp/d" --frames 10000000000
# Values are read whole and bounded; the script only from a regular file.
expect_exit 2 "--frames wants a count from 0 to 2147483647, not 1e6" -- --headless --data-dir "$tmp/d" --frames 1e6
expect_exit 2 "--dt wants seconds from 0.0001 to 1, not 1/30" -- "${H[@]}" --data-dir "$tmp/d" --dt 1/30
expect_exit 2 "--dt wants seconds from 0.0001 to 1, not 1e-9" -- "${H[@]}" --data-dir "$tmp/d" --dt 1e-9
expect_exit 2 "--seed wants a whole number" -- "${H[@]}" --data-dir "$tmp/d" --seed -1
mkfifo "$tmp/fifo"
expect_exit 2 "--script $tmp/fifo is not a regular file" -- --headless --data-dir "$tmp/d" --script "$tmp/fifo"
expect_exit 2 "--script /dev/zero is not a regular file" -- --headless --data-dir "$tmp/d" --script /dev/zero
# Good values still run.
expect_exit 0 "" -- "${H[@]}" --data-dir "$tmp/d" --ads-fillRate 0.5
expect_exit 0 "6 scenes" -- --validate --data-dir "$tmp/file"

# A stale DISPLAY: a display number with no X server behind it.
for n in $(seq 950 999); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
out=$(DISPLAY=":$n" WAYLAND_DISPLAY="" SDL_VIDEODRIVER="" timeout 120 "$busway" --data-dir "$tmp/d" 2>&1)
code=$?
if [ "$code" != 0 ] || ! grep -qF "no display answers at DISPLAY=:$n" <<<"$out" ||
   ! grep -qF "the demo plays instead" <<<"$out" || ! grep -qF "Demo finished" <<<"$out"; then
  echo "FAILED: a stale DISPLAY=:$n did not fall back to the headless demo (exit $code)" >&2
  echo "$out" | tail -5 >&2
  failed=1
fi
[ $failed = 0 ] && echo "command line checks passed"
exit $failed
