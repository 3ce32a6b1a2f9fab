#!/usr/bin/env python3
"""The replay viewer, driven by a script: city level 2 (timed) recorded with the bus's position,
speed, fuel gauge and clock dumped 10 s into the level, then its replay paused, played at 4x past
that moment, and sought back to it: the bus stands where the run had it then. A second seek back,
to the start, and one forward again land on the same place. Then the viewer's own screen: a press
on its timeline at that moment's place, and a drag along it from near the end back to it, land
there too, and its HUD shows the speed, clock and fuel the run had then (read from the replayed
bus); its buttons pause, step and change the speed and the view, and so does the dashboard's
camera button the view.

usage: replay_viewer_check.py BUSWAY CONTENT
"""
import json
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import replay_file  # noqa: E402

RUN = """set CurrentLevel 2
set CurrentPlayer 0
load GamePlay
wait 3
key E tap
autopilot on
wait 7
print-field Dashboard/FuelGauge/Back/Fill Image fillAmount
print-field Canvas/Timer/Timer_txt Text text
dump-state
wait 12
quit
"""


def main(argv):
    busway, content = argv[1], argv[2]
    with tempfile.TemporaryDirectory(prefix="busway-replay-viewer-") as tmp:
        script = os.path.join(tmp, "run.script")
        open(script, "w").write(RUN)
        data = os.path.join(tmp, "data")
        os.mkdir(data)
        run = subprocess.run([busway, "--headless", "--content", content, "--data-dir", data, "--dt", "0.02",
                              "--script", script], capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout + run.stderr)
            return 1
        lines = run.stdout.splitlines()
        at_dump = next(i for i, l in enumerate(lines) if l.startswith('{"GameManager"'))
        dump = json.loads(lines[at_dump])
        # The gauge fills a hundredth a unit of fuel.
        fuel, clock = float(lines[at_dump - 2]) * 100, json.loads(lines[at_dump - 1])
        runs = [f for f in os.listdir(os.path.join(data, "replays")) if f.startswith("run-")]
        if len(runs) != 1:
            print("expected one run recorded, found %s" % runs)
            return 1
        path = os.path.join(data, "replays", runs[0])
        rec = replay_file.read(open(path, "rb").read())
        start = struct.unpack("<d", struct.pack("<Q", rec["header"]["clock"]["time"]))[0]
        at = round(dump["time"] - start, 2)
        x, y, z = dump["Bus"]["position"]
        kmh = dump["Bus"]["speed"]
        total = rec["header"]["seconds"]
        print("the run had the bus at (%.2f, %.2f, %.2f), %.2f km/h, the clock at %s and %.2f units of fuel %.2f s into "
              "the level" % (x, y, z, kmh, clock, fuel, at))
        viewer = os.path.join(tmp, "viewer.script")
        open(viewer, "w").write(f"""pause
play 1
expect-time 0 0
speed 4
resume
play 4
expect-time 16 0.05
print-bus
seek {at}
expect-time {at} 0.011
print-bus
expect-bus-at {x} {y} {z} 0.011
seek 0
expect-time 0 0
seek {at}
expect-bus-at {x} {y} {z} 0.011
step
expect-time {at + 0.02} 0.011
press-timeline {at / total!r}
expect-time {at} 0.011
expect-bus-at {x} {y} {z} 0.011
print-hud
drag-timeline 0.9 {at / total!r}
expect-time {at} 0.011
expect-bus-at {x} {y} {z} 0.011
print-hud
press Step_Btn
expect-time {at + 0.02} 0.011
press Pause_Btn
play 1
expect-time {at + 4.02} 0.03
press Pause_Btn
press Faster_Btn
press View_Btn
press Dashboard/Camera_Btn
print-hud
press Home_Btn
expect-time 0 0
expect-matching
""")
        r = subprocess.run([busway, "--headless", "--content", content, "--replay", path, "--script", viewer],
                           capture_output=True, text=True)
        print("\n".join(l for l in r.stdout.splitlines() if l.startswith(("replay ", "hud "))))
        if r.returncode != 0:
            print(r.stderr[-3000:])
            print("the viewer script failed (exit %d)" % r.returncode)
            return 1
        huds = [dict(zip(l.split()[3::2], l.split()[4::2])) for l in r.stdout.splitlines() if l.startswith("hud ")]
        for h in huds[:2]:  # after the press and the drag: the moment of the dump
            if abs(float(h["speed"]) - kmh) > 0.01 or h["clock"] != clock or abs(float(h["fuel"]) - fuel) > 0.01:
                print("the HUD shows %s km/h, %s, %s of fuel; the run had %.2f km/h, %s, %.2f" %
                      (h["speed"], h["clock"], h["fuel"], kmh, clock, fuel))
                return 1
        last = huds[2]
        if last["paused"] != "1" or last["speed-x"] != "8" or last["view"] != "Above":
            print("the bar's buttons and the dashboard's camera button did not pause, speed up and change the "
                  "view twice: %s" % last)
            return 1
    print("ok: paused, 4x, sought back to %.2f s by seek, timeline press and drag: the bus where the run had it, "
          "the HUD with its speed, clock and fuel" % at)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
