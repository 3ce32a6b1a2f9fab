#!/usr/bin/env bash
# Installs the Debian packages Busway builds, tests and runs with; does nothing when all are present.
# --content adds what the content generators need beyond that (espeak-ng speaks the announcements;
# the generated files are committed, so builds and tests never need it).
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libepoxy-dev libstb-dev libimgui-dev
  libbullet-dev librecast-dev nlohmann-json3-dev libglm-dev
  libssl-dev libsqlite3-dev libgtest-dev libbenchmark-dev
  libgl1-mesa-dri xvfb xauth xdotool imagemagick x11-utils fonts-dejavu-core python3
  # the .deb: dpkg-shlibdeps (dpkg-dev) and CPack's look at the binary (file); the menu entry's check
  dpkg-dev file desktop-file-utils
  # the fuzz targets (tools/fuzz.sh): clang and its libFuzzer and sanitizer runtimes
  clang libclang-rt-dev
)
if [ "${1:-}" = "--content" ]; then PACKAGES+=(espeak-ng); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
SUDO=()
if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
