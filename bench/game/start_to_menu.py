#!/usr/bin/env python3
"""Start to an interactive main menu, consent accepted before.

Times the game as a player starts it: from the moment its process is started to the end of the
first frame the main menu takes input (its first frame as the active scene), through the consent
scene (which goes straight on when consent was given), the splash (which holds its full bar for
1 s on purpose) and the menu's own load. Also splits the time at the splash's first frame.

A first, uncounted run accepts the consent dialog in a fresh data folder, as a player would on
the first start; the counted runs start on that folder. Run it on a display, or on a virtual one:

    xvfb-run -a -s "-screen 0 1280x720x24" python3 bench/game/start_to_menu.py build/release/busway
    python3 bench/game/start_to_menu.py build/release/busway --headless   # no window at all

Prints each figure's minimum, median and maximum in milliseconds, and the whole run's peak
memory (the process's peak resident set).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ACCEPT = """wait-until 5 expect-active Canvas/Consent/Dialog true
click Canvas/Consent/Dialog/Window/Yes_Btn
wait-until 5 expect-scene MainMenu
expect-pref IsFirsttime 1
"""

MEASURE = """echo started
wait-until 10 expect-scene SplashScreen
echo splash
wait-until 10 expect-scene MainMenu
echo menu
quit
"""


def run(busway, data, script, extra, env):
    """Runs busway with `script`; returns {marker: seconds since the process was started}, peak MiB."""
    marks = {}
    t0 = time.perf_counter()
    proc = subprocess.Popen([busway, "--data-dir", data, "--script", script] + extra, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, env=env)
    for line in proc.stdout:
        marks.setdefault(line.strip(), time.perf_counter() - t0)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("busway exited %d running %s" % (proc.returncode, script))
    return marks, usage.ru_maxrss / 1024.0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("busway", help="the game's executable, e.g. build/release/busway")
    parser.add_argument("--runs", type=int, default=10, help="counted runs (default 10)")
    parser.add_argument("--headless", action="store_true", help="no window: the fixed clock")
    args = parser.parse_args()
    if not args.headless and not os.environ.get("DISPLAY"):
        sys.exit("no DISPLAY: run under xvfb-run (see --help), or pass --headless")

    env = dict(os.environ)
    env.setdefault("LP_NUM_THREADS", "2")
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    extra = ["--headless"] if args.headless else []
    work = tempfile.mkdtemp(prefix="busway-bench-start-")
    try:
        data = os.path.join(work, "data")
        os.mkdir(data)
        accept, measure = os.path.join(work, "accept.script"), os.path.join(work, "measure.script")
        with open(accept, "w") as f:
            f.write(ACCEPT)
        with open(measure, "w") as f:
            f.write(MEASURE)
        run(args.busway, data, accept, extra, env)
        figures = {"splash": [], "menu": []}
        peaks = []
        for _ in range(args.runs):
            marks, peak = run(args.busway, data, measure, extra, env)
            for key in figures:
                figures[key].append(marks[key] * 1000.0)
            peaks.append(peak)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("start to interactive main menu, consent accepted before (%s, %d runs)"
          % ("headless" if args.headless else "window", args.runs))
    rows = [("start to the splash's first frame", figures["splash"]),
            ("start to the main menu's first frame", figures["menu"])]
    if not args.headless:  # headless, the hold is 1 s of the fixed clock, not of the wall
        rows.append(("  less the splash's 1 s hold", [m - 1000.0 for m in figures["menu"]]))
    print("%-38s %9s %9s %9s" % ("", "min ms", "median ms", "max ms"))
    for name, values in rows:
        print("%-38s %9.1f %9.1f %9.1f" % (name, min(values), statistics.median(values), max(values)))
    print("%-38s %9.1f %9.1f %9.1f" % ("peak memory MiB", min(peaks), statistics.median(peaks), max(peaks)))


if __name__ == "__main__":
    main()
