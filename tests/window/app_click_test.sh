#!/usr/bin/env bash
# The game in a real window: a click sent by xdotool to the main menu's Play button takes the
# player to the garage; the window got its icon. Skips (77) without xvfb-run or xdotool.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xvfb.sh"
window_test "$0" "$@"
start_game "$busway" --scene MainMenu --script "$here/app_click.script"
sleep 1
# Play is the big green button at (250, 234) of the 1280x720 layout.
xdotool mousemove --window "$wid" 250 234 click 1
wait $pid
code=$?
cat "$data/out.txt"
[ $code -eq 0 ] || exit $code
# The window opens before the game is booted on its content; its icon still comes from there.
if grep -q "icon.png" "$data/out.txt"; then echo "app_click_test: the window's icon was not loaded"; exit 1; fi
