#!/usr/bin/env python3
"""Content faults --validate must name, each in a copy of the real content: a traffic lane
thousands of kilometres long, a waypoint at 2^31 m, a reference the level controller follows left
out, a minimap without its components, and every sound, texture and sprite gone. Those that a player
could still load are played as well: the level starts, runs and the run ends (no hang, no crash, no
exception every frame).

usage: content_faults_check.py BUSWAY CONTENT_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

busway, content = sys.argv[1], os.path.abspath(sys.argv[2])
failures = []


def find(obj, path):
    """The object at PATH ("Route/Waypoints/W_001") below OBJ, by child names."""
    for name in path.split("/"):
        obj = next(c for c in obj["children"] if c["name"] == name)
    return obj


def controller(scene):
    return next(o for o in scene["objects"] if o["name"] == "GameController")["components"][0]


def long_lane(files):
    lane = find(files["prefabs/levels/city_01.json"], "Scenery/Lanes/Lane")
    lane_c = next(c for c in lane["components"] if c["type"] == "TrafficLane")
    lane_c["points"].insert(2, [3.3, 0, 8.5e6])


def far_waypoint(files):
    find(files["prefabs/levels/city_01.json"], "Route/Waypoints/W_002")["position"] = [2147483648.0, 0, 0]


def no_level_complete(files):
    del controller(files["scenes/GamePlay.json"])["Game_Elements"]["LevelComplete"]


def bare_minimap(files):
    scene = files["scenes/GamePlay.json"]
    canvas = next(o for o in scene["objects"] if o["name"] == "Canvas")
    find(canvas, "MiniMapFrame/Map").pop("components")


# name, mutation, folders emptied, text --validate must print, whether the level is played too
CASES = [
    ("a traffic lane of 17,000 km", long_lane, [],
     "Levels/City_01/Scenery/Lanes/Lane: its TrafficLane has a point more than 100 km from the origin", True),
    ("a waypoint at 2^31 m", far_waypoint, [],
     "Levels/City_01/Route/Waypoints/W_002: its position (2.14748e+09, 0, 0) is more than 100 km from the origin", True),
    ("no Game_Elements.LevelComplete", no_level_complete, [],
     "the level controller's Game_Elements.LevelComplete is not set", True),
    ("a minimap without its components", bare_minimap, [],
     "the level controller's MiniMap Canvas/MiniMapFrame/Map has no MiniMap component", True),
    ("every sound, texture and sprite deleted", None, ["sounds", "textures", "sprites"],
     "no asset sounds/level_complete.wav under content/", False),
]

PLAY = """set CurrentLevel 1
set CurrentPlayer 0
load GamePlay
wait 2
key E tap
autopilot on
wait 6
expect-scene GamePlay
"""


def make_content(root, mutate, emptied):
    """A content folder at ROOT: the real one linked in, the files MUTATE changes copied."""
    os.makedirs(root)
    for entry in os.listdir(content):
        if entry not in ("scenes", "prefabs") and entry not in emptied:
            os.symlink(os.path.join(content, entry), os.path.join(root, entry))
    for entry in emptied:
        os.makedirs(os.path.join(root, entry))
    shutil.copytree(os.path.join(content, "scenes"), os.path.join(root, "scenes"))
    shutil.copytree(os.path.join(content, "prefabs"), os.path.join(root, "prefabs"))
    if mutate:
        names = ["scenes/GamePlay.json", "prefabs/levels/city_01.json"]
        files = {n: json.load(open(os.path.join(root, n))) for n in names}
        mutate(files)
        for n, doc in files.items():
            with open(os.path.join(root, n), "w") as f:
                json.dump(doc, f)


def run(args, timeout):
    try:
        p = subprocess.run([busway] + args, capture_output=True, text=True, timeout=timeout)
        return p.returncode, p.stdout + p.stderr
    except subprocess.TimeoutExpired as e:
        return "timeout", (e.stdout or b"").decode(errors="replace") + (e.stderr or b"").decode(errors="replace")


with tempfile.TemporaryDirectory() as tmp:
    script = os.path.join(tmp, "play.script")
    with open(script, "w") as f:
        f.write(PLAY)
    for i, (name, mutate, emptied, want, play) in enumerate(CASES):
        root = os.path.join(tmp, "content%d" % i)
        make_content(root, mutate, emptied)
        code, out = run(["--validate", "--content", root], 300)
        if code != 1 or want not in out or "0 authoring error(s)" in out.splitlines()[-1:]:
            failures.append("%s: --validate exit %s, wanted 1 naming: %s\n%s" % (name, code, want, out[-1500:]))
        if not play:
            continue
        data = os.path.join(tmp, "data%d" % i)
        code, out = run(["--headless", "--content", root, "--data-dir", data, "--script", script], 120)
        thrown = [l for l in out.splitlines() if "threw" in l or "bad_alloc" in l or "NullReference" in l]
        if code != 0 or thrown:
            failures.append("%s: the level played with exit %s%s\n%s" %
                            (name, code, "; " + thrown[0] if thrown else "", out[-1500:]))
        else:
            print("%s: named by --validate; the level plays" % name)

for f in failures:
    print("FAILED: " + f, file=sys.stderr)
sys.exit(1 if failures else 0)
