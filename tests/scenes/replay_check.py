#!/usr/bin/env python3
"""A level played from the first start by the autopilot (from_boot.py's script), its replay then
checked from outside: played back headless it ends in the recorded state; one key event flipped,
it parts at that key's frame; recorded with other content, another version, or cut short, it is
refused (exit 2) with a message.

usage: replay_check.py BUSWAY CONTENT LEVEL [--dt S]
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import from_boot  # noqa: E402
import replay_file  # noqa: E402


def play(busway, content, path):
    r = subprocess.run([busway, "--headless", "--content", content, "--replay", path],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return r.returncode, r.stdout


def main(argv):
    busway, content, level = argv[1], argv[2], int(argv[3])
    dt = argv[argv.index("--dt") + 1] if "--dt" in argv else None
    lines = from_boot.win_script(from_boot.Content(content), level)
    failures = []

    def check(ok, what, out=""):
        print(("ok: " if ok else "FAILED: ") + what)
        if not ok:
            failures.append(what)
            sys.stdout.write(out[-2000:])

    with tempfile.TemporaryDirectory(prefix="busway-replay-") as tmp:
        script = os.path.join(tmp, "run.script")
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        data = os.path.join(tmp, "data")
        os.mkdir(data)
        cmd = [busway, "--headless", "--content", content, "--data-dir", data, "--script", script]
        if dt:
            cmd += ["--dt", dt]
        run = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            print(run.stdout[-3000:])
            print("replay_check: the recorded run failed")
            return 1
        best = os.path.join(data, "replays", "best-level-%d.bwr" % level)
        check(os.path.isfile(best), "the win of level %d kept as its best" % level)
        if failures:
            return 1
        raw = open(best, "rb").read()
        rec = replay_file.read(raw)
        print("level %d: %d frames, %d bytes, %.1f s of play" % (level, rec["frames"], len(raw), rec["header"]["seconds"]))

        code, out = play(busway, content, best)
        check(code == 0 and "replay matches: %d frames" % rec["frames"] in out and "digest " + rec["digest"] in out,
              "played back headless: the recorded final digest", out)

        keys = replay_file.key_events(rec["stream"])
        check(bool(keys), "the run's input holds key events (the engine key)")
        if keys:
            frame, at, name = keys[0]
            flipped = dict(rec, stream=bytearray(rec["stream"]))
            flipped["stream"][at] ^= 1
            path = os.path.join(tmp, "flipped.bwr")
            open(path, "wb").write(replay_file.write(flipped))
            code, out = play(busway, content, path)
            check(code == 1 and "parts from the recording at frame %d of" % frame in out,
                  "key %s flipped at frame %d: the replay parts there" % (name, frame), out)

        for field, value, says in (("content", "0" * 64, "recorded with other content"),
                                   ("version", "0.0-other", "it was recorded by busway 0.0-other")):
            other = dict(rec, header=dict(rec["header"], **{field: value}))
            path = os.path.join(tmp, "other-%s.bwr" % field)
            open(path, "wb").write(replay_file.write(other))
            code, out = play(busway, content, path)
            check(code == 2 and says in out, "another %s refused (exit 2)" % field, out)

        for name, data_ in (("cut", raw[:len(raw) // 2]), ("empty", b""), ("byte", raw[:40] + bytes([raw[40] ^ 0x55]) + raw[41:])):
            path = os.path.join(tmp, name + ".bwr")
            open(path, "wb").write(data_)
            code, out = play(busway, content, path)
            check(code == 2 and "refused the replay" in out, "a %s file refused (exit 2) with why" % name, out)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
