#!/usr/bin/env python3
"""Kills the game with SIGKILL at random moments while it saves over and over, and checks after
each kill that SavedGame.json is a whole, digest-valid save: the one before the run or one the
run wrote, never a mix. The next start of each round must load it without a reset.

usage: kill_during_saves.py BUSWAY [--rounds N] [--seconds S] [--min-rounds M] [--seed K]
Stops after N rounds or S seconds, whichever comes first, and fails below M rounds. CI runs
up to 1000 rounds in 50 s (at least 200); by hand, as many as you like.
"""
import argparse
import hashlib
import json
import os
import random
import subprocess
import sys
import tempfile
import time

ORDER = ["RemoveAds", "CityLevel", "HighWayLevel", "OffRoadLevel", "Cleared_CityLevel",
         "Cleared_HighWayLevel", "Cleared_OffRoadLevel", "Coins", "players", "hashOfSaveData",
         "Sounds", "Musics", "Quality", "Controls"]
SAVES_PER_RUN = 4000  # more than a run gets through before it is killed
STEP = 10000          # round r writes Coins r*STEP+1, r*STEP+2, ...


def read_save(path):
    """The file's coins, or why it is not a whole, digest-valid save."""
    with open(path, "rb") as f:
        raw = f.read()
    try:
        d = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        return None, "not whole JSON (%s): %r" % (e, raw[:80])
    if list(d.keys()) != ORDER:
        return None, "members %s" % list(d.keys())
    digest = d["hashOfSaveData"]
    d["hashOfSaveData"] = ""
    want = hashlib.sha256(json.dumps(d, indent=4, ensure_ascii=False).encode("utf-8")).hexdigest()
    if digest != want:
        return None, "digest %s does not match its contents (%s)" % (digest, want)
    return d["Coins"], None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("busway")
    ap.add_argument("--rounds", type=int, default=200)
    ap.add_argument("--seconds", type=float, default=3600, help="stop after this long")
    ap.add_argument("--min-rounds", type=int, default=200, help="fail if fewer rounds ran")
    ap.add_argument("--seed", type=int, default=int(time.time()))
    a = ap.parse_args()
    rng = random.Random(a.seed)
    print("kill test: up to %d rounds in %.0f s, seed %d" % (a.rounds, a.seconds, a.seed))

    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "data")
        save = os.path.join(data, "SavedGame.json")
        base = [a.busway, "--headless", "--data-dir", data]
        first = os.path.join(tmp, "first.script")
        with open(first, "w") as f:
            f.write("set Coins 0\n")
        subprocess.run(base + ["--script", first], check=True, capture_output=True)
        old, why = read_save(save)
        if why:
            sys.exit("kill test: the first save is not sound: " + why)

        start = time.monotonic()
        advanced = mid_write = 0
        rounds = 0
        for r in range(1, a.rounds + 1):
            if time.monotonic() - start > a.seconds:
                break
            rounds = r
            script = os.path.join(tmp, "saves.script")
            with open(script, "w") as f:
                f.writelines("set Coins %d\n" % (r * STEP + i) for i in range(1, SAVES_PER_RUN + 1))
            log = os.path.join(tmp, "run.log")
            with open(log, "wb") as out:
                p = subprocess.Popen(base + ["--script", script], stdout=out, stderr=subprocess.STDOUT)
                # Start-up is about 20 ms, a save about 1 ms: most kills land mid-run.
                time.sleep(rng.uniform(0.0, 0.08))
                p.kill()
                p.wait()
            with open(log, "rb") as f:
                text = f.read().decode("utf-8", "replace")
            # This run's start loaded what the last kill left.
            for bad in ("modification detected", "is damaged", "Cannot read the save file"):
                if bad in text:
                    sys.exit("kill test: round %d (seed %d): the start found the last file bad:\n%s" % (r, a.seed, text))
            coins, why = read_save(save)
            if why:
                sys.exit("kill test: round %d (seed %d): %s" % (r, a.seed, why))
            if coins != old and not (r * STEP < coins <= r * STEP + SAVES_PER_RUN):
                sys.exit("kill test: round %d: Coins %d is neither the old %d nor one this run wrote" % (r, coins, old))
            advanced += coins != old
            mid_write += any(n.startswith(".SavedGame.json.tmp-") for n in os.listdir(data))
            old = coins

        if rounds < a.min_rounds:
            sys.exit("kill test: only %d rounds in %.0f s, fewer than %d" % (rounds, a.seconds, a.min_rounds))
        # The last file loads as it is.
        check = subprocess.run(base + ["--script", first], capture_output=True, text=True)
        if check.returncode != 0 or "modification detected" in check.stdout + check.stderr:
            sys.exit("kill test: the last file did not load cleanly:\n" + check.stdout + check.stderr)
        print("kill test: %d kills in %.1f s; %d advanced the save, %d landed mid-write; every file whole and valid"
              % (rounds, time.monotonic() - start, advanced, mid_write))
        if advanced == 0 or mid_write == 0:
            sys.exit("kill test: no kill landed during a save; the test proves nothing")


if __name__ == "__main__":
    main()
