#!/usr/bin/env python3
"""Plays one level from its spawn with the autopilot alone, in a fresh data folder, to its completion
panel: the engine started with its key, every stop parked in by the autopilot and served by its own
walkers, the passenger list accepted whenever it shows, nothing reported by hand. The level is the
frontier of its mode, so the win must unlock the next one and pay 300 coins per level number in
the mode. A timed level must be won with a margin on the clock. The script is written from the
level's own data (its stops in objective order and their kinds), so the one check serves every level.
With --sloppy SEED the sloppy driver plays it (weaving, overshooting and reversing into each bay, a
stop or two on the way, a bend taken wide): it too must win within the clock and the tank, and no
car may have waited behind the bus for more than 20 s at a time. Either driver stops at red lights and
indicates at its turns through junctions: no red light run, no turn without the indicator.
Prints the level time, the fuel used of the tank and the run's wall time.

usage: autopilot_level_check.py BUSWAY LEVEL [--dt S] [--margin SECONDS] [--sloppy SEED]"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

CONTENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "content")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import modes  # noqa: E402
import stop_kinds  # noqa: E402

KIND_SHOWS_PASSENGER_LIST = stop_kinds.showing_passenger_list()
_MODES = modes.table()
MODES = [(m["unlockedKey"], m["menuName"]) for m in _MODES["modes"]]
LEVELS_PER_MODE = _MODES["levelsPerMode"]
COINS_PER_LEVEL = _MODES["coinsPerLevel"]
PANEL = "Canvas/ObjectivePanel"
ACCEPT = PANEL + "/Window/Accept_Btn"


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def level_prefab(level):
    """The level's name, its prefab and whether it is the last playable one (its win shows the final panel)."""
    scene = load(os.path.join(CONTENT, "scenes", "GamePlay.json"))
    objects = {o["name"]: o for o in scene["objects"]}
    ctrl = next(c for c in objects["GameController"]["components"] if c["type"] == "ZRK_GameController")
    entries = ctrl["Levels"]
    if level < 1 or level > len(entries) or not entries[level - 1]:
        sys.exit("level %d has no definition in GamePlay.json" % level)
    name = re.match(r"@Levels/([^:]+):", entries[level - 1]).group(1)
    entry = next(c for c in objects["Levels"]["children"] if c["name"] == name)
    return name, load(os.path.join(CONTENT, entry["prefab"])), level == ctrl.get("PlayableLevels", 6)


def stops_of(prefab):
    """(path under the level, kind, instruction) of each objective's stop, in objective order."""
    definition = next(c for c in prefab["components"] if c["type"] == "LevelDefinition")["Level"]
    route = next(c for c in prefab["children"] if c["name"] == "Route")
    stops = {s["name"]: s for s in next(c for c in route["children"] if c["name"] == "Stops")["children"]}
    out = []
    for o in definition["Objectives"]:
        path = o["FinishPoint"][3:]  # "@./Route/Stops/Stop_1"
        stop = stops[path.split("/")[-1]]
        kind = next(c for c in stop["components"] if c["type"] == "PassengersTriggerHandler")["currentPassengerPoint"]
        out.append((path, kind, o["Instruction"]))
    return definition, out


def quoted(text):
    return '"' + text.replace('"', "'") + '"'


def script_for(level, name, stops, final, driver="autopilot on"):
    mode = (level - 1) // LEVELS_PER_MODE
    within = level - LEVELS_PER_MODE * mode
    field = MODES[mode][0]
    lines = ["# " + name + " played by the autopilot from its spawn to the completion panel.",
             "set GameMode %d" % mode, "set CurrentLevel %d" % level, "set %s %d" % (field, within),
             "set CurrentPlayer 0", "load GamePlay", "wait 1", "key E tap", driver, "dump-state"]
    for i, (path, kind, instruction) in enumerate(stops):
        lines.append("wait-until 30 expect-text Canvas/InstructionPanel/InstructionText " + quoted(instruction))
        lines.append("wait-until 600 expect-field Levels/%s/%s PassengersTriggerHandler isEnter true" % (name, path))
        if kind in KIND_SHOWS_PASSENGER_LIST and i + 1 < len(stops):
            # The list shows when the last walker is aboard; its button takes a moment to arm.
            lines.append("wait-until 90 expect-active %s true" % PANEL)
            lines.append("wait-until 10 expect-field %s Button interactable true" % ACCEPT)
            lines.append("click " + ACCEPT)
    # The last playable level shows the final panel and pays nothing.
    panel, coins = ("FinalComplete", 0) if final else ("LevelComplete", COINS_PER_LEVEL * within)
    lines += ["wait-until 120 expect-active Canvas/%s true" % panel, "expect-active Canvas/LevelFailed false",
              "expect-save %s %d" % (field, within + 1), "expect-save Coins %d" % coins,
              "print-field FuelTank FuelHandler currentFuel", "print-field FuelTank FuelHandler maxFuel", "dump-state"]
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("busway")
    ap.add_argument("level", type=int)
    ap.add_argument("--dt", default="0.02")
    ap.add_argument("--margin", type=float, default=15, help="seconds a timed level must have left at the win")
    ap.add_argument("--sloppy", type=int, metavar="SEED", help="the sloppy driver with this seed")
    ap.add_argument("--max-wait", type=float, default=20, help="seconds a car may wait behind the bus")
    a = ap.parse_args()
    name, prefab, final = level_prefab(a.level)
    definition, stops = stops_of(prefab)
    driver = "autopilot on" if a.sloppy is None else "autopilot sloppy %d" % a.sloppy
    who = "the autopilot" if a.sloppy is None else "the sloppy driver (seed %d)" % a.sloppy
    text = script_for(a.level, name, stops, final, driver)
    with tempfile.TemporaryDirectory() as data:
        script = os.path.join(data, "level.script")
        with open(script, "w", encoding="utf-8") as f:
            f.write(text)
        t0 = time.monotonic()
        run = subprocess.run([a.busway, "--headless", "--content", CONTENT, "--data-dir", os.path.join(data, "save"),
                              "--dt", a.dt, "--script", script], capture_output=True, text=True)
        wall = time.monotonic() - t0
        # The run was recorded: its replay, played back headless, ends in the recorded state.
        best = os.path.join(data, "save", "replays", "best-level-%d.bwr" % a.level)
        back = subprocess.run([a.busway, "--headless", "--content", CONTENT, "--replay", best],
                              capture_output=True, text=True) if os.path.isfile(best) else None
    out = run.stdout + run.stderr
    if run.returncode != 0:
        print(text + out)
        sys.exit("level %d (%s): the run of %s failed (exit %d)" % (a.level, name, who, run.returncode))
    # The level's own log line of the win: "Level 23 won with 02:38 left" on a timed level.
    won = re.search(r"Level %d won(?: with (\d+):(\d+) left)?" % a.level, out)
    if not won:
        print(text + out)
        sys.exit("level %d (%s): no log line of the win" % (a.level, name))
    left = 60 * int(won.group(1)) + int(won.group(2)) if won.group(1) else 0
    limit = 60 * definition["Minutes"] + definition["Seconds"]
    if definition["isTimeBased"] and left < a.margin:
        print(text + out)
        sys.exit("level %d (%s): won with %.0f s of %d s left, under the %.0f s margin" % (
            a.level, name, left, limit, a.margin))
    if back is None or back.returncode != 0 or "replay matches" not in back.stdout:
        print(back.stdout[-3000:] + back.stderr[-2000:] if back else "no replay of the win was kept")
        sys.exit("level %d (%s): the replay of the run by %s did not play back to its recorded state" % (a.level, name, who))
    clock = "%.0f s of %d s left" % (left, limit) if definition["isTimeBased"] else "untimed"
    dumps = [json.loads(l) for l in run.stdout.splitlines() if l.startswith('{"GameManager"')]
    fuel = [float(l) for l in run.stdout.splitlines() if re.fullmatch(r"-?[0-9.]+", l.strip())]
    if len(dumps) < 2 or len(fuel) < 2:
        print(text + out)
        sys.exit("level %d (%s): no state dumped at the start and the end" % (a.level, name))
    seconds = dumps[-1]["time"] - dumps[0]["time"]
    waited = dumps[-1]["Traffic"]["longestWaitSeconds"]
    used = fuel[1] - fuel[0]
    if waited > a.max_wait:
        print(text + out)
        sys.exit("level %d (%s): a car waited %.1f s behind the bus, over %.0f s" % (a.level, name, waited, a.max_wait))
    # The driving score: the autopilot drives as the score asks, so it earns every star; each part's
    # worst moment is printed for the figures.
    score = dumps[-1].get("Score") or {}
    if not score.get("finished") or (a.sloppy is None and score.get("stars") != 3) or score.get("stars", 0) < 1:
        print(text + out)
        sys.exit("level %d (%s): %s scored %s" % (a.level, name, who, json.dumps(score)))
    # The autopilot drives into nothing (the sloppy driver may).
    hits = [m["what"] for m in score.get("moments", []) if m["what"].startswith("Hit ")]
    if a.sloppy is None and hits:
        print(text + out)
        sys.exit("level %d (%s): the autopilot's run scored collisions: %s" % (a.level, name, "; ".join(hits)))
    # Both drivers keep to the lights and indicate at their turns through junctions.
    broken = [m["what"] for m in score.get("moments", []) if m["what"].startswith(("Red light", "Turn without indicator"))]
    if broken:
        print(text + out)
        sys.exit("level %d (%s): %s broke the junction rules: %s" % (a.level, name, who, "; ".join(broken)))
    print("level %d (%s): won by %s, %d stops, %s, %.0f s driven, %.1f of %.0f fuel used (%.0f%%), "
          "longest wait behind the bus %.1f s, %.2f s wall time at --dt %s; its replay matches" % (
              a.level, name, who, len(stops), clock, seconds, used, fuel[1], 100 * used / fuel[1], waited, wall, a.dt))
    print("score %d, %d stars, lost %s" % (score["score"], score["stars"], json.dumps(score["lost"])))
    for line in re.findall(r"Score ((?:Comfort|Rules|Precision|Time)[^\n]*)", out):
        print("  " + line)


if __name__ == "__main__":
    main()
