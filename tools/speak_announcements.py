#!/usr/bin/env python3
"""Speaks the cab's recorded announcements into content/sounds/announce_*.wav with espeak-ng
(22050 Hz mono, 16-bit). The files are committed, so only a change of wording needs this run;
`tools/setup.sh --content` installs espeak-ng."""
import os
import shutil
import subprocess
import sys
import wave

ANNOUNCEMENTS = {
    "announce_next_stop.wav": "Next stop. Please stay seated until the bus has come to a halt.",
    "announce_move_back.wav": "Please move down to the back of the bus, and hold on to the rails.",
    "announce_welcome.wav": "Welcome aboard. Please have your tickets ready for the conductor.",
}


def main():
    if not shutil.which("espeak-ng"):
        sys.exit("speak_announcements: espeak-ng is missing; run tools/setup.sh --content")
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "content", "sounds")
    os.makedirs(out, exist_ok=True)
    for name, text in ANNOUNCEMENTS.items():
        path = os.path.join(out, name)
        # English voice, a little slower than the default so it carries over the engine.
        subprocess.run(["espeak-ng", "-v", "en-gb", "-s", "150", "-w", path, text], check=True)
        with wave.open(path, "rb") as w:
            if (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (1, 2, 22050):
                sys.exit("speak_announcements: %s is not 22050 Hz mono 16-bit" % name)
            print(name, "%.2f s" % (w.getnframes() / w.getframerate()), os.path.getsize(path), "bytes")


if __name__ == "__main__":
    main()
