#!/usr/bin/env bash
# Builds the .deb with cpack into a scratch folder, unpacks it with dpkg-deb -x (no root, nothing
# installed on the machine) and runs the unpacked game on its unpacked content.
# usage: deb_check.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "deb_check: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$tmp/out") >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$tmp"/out/*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = busway ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version), wanted $version"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libsdl2-2.0-0 fonts-dejavu-core libgl1; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

root=$tmp/root
dpkg-deb -x "$deb" "$root"
exe=$root/usr/bin/busway
content=$root/usr/share/games/busway
for f in "$exe" "$content/scenes/GamePlay.json" "$content/config.json" \
         "$root/usr/share/icons/hicolor/256x256/apps/busway.png" "$root/usr/share/applications/busway.desktop"; do
  [ -e "$f" ] || fail "the package lacks ${f#"$root"}"
done
entry=$root/usr/share/applications/busway.desktop
grep -qx 'Exec="/usr/bin/busway"' "$entry" || fail "the menu entry does not start /usr/bin/busway: $(grep Exec "$entry")"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi

[ "$("$exe" --version)" = "busway $version" ] || fail "--version printed $("$exe" --version)"
# No BUSWAY_CONTENT_DIR: the game must find the content beside itself, not in the source tree.
out=$(env -u BUSWAY_CONTENT_DIR "$exe" --headless --frames 5 --data-dir "$tmp/data" 2>&1) || { echo "$out" >&2; fail "the unpacked game failed"; }
grep -qF "Content: $content; data folder: $tmp/data" <<<"$out" || { echo "$out" >&2; fail "the unpacked game did not use its own content"; }
if grep -q '\[error\]' <<<"$out"; then echo "$out" >&2; fail "the unpacked game logged errors"; fi
echo "deb checks passed: $(basename "$deb")"
