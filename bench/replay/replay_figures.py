#!/usr/bin/env python3
"""Replay figures from real runs: each level played from the first start by the autopilot at the
window's 1/60 s frame (from_boot.py's script), then its replay played back headless.
Prints, per level: frames, seconds of play, file bytes, bytes per minute of play, wall time of the
playback (process start included) and the playback's speed as a multiple of real time.

With --seek, a run of about ten minutes (city level 4 driven by the autopilot at a walking pace)
is recorded too and the viewer (driven by a script, headless) seeks to its end and back to its
start: the seek's own time is the script's wall time less that of a script that does not seek
(a seek backwards, or forwards from the start, re-simulates from the start).

usage: replay_figures.py BUSWAY CONTENT [--seek] LEVEL...
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "scenes"))
import from_boot  # noqa: E402
import replay_file  # noqa: E402


def record(busway, content, lines, level, tmp):
    script = os.path.join(tmp, "run.script")
    open(script, "w").write("\n".join(lines) + "\n")
    data = os.path.join(tmp, "data")
    os.mkdir(data)
    subprocess.run([busway, "--headless", "--content", content, "--data-dir", data, "--script", script],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return os.path.join(data, "replays", "best-level-%d.bwr" % level)


def viewer_seconds(busway, content, path, commands, tmp, tries=3):
    script = os.path.join(tmp, "viewer.script")
    open(script, "w").write("\n".join(commands) + "\n")
    best = None
    for _ in range(tries):
        t0 = time.perf_counter()
        subprocess.run([busway, "--headless", "--content", content, "--replay", path, "--script", script],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        wall = time.perf_counter() - t0
        best = wall if best is None else min(best, wall)
    return best


def seek_figures(busway, content, c):
    level = 4
    lines = from_boot.win_script(c, level)
    last = max(i for i, line in enumerate(lines) if line == "autopilot on")
    lines[last] = "autopilot on 3.6"
    with tempfile.TemporaryDirectory(prefix="busway-replay-seek-") as tmp:
        path = record(busway, content, lines, level, tmp)
        secs = replay_file.read(open(path, "rb").read())["header"]["seconds"]
        base = viewer_seconds(busway, content, path, ["print-bus"], tmp)
        end = viewer_seconds(busway, content, path, ["seek %f" % secs, "print-bus"], tmp) - base
        back = viewer_seconds(busway, content, path, ["seek %f" % secs, "seek %f" % (secs - 10), "print-bus"], tmp) - base - end
        print("seek in a %.0f s run of city level %d: to its end %.3f s, then 10 s back %.3f s (the viewer's own "
              "start %.3f s)" % (secs, level, end, back, base))


def main(argv):
    busway, content = argv[1], argv[2]
    seek = "--seek" in argv[3:]
    levels = [int(x) for x in argv[3:] if x != "--seek"]
    c = from_boot.Content(content)
    if seek:
        seek_figures(busway, content, c)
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
