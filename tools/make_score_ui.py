#!/usr/bin/env python3
"""Writes the driving score's content: content/score_levels.json (each level's speed limit, star
thresholds and stop names, the names read from its objectives' instructions), the score card the
completion panels show (prefabs/ui/score_card.json), the feedback tab at the instruction bar's edge
(prefabs/ui/score_feedback.json), and makes sure the gameplay scene holds them and the ScoreMeter.
Run it again after a level's stops change; it leaves everything else in GamePlay.json as it is."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scene_json  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")

# Per mode: the road's limit (km/h) and the points for two and three stars.
MODES = {
    "city": {"first": 1, "limit": 50, "stars": [55, 78]},
    "highway": {"first": 21, "limit": 90, "stars": [55, 78]},
    "offroad": {"first": 41, "limit": 45, "stars": [55, 78]},
}
# Levels whose thresholds differ from their mode's: {level: [two, three]}.
STARS = {}

def stop_name(instruction, index):
    """The place an instruction names: the first run of capitalised words after its first word."""
    words = re.findall(r"[A-Za-z']+|[^A-Za-z'\s]", instruction)
    runs, run = [], []
    for i, w in enumerate(words):
        if w[0].isupper() and i > 0:
            run.append(w)
        elif run and w == "and" and i + 1 < len(words) and words[i + 1][0].isupper():
            run.append(w)
        else:
            if run:
                runs.append(run)
            run = []
    if run:
        runs.append(run)
    return " ".join(runs[0]) if runs else "stop %d" % (index + 1)


def score_levels():
    levels = {}
    for mode, m in MODES.items():
        for n in range(1, 7):
            path = os.path.join(ROOT, "prefabs", "levels", "%s_%02d.json" % (mode, n))
            if not os.path.exists(path):
                continue
            prefab = scene_json.load(path)
            definition = next(c for c in prefab["components"] if c["type"] == "LevelDefinition")
            objectives = definition["Level"]["Objectives"]
            level = m["first"] + n - 1
            levels[str(level)] = {
                "speedLimitKmh": m["limit"],
                "stars": STARS.get(level, m["stars"]),
                "stops": [stop_name(o["Instruction"], i) for i, o in enumerate(objectives)],
            }
    return {"levels": levels}


def rect(pos, size, anchor=(0.5, 0.5), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeDelta": list(size)}


def text(name, pos, size, font, align, value=""):
    return {"name": name, "components": [rect(pos, size), {"type": "Text", "text": value, "fontSize": font,
                                                            "color": [1, 1, 1, 1], "alignment": align}]}


def score_card():
    # A strip under the panel's window: the total and stars, then a line per part in two columns.
    return {"name": "ScoreCard", "components": [rect((0, 292), (1240, 128)),
                                                {"type": "Image", "color": [0.07, 0.09, 0.12, 1], "raycastTarget": False}],
            "children": [text("Total", (0, -42), (1200, 34), 26, "MiddleCenter", "Score"),
                         text("Comfort", (-305, -2), (600, 30), 19, "MiddleLeft"),
                         text("Rules", (305, -2), (600, 30), 19, "MiddleLeft"),
                         text("Precision", (-305, 38), (600, 30), 19, "MiddleLeft"),
                         text("Time", (305, 38), (600, 30), 19, "MiddleLeft")]}


def score_feedback():
    # A tab on the instruction bar's top edge (the bar: 820x72, 24 px above the bottom).
    return {"name": "ScoreFeedback", "components": [rect((0, -100), (360, 34), (0.5, 1), (0.5, 1)),
                                                    {"type": "Image", "color": [0.07, 0.09, 0.12, 1], "raycastTarget": False}],
            "children": [{"name": "Text", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                 "anchoredPosition": [0, 0], "sizeDelta": [0, 0]},
                {"type": "Text", "text": "", "fontSize": 22, "color": [1, 0.85, 0.3, 1], "alignment": "MiddleCenter"}]}]}


def insert_after_children(lines, name_line, entry):
    """Puts `entry` first in the children list of the object whose name line is `name_line`."""
    at = lines.index(name_line)
    indent = len(name_line) - len(name_line.lstrip())
    for i in range(at + 1, len(lines)):
        if lines[i] == " " * indent + '"children": [':
            lines.insert(i + 1, " " * (indent + 2) + entry + ",")
            return
    raise SystemExit("no children list under " + name_line.strip())


def patch_scene():
    path = os.path.join(ROOT, "scenes", "GamePlay.json")
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    joined = "\n".join(lines)
    card = '{"prefab": "prefabs/ui/score_card.json", "name": "ScoreCard"}'
    feedback = '{"prefab": "prefabs/ui/score_feedback.json", "name": "ScoreFeedback"}'
    meter = ('{"name": "ScoreMeter", "components": [{"type": "ScoreMeter", "Cards": ["@Canvas/LevelComplete/ScoreCard", '
             '"@Canvas/FinalComplete/ScoreCard"], "Feedback": "@Canvas/ScoreFeedback/Text:Text"}]}')
    if '"name": "ScoreCard"' not in joined:
        insert_after_children(lines, '          "name": "LevelComplete",', card)
        insert_after_children(lines, '          "name": "FinalComplete",', card)
    if '"name": "ScoreFeedback"' not in joined:
        insert_after_children(lines, '      "name": "Canvas",', feedback)
    if '"name": "ScoreMeter"' not in joined:
        at = lines.index('  "objects": [')
        lines.insert(at + 1, "    " + meter + ",")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main():
    with open(os.path.join(ROOT, "score_levels.json"), "w", encoding="utf-8") as f:
        json.dump(score_levels(), f, indent=2)
        f.write("\n")
    scene_json.save(os.path.join(ROOT, "prefabs", "ui", "score_card.json"), score_card())
    scene_json.save(os.path.join(ROOT, "prefabs", "ui", "score_feedback.json"), score_feedback())
    patch_scene()


if __name__ == "__main__":
    main()
