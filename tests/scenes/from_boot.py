#!/usr/bin/env python3
"""Plays levels from the very first start, as a player would: consent, the menus by clicks only,
the engine by the dashboard's button, the autopilot at the wheel. The levels and their stops are
read from the content, so a level added to the gameplay scene is played without edits here.

usage:
  from_boot.py BUSWAY CONTENT --list                     the global numbers of the defined levels
  from_boot.py BUSWAY CONTENT --win LEVEL                every level of LEVEL's mode up to LEVEL won in
                                                         turn (Next on each panel), the last one checked;
                                                         none may score a collision
  from_boot.py BUSWAY CONTENT --clock-loss               the first timed city level, unlocked by the main
                                                         menu's unlock, lost to its clock at a crawl
  from_boot.py BUSWAY CONTENT --fuel-loss                city level 1 driven up and down its first street
                                                         by the keys until the tank is dry
  --print-script: print the script instead of playing it; --dt S: seconds per frame;
  --check-replay: the run's replay must play back headless to the recorded final state.

Each run gets a fresh temporary data folder. Exit 0 when the run ends as it should (and, with
--check-replay, its recorded replay, the level's best win or the lost run, plays back headless to
the recorded final state).
"""
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import modes  # noqa: E402
import stop_kinds  # noqa: E402

_MODES = modes.table()
# name in the menus, save fields: unlocked, cleared
MODES = [(m["menuName"], m["unlockedKey"], m["clearedKey"]) for m in _MODES["modes"]]
LEVELS_PER_MODE = _MODES["levelsPerMode"]
REWARD_PER_LEVEL = _MODES["coinsPerLevel"]

KIND_SHOWS_PASSENGER_LIST = stop_kinds.showing_passenger_list()


def find(objects, path):
    """The object at a slash path among scene or prefab objects."""
    head, _, rest = path.partition("/")
    for o in objects:
        if o.get("name") == head:
            return find(o.get("children", []), rest) if rest else o
    return None


def component(obj, kind):
    return next((c for c in obj.get("components", []) if c.get("type") == kind), None)


def walk(objects):
    for o in objects:
        yield o
        yield from walk(o.get("children", []))


class Content:
    def __init__(self, root):
        self.root = root
        scene = json.load(open(os.path.join(root, "scenes", "GamePlay.json")))
        self.controller = next(c for o in walk(scene["objects"]) for c in o.get("components", [])
                               if c.get("type") == "ZRK_GameController")
        self.playable = int(self.controller.get("PlayableLevels", 6))
        self.levels = {}  # global number -> (scene path, prefab json)
        for i, ref in enumerate(self.controller.get("Levels", [])):
            if not ref:
                continue
            path = ref[1:].split(":")[0]
            obj = find(scene["objects"], path)
            if obj is None:
                raise SystemExit(f"from_boot: level {i + 1}: no object {path} in GamePlay.json")
            prefab = json.load(open(os.path.join(root, obj["prefab"]))) if "prefab" in obj else obj
            self.levels[i + 1] = (path, prefab)

    def definition(self, level):
        return component(self.levels[level][1], "LevelDefinition")["Level"]

    def stops(self, level):
        """(scene path, kind) of each objective's stop in order."""
        path, prefab = self.levels[level]
        out = []
        for objective in self.definition(level)["Objectives"]:
            rel = objective["FinishPoint"][1:].split(":")[0]
            rel = rel[2:] if rel.startswith("./") else rel
            stop = find(prefab.get("children", []), rel)
            handler = component(stop, "PassengersTriggerHandler") if stop else None
            out.append((path + "/" + rel, handler.get("currentPassengerPoint", "isPassengerPick") if handler else None))
        return out

    def time_limit(self, level):
        d = self.definition(level)
        return 60 * int(d.get("Minutes", 0)) + int(d.get("Seconds", 0)) if d.get("isTimeBased") else None

    def reward(self, level):
        """Coins a win pays: 300 x the number within the mode, nothing for the final level."""
        return 0 if level == self.playable else REWARD_PER_LEVEL * ((level - 1) % LEVELS_PER_MODE + 1)


def boot_to_main_menu():
    return [
        "# The first start on an empty data folder: consent accepted, the splash, the main menu.",
        "expect-scene Consent",
        "wait-until 5 expect-clickable Canvas/Consent/Dialog/Window/Yes_Btn",
        "click Canvas/Consent/Dialog/Window/Yes_Btn",
        "wait-until 10 expect-scene MainMenu",
        "# The first day's reward opens over the menu: later, so the coins are the levels' alone.",
        "wait-until 5 expect-clickable Canvas/DailyReward/Window/Later_Btn",
        "click Canvas/DailyReward/Window/Later_Btn",
        "expect-save Coins 0",
    ]


def menus_to_level(mode, number):
    name = MODES[mode][0]
    panel = f"Canvas/{name}Mode_Levels/{name}_LevelsPanel/{number}"
    return [
        "wait-until 5 expect-clickable Canvas/Play_Btn",
        "click Canvas/Play_Btn",
        "wait-until 10 expect-scene PlayerSelection",
        "wait-until 5 expect-clickable Canvas/Drive_Btn",
        "click Canvas/Drive_Btn",
        "wait-until 20 expect-scene LevelSelection",
        "# The interstitial of the garage's load closes by itself.",
        f"wait-until 30 expect-clickable Canvas/ModeSelection_Panel/{name}Mode_Button",
        f"click Canvas/ModeSelection_Panel/{name}Mode_Button",
        "click Canvas/ModeSelection_Panel/Select_Btn",
        f"wait-until 5 expect-clickable {panel}",
        f"click {panel}",
    ]


def start_level(level):
    return [
        "wait-until 30 expect-scene GamePlay",
        f"expect-game CurrentLevel {level}",
        "# The engine by the dashboard's button, once the dashboard (and any intro) lets it be pressed.",
        "wait-until 60 expect-clickable Dashboard/StartOrKillEngine_Btn",
        "click Dashboard/StartOrKillEngine_Btn",
        "expect-field GamePlayManager GamePlayManager isFuelOn true",
    ]


def win_script(content, level):
    mode, number = (level - 1) // LEVELS_PER_MODE, (level - 1) % LEVELS_PER_MODE + 1
    _, unlocked, cleared = MODES[mode]
    first = mode * LEVELS_PER_MODE + 1
    missing = [n for n in range(first, level + 1) if n not in content.levels]
    if missing:
        raise SystemExit(f"from_boot: level {level} is reached through levels {missing}, which are not defined")
    lines = boot_to_main_menu() + menus_to_level(mode, 1)
    coins = 0
    for played in range(first, level + 1):
        n = played - first + 1
        panel = "Canvas/FinalComplete" if played == content.playable else "Canvas/LevelComplete"
        lines += [f"echo \"level {played}: started\""] + start_level(played) + ["autopilot on"]
        stops = content.stops(played)
        for i, (stop, kind) in enumerate(stops):
            lines.append(f"wait-until 297 expect-field {stop} PassengersTriggerHandler isEnter true")
            # The list after the last stop comes with the result panel over it: nothing to accept.
            if kind in KIND_SHOWS_PASSENGER_LIST and i + 1 < len(stops):
                lines += ["wait-until 120 expect-clickable Canvas/ObjectivePanel/Window/Accept_Btn",
                          "click Canvas/ObjectivePanel/Window/Accept_Btn"]
        coins += content.reward(played)
        lines += [
            f"wait-until 120 expect-active {panel} true",
            "expect-active Canvas/LevelFailed false",
            f"echo \"level {played}: won; the clock shows\"",
            "print-field Canvas/Timer/Timer_txt Text text",
            f"expect-save Coins {coins}",
            f"expect-save {unlocked} {n + 1}",
            f"expect-save {cleared} {n}",
        ]
        if panel == "Canvas/LevelComplete":
            lines += [f"expect-text Canvas/LevelComplete/Window/CurrentLevelReward_Text \"{content.reward(played)}\"",
                      f"expect-text Canvas/LevelComplete/Window/TotalReward_Text \"{coins}\""]
        if played < level:  # on to the next by the panel's button, once the slow motion and its ad are over
            lines += ["wait-until 60 expect-clickable Canvas/LevelComplete/Window/Next_Btn",
                      "click Canvas/LevelComplete/Window/Next_Btn"]
        elif panel == "Canvas/LevelComplete":
            # Next only where a next level of the mode is defined; Retry and Menu always.
            has_next = n < LEVELS_PER_MODE and played + 1 in content.levels
            lines += ["wait-until 60 expect-clickable Canvas/LevelComplete/Window/Menu_Btn",
                      "expect-clickable Canvas/LevelComplete/Window/Retry_Btn",
                      f"expect-active Canvas/LevelComplete/Window/Next_Btn {'true' if has_next else 'false'}"]
    lines += [f"expect-event gameplay_completed{level}_completed" if level != content.playable else "frames 1",
              "dump-state"]
    return lines


def clock_loss_script(content):
    timed = [n for n in sorted(content.levels) if n <= LEVELS_PER_MODE and content.time_limit(n)]
    if not timed:
        raise SystemExit("from_boot: no timed city level to lose to the clock")
    level = timed[0]
    limit = content.time_limit(level)
    return boot_to_main_menu() + [
        "# The main menu's unlock opens every level; the save's progress is not otherwise touched.",
        "click Canvas/UnlockLevels_Btn",
        f"expect-save CityLevel {LEVELS_PER_MODE}",
    ] + menus_to_level(0, level) + start_level(level) + [
        "# At a crawl the first stop is out of reach before the clock runs out.",
        "autopilot on 0.5",
        f"wait {limit - 5}",
        "# The clock starts at the intro's hand-over, so the flight comes on top.",
        "wait-until 45 expect-active Canvas/LevelFailed true",
        "expect-text Canvas/Timer/Timer_txt \"00:00\"",
        f"expect-field {content.stops(level)[0][0]} PassengersTriggerHandler isEnter false",
        "expect-active Canvas/LevelComplete false",
        "expect-text Canvas/LevelFailed/Window/ReasonObject/GameOverText \"The route was not finished. Out of time: the clock reached 00:00.\"",
        f"expect-event gameplay_{level}_failed 1",
        "expect-save Coins 0",
        f"expect-save CityLevel {LEVELS_PER_MODE}",
        "expect-save Cleared_CityLevel 0",
        "dump-state",
    ]


# Forward, brake to a stand, let go, then the brake pressed afresh reverses the bus back again; then
# back to the spawn, as the shuttle creeps forward and would end in the first stop's bay.
SHUTTLE = ["key W down", "wait 7", "key W up", "key S down", "wait 6", "key S up", "wait 2",
           "key S down", "wait 12", "key S up", "wait 2", "place-bus Levels/City_01/SpawnPoint"]


def fuel_loss_script(content):
    level = 1
    if content.time_limit(level):
        raise SystemExit("from_boot: city level 1 is timed; the fuel loss wants an untimed level")
    return boot_to_main_menu() + menus_to_level(0, level) + start_level(level) + [
        "# Up the street and back in reverse, again and again: the tank burns by the metre either way.",
    ] + SHUTTLE * 24 + [
        "wait-until 30 expect-active Canvas/LevelFailed true",
        "expect-field Dashboard/FuelGauge/Back/Fill Image fillAmount 0",
        f"expect-field {content.stops(level)[0][0]} PassengersTriggerHandler isEnter false",
        "expect-active Canvas/LevelComplete false",
        "expect-text Canvas/LevelFailed/Window/ReasonObject/GameOverText \"The route was not finished. Out of fuel: the tank ran dry.\"",
        f"expect-event gameplay_{level}_failed 1",
        "expect-save Coins 0",
        "expect-save CityLevel 1",
        "dump-state",
    ]


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    busway, content_dir, what = argv[1], argv[2], argv[3]
    rest = argv[4:]
    content = Content(content_dir)
    if what == "--list":
        print(";".join(str(n) for n in sorted(content.levels)))
        return 0
    dt = None
    if "--dt" in rest:
        dt = rest[rest.index("--dt") + 1]
    if what == "--win":
        level = int(rest[0])
        if level not in content.levels:
            print(f"from_boot: level {level} is not defined in GamePlay.json", file=sys.stderr)
            return 2
        lines = win_script(content, level)
        want = "level %d: won" % level
    elif what == "--clock-loss":
        lines, want = clock_loss_script(content), None
    elif what == "--fuel-loss":
        lines, want = fuel_loss_script(content), None
    else:
        print(__doc__, file=sys.stderr)
        return 2
    text = "\n".join(lines) + "\n"
    if "--print-script" in rest:
        sys.stdout.write(text)
        return 0
    with tempfile.TemporaryDirectory(prefix="busway-from-boot-") as data:
        script = os.path.join(data, "run.script")
        with open(script, "w") as f:
            f.write(text)
        data_dir = os.path.join(data, "data")
        os.mkdir(data_dir)
        cmd = [busway, "--headless", "--content", content_dir, "--data-dir", data_dir, "--script", script]
        if dt:
            cmd += ["--dt", dt]
        run = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        sys.stdout.write(run.stdout)
        if run.returncode != 0:
            print(f"from_boot: busway exited {run.returncode}; the script was:\n{text}", file=sys.stderr)
            return 1
        if want and want not in run.stdout:
            print(f"from_boot: output lacks {want!r}", file=sys.stderr)
            return 1
        # The autopilot drives into nothing: a car, a pedestrian or the scenery it hit is its fault.
        hits = re.findall(r"Score: (Hit [^\n]*)", run.stdout)
        if what == "--win" and hits:
            print("from_boot: the autopilot's run scored collisions:\n  " + "\n  ".join(hits), file=sys.stderr)
            return 1
        # The run was recorded: played back headless from its replay, it ends in the same state.
        if "--check-replay" not in rest:
            return 0
        folder = os.path.join(data_dir, "replays")
        if what == "--win":
            best = os.path.join(folder, "best-level-%d.bwr" % level)
        else:
            lost = sorted(f for f in os.listdir(folder) if f.startswith("run-") and f.endswith("-lost.bwr")) \
                if os.path.isdir(folder) else []
            best = os.path.join(folder, lost[-1]) if lost else os.path.join(folder, "(no lost run)")
            level = int(best.split("-level-")[1].split("-")[0]) if lost else 0
        if True:
            if not os.path.isfile(best):
                print(f"from_boot: no replay of the run at {best}", file=sys.stderr)
                return 1
            back = subprocess.run([busway, "--headless", "--content", content_dir, "--replay", best],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if back.returncode != 0 or "replay matches" not in back.stdout:
                sys.stdout.write(back.stdout[-3000:])
                print(f"from_boot: the replay of level {level} exited {back.returncode}", file=sys.stderr)
                return 1
            print("level %d: replay matches (%s)" % (level, back.stdout.strip().splitlines()[-2]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
