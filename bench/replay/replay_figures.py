#!/usr/bin/env python3
"""Replay figures from real runs: each level played from the first start by the autopilot at the
window's 1/60 s frame (from_boot.py's script), then its replay played back headless.
Prints, per level: frames, seconds of play, file bytes, bytes per minute of play, wall time of the
playback (a seek to the run's end re-simulates from its start, so this is also that seek's time)
and the playback's speed as a multiple of real time.

usage: replay_figures.py BUSWAY CONTENT LEVEL...
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "scenes"))
import from_boot  # noqa: E402
import replay_file  # noqa: E402


def main(argv):
    busway, content, levels = argv[1], argv[2], [int(x) for x in argv[3:]]
    c = from_boot.Content(content)
    print("%6s %8s %9s %9s %11s %10s %9s" % ("level", "frames", "play s", "bytes", "bytes/min", "replay s", "x real"))
    for level in levels:
        with tempfile.TemporaryDirectory(prefix="busway-replay-figures-") as tmp:
            script = os.path.join(tmp, "run.script")
            open(script, "w").write("\n".join(from_boot.win_script(c, level)) + "\n")
            data = os.path.join(tmp, "data")
            os.mkdir(data)
            subprocess.run([busway, "--headless", "--content", content, "--data-dir", data, "--script", script],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            path = os.path.join(data, "replays", "best-level-%d.bwr" % level)
            raw = open(path, "rb").read()
            rec = replay_file.read(raw)
            secs = rec["header"]["seconds"]
            t0 = time.perf_counter()
            r = subprocess.run([busway, "--headless", "--content", content, "--replay", path],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            wall = time.perf_counter() - t0
            ok = r.returncode == 0
            print("%6d %8d %9.1f %9d %11.0f %10.3f %9.0f%s" % (level, rec["frames"], secs, len(raw), len(raw) / (secs / 60),
                                                            wall, secs / wall, "" if ok else "  (did not match)"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
