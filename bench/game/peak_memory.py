#!/usr/bin/env python3
"""Peak memory of the whole game while it plays a level with traffic and pedestrians.

Plays city level 1 from the gameplay scene to its win, driven from stop to stop by the autopilot
through its traffic and pedestrians (city1_autopilot.script beside this file), in a fresh data
folder, once in the window and once headless, and prints each run's peak resident set (the operating system's own count for the
finished process, the GL driver's memory included) and its wall time. Run it on a display, or on
a virtual one at the reference size with Mesa's software renderer on two threads:

    xvfb-run -a -s "-screen 0 1280x720x24" python3 bench/game/peak_memory.py build/release/busway
    python3 bench/game/peak_memory.py build/release/busway --headless-only
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time


def run(busway, script, extra, env):
    data = tempfile.mkdtemp(prefix="busway-bench-memory-")
    try:
        t0 = time.perf_counter()
        proc = subprocess.Popen([busway, "--data-dir", data, "--script", script] + extra,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - t0
        proc.returncode = os.waitstatus_to_exitcode(status)
    finally:
        shutil.rmtree(data, ignore_errors=True)
    return proc.returncode, usage.ru_maxrss / 1024.0, wall


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("busway", help="the game's executable, e.g. build/release/busway")
    parser.add_argument("--script", help="the script to play (default: city1_autopilot.script beside this file)")
    parser.add_argument("--headless-only", action="store_true", help="skip the window run")
    args = parser.parse_args()
    script = args.script or os.path.join(os.path.dirname(os.path.abspath(__file__)), "city1_autopilot.script")
    env = dict(os.environ)
    env.setdefault("LP_NUM_THREADS", "2")
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    modes = [("headless", ["--headless"])]
    if not args.headless_only:
        if not os.environ.get("DISPLAY"):
            sys.exit("no DISPLAY: run under xvfb-run (see --help), or pass --headless-only")
        modes.insert(0, ("window", []))
    print("%-10s %14s %10s %6s" % ("run", "peak MiB", "wall s", "exit"))
    failed = False
    for name, extra in modes:
        code, peak, wall = run(args.busway, script, extra, env)
        failed |= code != 0
        print("%-10s %14.1f %10.1f %6d" % (name, peak, wall, code))
    if failed:
        sys.exit("a run failed: its figures are not the level's")


if __name__ == "__main__":
    main()
