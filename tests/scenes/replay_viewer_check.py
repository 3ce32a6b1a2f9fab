#!/usr/bin/env python3
"""The replay viewer's clock, driven by a script: city level 1 recorded with the bus's position
dumped 10 s into the level, then its replay paused, played at 4x past that moment, and sought back
to it: the bus stands where the run had it then. A second seek back, to the start, and one forward
again land on the same place.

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

RUN = """set CurrentLevel 1
set CurrentPlayer 0
load GamePlay
wait 3
key E tap
autopilot on
wait 7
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
        dump = json.loads(next(l for l in run.stdout.splitlines() if l.startswith('{"GameManager"')))
        runs = [f for f in os.listdir(os.path.join(data, "replays")) if f.startswith("run-")]
        if len(runs) != 1:
            print("expected one run recorded, found %s" % runs)
            return 1
        path = os.path.join(data, "replays", runs[0])
        rec = replay_file.read(open(path, "rb").read())
        start = struct.unpack("<d", struct.pack("<Q", rec["header"]["clock"]["time"]))[0]
        at = round(dump["time"] - start, 2)
        x, y, z = dump["Bus"]["position"]
        print("the run had the bus at (%.2f, %.2f, %.2f) %.2f s into the level" % (x, y, z, at))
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
""")
        r = subprocess.run([busway, "--headless", "--content", content, "--replay", path, "--script", viewer],
                           capture_output=True, text=True)
        print("\n".join(l for l in r.stdout.splitlines() if l.startswith("replay ")))
        if r.returncode != 0:
            print(r.stderr[-3000:])
            print("the viewer script failed (exit %d)" % r.returncode)
            return 1
    print("ok: paused, 4x, sought back to %.2f s: the bus where the run had it" % at)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
