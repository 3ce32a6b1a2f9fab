#!/usr/bin/env python3
"""Synthesises the game's sound effects and music loops into content/sounds/ (mono 22050 Hz, 16-bit)."""
import math
import os
import random
import struct
import sys
import wave

RATE = 22050


def tone(freq, t, shape="sine"):
    phase = (freq * t) % 1.0
    if shape == "sine":
        return math.sin(2 * math.pi * phase)
    if shape == "saw":
        return 2.0 * phase - 1.0
    if shape == "square":
        return 1.0 if phase < 0.5 else -1.0
    if shape == "tri":
        return 4.0 * abs(phase - 0.5) - 1.0
    raise ValueError(shape)


def env(t, length, attack=0.01, release=0.05):
    """Linear attack/release so notes start and end at zero (no clicks)."""
    if t < 0 or t > length:
        return 0.0
    a = min(1.0, t / attack) if attack > 0 else 1.0
    r = min(1.0, (length - t) / release) if release > 0 else 1.0
    return a * r


def note_hz(semitones_from_a4):
    return 440.0 * 2 ** (semitones_from_a4 / 12.0)


def render(seconds, voices):
    """voices: list of (start, length, fn(t_local) -> sample). Mixed and normalised to 0.8 peak."""
    n = int(seconds * RATE)
    buf = [0.0] * n
    for start, length, fn in voices:
        i0 = max(0, int(start * RATE))
        i1 = min(n, int((start + length) * RATE) + 1)
        for i in range(i0, i1):
            buf[i] += fn(i / RATE - start)
    peak = max(1e-9, max(abs(s) for s in buf))
    return [s * 0.8 / peak for s in buf]


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


def pluck(freq, length, shape="tri", attack=0.005, decay=4.0, level=1.0):
    return lambda t: level * env(t, length, attack, 0.03) * math.exp(-decay * t) * tone(freq, t, shape)


def pad(freq, length, level=0.3):
    return lambda t: level * env(t, length, 0.3, 0.3) * (tone(freq, t) + 0.3 * tone(2 * freq, t))


def noise_hit(length, decay, level, rng):
    samples = [rng.uniform(-1, 1) for _ in range(int(length * RATE) + 2)]
    return lambda t: level * math.exp(-decay * t) * env(t, length, 0.001, 0.01) * samples[min(len(samples) - 1, int(t * RATE))]


def music_menu():
    # C - Am - F - G, two seconds each; an 8-second loop with every note ending inside it.
    chords = [[-9, -5, -2], [-12, -9, -5], [-16, -12, -9], [-14, -10, -7]]
    voices = []
    for bar, chord in enumerate(chords):
        t0 = bar * 2.0
        for s in chord:
            voices.append((t0, 2.0, pad(note_hz(s), 2.0, 0.25)))
        voices.append((t0, 2.0, pad(note_hz(chord[0] - 12), 2.0, 0.3)))
        for step in range(8):
            s = chord[step % 3] + (12 if step >= 4 else 0)
            voices.append((t0 + step * 0.25, 0.24, pluck(note_hz(s), 0.24, "tri", decay=6.0, level=0.35)))
    return render(8.0, voices)


def music_gameplay():
    rng = random.Random(7)
    bpm = 120
    beat = 60.0 / bpm
    bars = 6  # 12 seconds
    roots = [-21, -21, -16, -14, -21, -14]
    melody = [0, 3, 5, 7, 5, 3, 0, -2]
    voices = []
    for bar in range(bars):
        t0 = bar * 4 * beat
        root = roots[bar]
        for b in range(8):  # driving eighth-note bass
            voices.append((t0 + b * beat / 2, beat / 2 - 0.02, pluck(note_hz(root), beat / 2 - 0.02, "saw", decay=3.0, level=0.35)))
        for b in range(4):
            voices.append((t0 + b * beat, 0.15, lambda t: 0.8 * env(t, 0.15, 0.001, 0.02) * math.exp(-18 * t) * math.sin(2 * math.pi * (50 + 60 * math.exp(-30 * t)) * t)))
            voices.append((t0 + b * beat + beat / 2, 0.05, noise_hit(0.05, 60.0, 0.25, rng)))
        for i, s in enumerate(melody):
            if (bar + i) % 3 == 2:
                continue
            voices.append((t0 + i * beat / 2, beat / 2, pluck(note_hz(root + 24 + s), beat / 2, "square", decay=5.0, level=0.12)))
    return render(bars * 4 * beat, voices)


def level_complete():
    steps = [3, 7, 10, 15]
    voices = [(i * 0.12, 0.5, pluck(note_hz(s), 0.5, "square", decay=3.0, level=0.25)) for i, s in enumerate(steps)]
    for s in (3, 7, 10, 15):
        voices.append((0.5, 1.4, lambda t, f=note_hz(s): 0.25 * env(t, 1.4, 0.02, 0.6) * (tone(f, t, "tri") + 0.2 * tone(2 * f, t))))
    return render(2.0, voices)


def level_failed():
    steps = [7, 6, 5, 4]
    voices = [(i * 0.35, 0.5 if i < 3 else 1.2, pluck(note_hz(s - 12), 0.5 if i < 3 else 1.2, "saw", decay=1.5, level=0.3)) for i, s in enumerate(steps)]
    return render(2.4, voices)


def click():
    return render(0.05, [(0.0, 0.05, lambda t: env(t, 0.05, 0.0005, 0.02) * math.exp(-90 * t) * tone(1800, t))])


def horn():
    # Two detuned reeds, like a bus's twin horn.
    def f(t):
        wobble = 1.0 + 0.004 * math.sin(2 * math.pi * 5 * t)
        return env(t, 1.0, 0.03, 0.12) * (tone(311 * wobble, t, "saw") + 0.8 * tone(370 * wobble, t, "saw")) * 0.5
    return render(1.0, [(0.0, 1.0, f)])


def engine_loop():
    # Whole-number frequencies over exactly one second: the loop joins without a seam.
    def f(t):
        firing = 0.5 + 0.5 * math.sin(2 * math.pi * 30 * t)
        return (0.6 * tone(30, t, "saw") + 0.3 * tone(60, t) + 0.15 * tone(90, t, "square")) * (0.6 + 0.4 * firing)
    return render(1.0, [(0.0, 1.0, f)])


def door():
    rng = random.Random(3)
    hiss = [rng.uniform(-1, 1) for _ in range(RATE * 2)]
    state = {"y": 0.0}

    def f(t):
        # Softened noise for the air, a low thump as the door closes.
        x = hiss[int(t * RATE) % len(hiss)]
        state["y"] += 0.25 * (x - state["y"])
        air = state["y"] * env(t, 0.9, 0.02, 0.4) * 0.9
        thump_t = t - 0.9
        thump = 0.0
        if 0 <= thump_t < 0.25:
            thump = math.exp(-20 * thump_t) * math.sin(2 * math.pi * 70 * thump_t) * env(thump_t, 0.25, 0.002, 0.05)
        return air + thump
    return render(1.2, [(0.0, 1.2, f)])


def radio_city_pop():
    # Channel 0: a bright pop loop, C - G - Am - F over six seconds.
    bpm = 120
    beat = 60.0 / bpm
    chords = [[-9, -5, -2], [-14, -10, -7], [-12, -9, -5], [-16, -12, -9]]
    voices = []
    for bar, chord in enumerate(chords[:3]):
        t0 = bar * 4 * beat
        for b in range(4):
            voices.append((t0 + b * beat, beat - 0.02, pluck(note_hz(chord[0] - 12), beat - 0.02, "saw", decay=3.0, level=0.3)))
            voices.append((t0 + b * beat, 0.12, lambda t: 0.7 * env(t, 0.12, 0.001, 0.02) * math.exp(-20 * t) * math.sin(2 * math.pi * (55 + 50 * math.exp(-30 * t)) * t)))
        for step in range(8):
            s = chord[step % 3] + 12
            voices.append((t0 + step * beat / 2, beat / 2 - 0.01, pluck(note_hz(s), beat / 2 - 0.01, "square", decay=5.0, level=0.15)))
    return render(3 * 4 * beat, voices)


def radio_jazz():
    # Channel 1: a slow walking bass under soft seventh chords, six seconds.
    beat = 0.5
    walk = [-24, -20, -17, -15, -22, -19, -15, -13, -24, -20, -17, -14]
    chords = [[-12, -8, -5, -1], [-10, -7, -3, 0], [-12, -8, -5, -1]]
    voices = []
    for i, s in enumerate(walk):
        voices.append((i * beat, beat - 0.03, pluck(note_hz(s), beat - 0.03, "tri", decay=2.5, level=0.45)))
    for bar, chord in enumerate(chords):
        for s in chord:
            voices.append((bar * 2.0 + 0.5, 1.4, pad(note_hz(s), 1.4, 0.12)))
    return render(len(walk) * beat, voices)


def radio_classic():
    # Channel 2: a plucked string arpeggio in A minor, six seconds.
    pattern = [-12, -9, -5, 0, -5, -9]
    roots = [0, -4, -2, -7]
    voices = []
    t = 0.0
    for r in roots:
        for s in pattern:
            voices.append((t, 0.6, pluck(note_hz(s + r), 0.6, "tri", decay=3.5, level=0.3)))
            t += 0.25
    return render(t, voices)


def radio_search():
    # Tuning between stations: hiss with a whistle sliding through it, one and a half seconds.
    rng = random.Random(11)
    hiss = [rng.uniform(-1, 1) for _ in range(RATE * 2)]

    def f(t):
        sweep = 600 + 1400 * (t / 1.5)
        whistle = 0.25 * math.sin(2 * math.pi * sweep * t) * (0.5 + 0.5 * math.sin(2 * math.pi * 3 * t))
        return env(t, 1.5, 0.02, 0.1) * (0.6 * hiss[int(t * RATE) % len(hiss)] + whistle)
    return render(1.5, [(0.0, 1.5, f)])


def indicator():
    # One tick and one tock per second: the indicator relay, looped while it blinks.
    voices = [(0.0, 0.03, lambda t: env(t, 0.03, 0.0005, 0.01) * math.exp(-120 * t) * tone(2200, t, "square")),
              (0.5, 0.03, lambda t: env(t, 0.03, 0.0005, 0.01) * math.exp(-120 * t) * tone(1600, t, "square"))]
    return render(1.0, voices)


def smoothed_noise(seed, seconds, smooth):
    """Noise through a one-pole low-pass over exactly `seconds`: index it modulo its length to loop."""
    rng = random.Random(seed)
    raw = [rng.uniform(-1, 1) for _ in range(int(seconds * RATE))]
    out, y = [], 0.0
    for _ in range(2):  # twice round, so the second pass starts from the loop's own end state
        out = []
        for x in raw:
            y += smooth * (x - y)
            out.append(y)
    return out


def engine_start():
    # The starter's whirr rising, the engine catching and settling into the idle's note (30 Hz).
    def f(t):
        crank = env(t, 0.7, 0.02, 0.15) * tone(14 + 10 * t, t, "square") * 0.4
        catch_t = t - 0.55
        run = 0.0
        if catch_t >= 0:
            freq = 30 + 25 * math.exp(-4 * catch_t)
            run = env(catch_t, 0.65, 0.05, 0.3) * (0.6 * tone(freq, catch_t, "saw") + 0.3 * tone(2 * freq, catch_t))
        return crank + run
    return render(1.2, [(0.0, 1.2, f)])


def engine_stop():
    # The idle note falling away as the engine runs down.
    def f(t):
        freq = 30 * math.exp(-1.2 * t)
        return env(t, 0.9, 0.005, 0.4) * math.exp(-2.5 * t) * (0.6 * tone(freq, t, "saw") + 0.3 * tone(2 * freq, t))
    return render(0.9, [(0.0, 0.9, f)])


def brake_hiss():
    # The air brake letting go: a short, bright burst of air.
    air = smoothed_noise(11, 0.8, 0.6)
    return render(0.8, [(0.0, 0.8, lambda t: env(t, 0.8, 0.005, 0.5) * math.exp(-3 * t) * air[min(len(air) - 1, int(t * RATE))])])


def tyres_rough():
    # Tyres on dirt and gravel: a low rumble with grit in it, a one-second loop.
    rumble = smoothed_noise(12, 1.0, 0.04)
    grit = smoothed_noise(13, 1.0, 0.5)
    n = len(rumble)
    return render(1.0, [(0.0, 1.0, lambda t: 3.0 * rumble[int(t * RATE) % n] + 0.25 * grit[int(t * RATE) % n])])


def rain_loop():
    # Rain on the roof: soft wide noise and scattered drops, a two-second loop.
    rng = random.Random(14)
    hush = smoothed_noise(15, 2.0, 0.3)
    n = len(hush)
    voices = [(0.0, 2.0, lambda t: 0.5 * hush[int(t * RATE) % n])]
    for _ in range(40):
        voices.append((rng.uniform(0.0, 1.95), 0.04, noise_hit(0.04, 90.0, 0.35, rng)))
    return render(2.0, voices)


def low_fuel():
    # The dashboard's warning chime: two falling beeps, twice.
    voices = []
    for i, f in enumerate((1320, 990, 1320, 990)):
        voices.append((i * 0.18 + (0.2 if i >= 2 else 0), 0.14,
                       lambda t, f=f: 0.35 * env(t, 0.14, 0.005, 0.04) * (tone(f, t) + 0.3 * tone(2 * f, t))))
    return render(1.0, voices)


SOUNDS = {
    "music_menu.wav": music_menu,
    "music_gameplay.wav": music_gameplay,
    "level_complete.wav": level_complete,
    "level_failed.wav": level_failed,
    "click.wav": click,
    "horn.wav": horn,
    "engine_loop.wav": engine_loop,
    "door.wav": door,
    "radio_city.wav": radio_city_pop,
    "radio_jazz.wav": radio_jazz,
    "radio_classic.wav": radio_classic,
    "radio_search.wav": radio_search,
    "indicator.wav": indicator,
    "engine_start.wav": engine_start,
    "engine_stop.wav": engine_stop,
    "brake_hiss.wav": brake_hiss,
    "tyres_rough.wav": tyres_rough,
    "rain_loop.wav": rain_loop,
    "low_fuel.wav": low_fuel,
}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "content", "sounds")
    os.makedirs(out, exist_ok=True)
    for name, fn in SOUNDS.items():
        write(os.path.join(out, name), fn())
        print(name, os.path.getsize(os.path.join(out, name)), "bytes")


if __name__ == "__main__":
    main()
