#!/usr/bin/env bash
# --validate on a fixture of eight straight levels: the first sound, each other one broken in one
# way (clock too short, bay off the path, a wall in the way, a bay off the ground, a path across the
# bay, a tank too small, a bay too short for the bus). Each fault is named once, the sound level never.
# Every level is closed by walls but the thirsty one (open on its right) and the one off the ground
# (no ground under its far end): both are named as open, the first three rays each and a count.
set -u
busway=$1 fixture=$2
out=$("$busway" --validate --content "$fixture" 2>&1)
code=$?
echo "$out"
fail() { echo "validate_routes_check: $*" >&2; exit 1; }
[ "$code" = 1 ] || fail "exit $code, wanted 1"
for want in \
  "level 2 (ShortClock): its 100 m route, driven as the autopilot drives at 30 km/h" \
  "level 3 (MissedBay) objective 1: the waypoints never enter the bay of Levels/MissedBay/Route/Stops/Stop_1" \
  "level 4 (Walled) objective 1: the way into Levels/Walled/Route/Stops/Stop_1 runs into Levels/Walled/Scenery/Wall" \
  "level 5 (OffTheGround) objective 1: the bay of Levels/OffTheGround/Route/Stops/Stop_1 has no drivable surface under it" \
  "level 6 (CrossBay) objective 1: the waypoints cross the bay of Levels/CrossBay/Route/Stops/Stop_1 at 90 degrees" \
  "level 7 (Thirsty): its 120 m route burns 432.0 of its 100 fuel units" \
  "level 8 (ShortBay) objective 1: the bay of Levels/ShortBay/Route/Stops/Stop_1 is 9.0 m by 4.6 m; the LongBus's wheels need 10.9 m"; do
  [ "$(grep -cF -- "$want" <<<"$out")" = 1 ] || fail "not named exactly once: $want"
done
for want in \
  "level 7 (Thirsty): the area is open right of the route at (0.0, 0.0): no ground at (20.2, 0.0)" \
  "level 7 (Thirsty): 13 open rays in all" \
  "level 5 (OffTheGround): the area is open right of the route at (0.0, 240.0): no ground at (0.0, 240.0)" \
  "level 5 (OffTheGround): 19 open rays in all"; do
  [ "$(grep -cF -- "$want" <<<"$out")" = 1 ] || fail "not named exactly once: $want"
done
[ "$(grep -c "the area is open" <<<"$out")" = 6 ] || fail "wanted the first three open rays of two levels"
grep -qF "(Sound)" <<<"$out" && fail "the sound level was reported"
grep -qF "1 scenes, 39 authoring error(s)" <<<"$out" || fail "wanted exactly seven faults and 32 open rays"
exit 0
