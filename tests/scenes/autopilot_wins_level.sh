#!/usr/bin/env bash
# Plays one level from its spawn with the autopilot alone, at the frontier of its mode: every stop
# in turn (the passenger list accepted after each pick-up and stay stop, as a player would), then
# the completion panel, the next level unlocked and the reward saved; never the failure panel.
# usage: autopilot_wins_level.sh BUSWAY LEVEL NAME KINDS SECONDS_PER_STOP
#   LEVEL the global number (41-46: mode 2), NAME the level's object under Levels, KINDS its stops'
#   kinds in order, comma-separated (pick, stay, drop, fuel).
set -u
busway=$1 level=$2 name=$3 kinds=$4 per_stop=$5
mode=$(( (level - 1) / 20 ))
within=$(( level - 20 * mode ))
field=(CityLevel HighWayLevel OffRoadLevel)
script=$(mktemp)
trap 'rm -f "$script"' EXIT
{
  echo "set GameMode $mode"
  echo "set CurrentLevel $level"
  echo "set ${field[$mode]} $within"
  echo "set CurrentPlayer 0"
  echo "set Coins 0"
  echo "load GamePlay"
  echo "wait 1"
  echo "key E tap"
  echo "autopilot on"
  k=0
  IFS=, read -ra list <<<"$kinds"
  for kind in "${list[@]}"; do
    k=$((k + 1))
    echo "wait-until $per_stop expect-field Levels/$name/Route/Stops/Stop_$k PassengersTriggerHandler isEnter true"
    echo "echo \"stop $k ($kind) parked\""
    if [ "$kind" = pick ] || [ "$kind" = stay ]; then
      echo "wait-until 60 expect-active Canvas/ObjectivePanel true"
      echo "click Canvas/ObjectivePanel/Window/Accept_Btn"
    fi
    echo "expect-active Canvas/LevelFailed false"
  done
  echo "wait-until 40 expect-active Canvas/LevelComplete true"
  echo "expect-active Canvas/LevelFailed false"
  echo "expect-save ${field[$mode]} $((within + 1))"
  echo "expect-save Coins $((300 * within))"
  echo "dump-state"
} >"$script"
exec "$(dirname "$0")/run_script.sh" "$busway" "$script" 0 "\"Coins\":$((300 * within))" -- --scene GamePlay
