#!/usr/bin/env python3
"""The ghost of a level's best win, from outside. A first run (no best yet: no ghost) is won by the
autopilot and kept as the best, with its pose track; "Race your best" on its completion panel
starts the level again racing it, even with the ghost switched off. From copies of that data
folder, the same drive again:
  - with the ghost: it is shown and, frame by frame, where the best run's bus was at the same level
    time; at each stop the HUD shows "0.0 s" (the same drive); its replay verifies headless;
  - with the ghost switched off in the settings (stored): none shown, and the same final digest;
  - with no best win kept: no ghost, and the same final digest;
  - two seconds late off the line: at each stop the HUD shows the time behind, as the two runs'
    own tracks give it;
  - the switch flipped in the in-level settings: the ghost goes at once, and stays off next time;
  - a best win kept by an older game (replay format 1, no track): the level plays without a
    ghost, and that file still plays back headless to its digest;
  - a best whose header holds fields of the wrong kinds: no ghost, and the next win replaces it.

usage: ghost_check.py BUSWAY CONTENT [LEVEL]
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import from_boot  # noqa: E402
import replay_file  # noqa: E402


def level_script(content, level, late=0, during=(), at_stop=(), after=()):
    stops = content.stops(level)
    lines = [f"set CurrentLevel {level}", "set CurrentPlayer 0", "load GamePlay",
             "wait-until 60 expect-clickable Dashboard/StartOrKillEngine_Btn", "click Dashboard/StartOrKillEngine_Btn"]
    if late:
        lines.append(f"wait {late}")
    lines += ["autopilot on"] + list(during)
    for i, (stop, kind) in enumerate(stops):
        lines += [f"wait-until 297 expect-field {stop} PassengersTriggerHandler isEnter true", "frames 2"]
        lines += [x.replace("{stop}", str(i + 1)) for x in at_stop]
        if kind in from_boot.KIND_SHOWS_PASSENGER_LIST and i + 1 < len(stops):
            lines += ["wait-until 120 expect-clickable Canvas/ObjectivePanel/Window/Accept_Btn",
                      "click Canvas/ObjectivePanel/Window/Accept_Btn"]
    panel = "Canvas/FinalComplete" if level == content.playable else "Canvas/LevelComplete"
    return lines + [f"wait-until 120 expect-active {panel} true"] + list(after)


def main(argv):
    busway, content_dir = argv[1], argv[2]
    level = int(argv[3]) if len(argv) > 3 else 1
    content = from_boot.Content(content_dir)
    panel = "Canvas/FinalComplete" if level == content.playable else "Canvas/LevelComplete"
    failures = []

    def check(ok, what, out=""):
        print(("ok: " if ok else "FAILED: ") + what)
        if not ok:
            failures.append(what)
            sys.stdout.write(out[-3000:])
        return ok

    with tempfile.TemporaryDirectory(prefix="busway-ghost-") as tmp:
        def run(name, lines, data_from=None, strip_best=False, old_best=None):
            data = os.path.join(tmp, name)
            if data_from:
                shutil.copytree(data_from, data)
                for f in os.listdir(os.path.join(data, "replays")):
                    if f.startswith("run-"):
                        os.remove(os.path.join(data, "replays", f))
                # The first run switched the ghost off to race its best all the same: on again.
                prefs = os.path.join(data, "prefs.json")
                if os.path.exists(prefs):
                    kept = {k: v for k, v in json.load(open(prefs)).items() if k != "Ghost"}
                    json.dump(kept, open(prefs, "w"), indent=4)
            else:
                os.mkdir(data)
            best = os.path.join(data, "replays", "best-level-%d.bwr" % level)
            if strip_best:
                os.remove(best)
            if old_best:
                open(best, "wb").write(old_best)
            script = os.path.join(tmp, name + ".script")
            open(script, "w").write("\n".join(lines) + "\n")
            r = subprocess.run([busway, "--headless", "--content", content_dir, "--data-dir", data, "--script", script],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            runs = sorted(f for f in os.listdir(os.path.join(data, "replays")) if f.startswith("run-") and "-won" in f)
            won = replay_file.read(open(os.path.join(data, "replays", runs[0]), "rb").read()) if runs else None
            return r.returncode, r.stdout, data, won

        # The first win: no ghost before it; Race your best then starts the level racing it, the
        # stored switch off notwithstanding.
        race = ["pref Ghost 0", f"wait-until 60 expect-clickable {panel}/Window/RaceBest_Btn",
                f"click {panel}/Window/RaceBest_Btn", "wait-until 10 expect-active Ghost true", "print-ghost"]
        code, out, first, best_run = run("first", level_script(content, level, during=["print-ghost"], after=race))
        if not check(code == 0 and best_run is not None, "the first run won", out):
            return 1
        check(-1 < out.find("ghost: none") < out.find("ghost: shown") and ", 0 bodies" in out,
              "no ghost before a best win; Race your best shows the new best as one with the switch off; "
              "nothing of it in the physics world", out)
        best_raw = open(os.path.join(first, "replays", "best-level-%d.bwr" % level), "rb").read()
        best = replay_file.read(best_raw)
        track = replay_file.track(best["track"])
        check(best["format"] == 2 and track is not None and len(track["stops"]) == len(content.stops(level)),
              "the best win keeps its pose track (%d poses, %d bytes, stops at steps %s)"
              % (len(track["poses"]) if track else 0, len(best["track"]), track and track["stops"]))

        figure = ["expect-active Canvas/GhostTime true", "print-field Canvas/GhostTime/Time Text text"]
        code, out, with_ghost, b = run("with", level_script(content, level, during=["expect-ghost-on-bus 12 0.03"],
                                                           at_stop=figure + ["expect-text Canvas/GhostTime/Time \"0.0 s\"",
                                                                             "expect-ghost-on-bus 8 0.1"]),
                                      data_from=first)
        check(code == 0 and "Racing the best win" in out and out.count("ghost on the bus") == 1 + len(content.stops(level)),
              "the ghost is shown and on the bus's path frame by frame; 0.0 s at each stop", out)
        if b:
            path = os.path.join(tmp, "with.bwr")
            open(path, "wb").write(replay_file.write(b))
            r = subprocess.run([busway, "--headless", "--content", content_dir, "--replay", path],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            check(r.returncode == 0 and "digest " + b["digest"] in r.stdout, "a run with a ghost verifies headless", r.stdout)

        code, out, _, d = run("off", ["pref Ghost 0"] + level_script(content, level, after=["print-ghost"]), data_from=first)
        check(code == 0 and "Racing the best win" in out and "ghost: hidden" in out, "switched off: loaded, not shown", out)
        check(b and d and d["digest"] == b["digest"], "the same drive ends in the same state with the ghost off", out)

        code, out, _, e = run("none", level_script(content, level, after=["print-ghost"]), data_from=first, strip_best=True)
        check(code == 0 and "ghost: none" in out, "no best win kept: no ghost", out)
        check(b and e and e["digest"] == b["digest"], "the same drive ends in the same state with no ghost at all", out)

        code, out, _, late = run("late", level_script(content, level, late=2, at_stop=figure), data_from=first)
        if check(code == 0 and late is not None, "the late run won", out):
            mine = replay_file.track(late["track"])
            # As the HUD words it: a tie (under a twentieth of a second) is "0.0 s", unsigned.
            want = ["%+.1f s" % d if math.floor(abs(d) * 10 + 0.5) != 0 else "0.0 s"
                    for d in ((m - g) * track["step"] for m, g in zip(mine["stops"], track["stops"]))]
            shown = [line.strip().strip('"') for line in out.splitlines() if line.strip().startswith('"')]
            # Behind at the first stop; past it a traffic light the best run waited at may let the
            # late one catch up, and the HUD says so.
            check(shown == want and bool(want) and want[0].startswith("+"),
                  "late: the HUD shows the time behind or ahead at each stop %s (want %s)" % (shown, want), out)

        flip = ["print-ghost", "click Dashboard/Settings_Btn", "click Dashboard/Settings/SettingsMenu/GhostRight_Btn",
                "expect-text Dashboard/Settings/SettingsMenu/GhostState_Text \"TURN OFF\"", "frames 1", "print-ghost",
                "expect-active Ghost false", "expect-pref Ghost 0", "click Dashboard/Settings/SettingsMenu/Close_Btn",
                "load GamePlay", "frames 5", "print-ghost", "expect-active Ghost false"]
        code, out, _, _ = run("flip", ["set CurrentLevel %d" % level, "set CurrentPlayer 0", "load GamePlay",
                                       "wait-until 60 expect-clickable Dashboard/Settings_Btn"] + flip, data_from=first)
        check(code == 0 and out.count("ghost: hidden") == 2 and "ghost: shown" in out,
              "the settings' switch hides the ghost at once and it stays off", out)

        old = dict(best, format=1, track=b"")
        old_raw = replay_file.write(old)
        code, out, _, _ = run("old", level_script(content, level, after=["print-ghost"]), data_from=first, old_best=old_raw)
        check(code == 0 and "ghost: none" in out and "without a track" in out and "[error]" not in out,
              "a best win of format 1 (no track): the level plays without a ghost", out)
        # A best whose header names its level and time in words (a hand-edited file): no ghost,
        # and the next win is kept as the best in its place.
        odd = dict(best, header=dict(best["header"], level="one", seconds="fast"))
        code, out, data, _ = run("odd", level_script(content, level, after=["print-ghost"]), data_from=first,
                                 old_best=replay_file.write(odd))
        kept = replay_file.read(open(os.path.join(data, "replays", "best-level-%d.bwr" % level), "rb").read())
        check(code == 0 and "ghost: none" in out and "is of another level" in out and kept["header"]["level"] == level,
              "a best with a header of the wrong kinds: no ghost, no crash, replaced by the next win", out)
        path = os.path.join(tmp, "old.bwr")
        open(path, "wb").write(old_raw)
        r = subprocess.run([busway, "--headless", "--content", content_dir, "--replay", path],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        check(r.returncode == 0 and "digest " + best["digest"] in r.stdout, "a format 1 replay still plays back", r.stdout)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
