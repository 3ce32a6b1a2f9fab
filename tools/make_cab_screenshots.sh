#!/usr/bin/env bash
# Writes the README's pictures of the cab and the garage into docs/ (1280x720 each) from the window
# build that is there (build/release/busway unless named), each on a virtual X server of its own:
#   docs/cockpit.png      city level 1 from the cab, the wheel turned into a bend
#   docs/radio_panel.png  the radio panel open on a channel
#   docs/garage.png       the garage with its first bus
#   docs/help.png         the in-level Help
#   tools/make_cab_screenshots.sh [BUSWAY [DIR]] [NAME...]   (NAME: cockpit, radio_panel, garage, help)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
busway=$(realpath -m "${1:-$root/build/release/busway}")
dir=$(realpath -m "${2:-$root/docs}")
shift $(( $# > 2 ? 2 : $# ))
names=${*:-cockpit radio_panel garage help}
if [ ! -x "$busway" ]; then
  echo "make_cab_screenshots: no game at $busway; build it first" >&2
  exit 1
fi
mkdir -p "$dir"
for name in $names; do
  case $name in
    cockpit) body='set CurrentLevel 1
load GamePlay
expect-scene GamePlay
wait 3
key E tap
autopilot on 25
wait 6
autopilot off
key V tap
key Left down
wait 0.8';;
    radio_panel) body='set CurrentLevel 1
load GamePlay
expect-scene GamePlay
wait-until 30 expect-active IntroCamera false
wait 1
click Dashboard/ShowRadio_Btn
click Dashboard/Radio/Radio_Objects/RadioOnOff_Btn
wait 1.5';;
    garage) body='load PlayerSelection
expect-scene PlayerSelection
wait 1';;
    help) body='set CurrentLevel 1
load GamePlay
expect-scene GamePlay
wait-until 30 expect-active IntroCamera false
click Canvas/Help_Btn
wait 0.2';;
    *) echo "make_cab_screenshots: no picture called $name" >&2; exit 2;;
  esac
  script=$(mktemp)
  printf 'set Quality 2\nset CurrentPlayer 0\n%s\nscreenshot %s\n' "$body" "$dir/$name.png" >"$script"
  sh -c ". '$root/tools/xvfb.sh'; game_env; xvfb_run 1280x720 '$busway' --data-dir \"\$data\" --script '$script'" \
    >"$script.out" 2>&1 || { cat "$script.out" >&2; echo "make_cab_screenshots: $name failed" >&2; exit 1; }
  rm -f "$script" "$script.out"
  echo "wrote $dir/$name.png"
done
