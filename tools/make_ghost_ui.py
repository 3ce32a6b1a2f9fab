#!/usr/bin/env python3
"""Writes the ghost's content: the HUD figure shown at each stop (prefabs/ui/ghost_time.json, under
the level clock at the top), and makes sure the gameplay scene holds it, the GhostRace object and the "Race
your best" button on both completion panels. The button sits in a row of its own on the right;
the row's left half is kept for "Watch replay". Run it again after moving either panel's
buttons; it leaves everything else in GamePlay.json as it is."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scene_json  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")

# Per panel: the window's name line in GamePlay.json and where the row sits in its window.
PANELS = {
    "LevelComplete": {"row_y": 88, "x": 125, "w": 240},
    "FinalComplete": {"row_y": 50, "x": 115, "w": 220},
}
ROW_H = 48


def rect(pos, size, anchor=(0.5, 0.5), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeDelta": list(size)}


def fill():
    return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
            "anchoredPosition": [0, 0], "sizeDelta": [0, 0]}


def ghost_time():
    # Under the level clock (top middle, 64 px tall 16 px down; the canvas counts y downwards),
    # above the recover button.
    return {"name": "GhostTime", "active": False,
            "components": [rect((0, 88), (300, 62), (0.5, 0), (0.5, 0)),
                           {"type": "Image", "color": [0.07, 0.09, 0.12, 0.85], "raycastTarget": False}],
            "children": [
                {"name": "Time", "components": [rect((0, -20), (300, 36)),
                                                {"type": "Text", "text": "0.0 s", "fontSize": 30, "color": [1, 1, 1, 1],
                                                 "alignment": "MiddleCenter"}]},
                {"name": "Caption", "components": [rect((0, 16), (300, 22)),
                                                   {"type": "Text", "text": "", "fontSize": 16,
                                                    "color": [0.75, 0.8, 0.88, 1], "alignment": "MiddleCenter"}]}]}


def race_button(panel):
    p = PANELS[panel]
    return {"name": "RaceBest_Btn", "components": [
        rect((p["x"], p["row_y"]), (p["w"], ROW_H)),
        {"type": "Image", "color": [0.45, 0.62, 0.85, 1]},
        {"type": "Button", "onClick": [{"target": "@GhostRace:GhostRace", "method": "RaceYourBest"}]}],
        "children": [{"name": "Text", "components": [fill(), {"type": "Text", "text": "Race your best", "fontSize": 24,
                                                              "color": [0.05, 0.07, 0.12, 1]}]}]}


def window_children_line(lines, panel):
    """The index of the '"children": [' line of the panel's Window."""
    at = lines.index('          "name": "%s",' % panel)
    window = next(i for i in range(at, len(lines)) if lines[i].strip() == '"name": "Window",')
    indent = len(lines[window]) - len(lines[window].lstrip())
    return next(i for i in range(window, len(lines)) if lines[i] == " " * indent + '"children": [')


def make_room_for_the_row(lines):
    """The level panel's "Unlock everything" moves up and thins, so the row fits above Retry."""
    at = lines.index('          "name": "LevelComplete",')
    unlock = next(i for i in range(at, len(lines)) if lines[i].strip() == '"name": "UnlockAll_Btn",')
    for i in range(unlock, unlock + 12):
        lines[i] = lines[i].replace('"anchoredPosition": [0, 55],', '"anchoredPosition": [0, 30],')
        lines[i] = lines[i].replace('"sizeDelta": [360, 56]', '"sizeDelta": [360, 48]')


def patch_scene():
    path = os.path.join(ROOT, "scenes", "GamePlay.json")
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    joined = "\n".join(lines)
    compact = lambda v: json.dumps(v, ensure_ascii=False, separators=(", ", ": "))  # noqa: E731
    if '"name": "RaceBest_Btn"' not in joined:
        make_room_for_the_row(lines)
        for panel in PANELS:
            i = window_children_line(lines, panel)
            indent = len(lines[i]) - len(lines[i].lstrip())
            lines.insert(i + 1, " " * (indent + 2) + compact(race_button(panel)) + ",")
    if '"name": "GhostTime"' not in joined:
        at = lines.index('      "name": "Canvas",')
        indent = 6
        i = next(k for k in range(at, len(lines)) if lines[k] == " " * indent + '"children": [')
        lines.insert(i + 1, " " * (indent + 2) + '{"prefab": "prefabs/ui/ghost_time.json", "name": "GhostTime"},')
    if '"name": "GhostRace"' not in joined:
        race = {"name": "GhostRace", "components": [
            {"type": "GhostRace", "Time_Panel": "@Canvas/GhostTime", "Time_Text": "@Canvas/GhostTime/Time:Text",
             "Caption_Text": "@Canvas/GhostTime/Caption:Text"}]}
        at = lines.index('  "objects": [')
        lines.insert(at + 1, "    " + compact(race) + ",")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main():
    scene_json.save(os.path.join(ROOT, "prefabs", "ui", "ghost_time.json"), ghost_time())
    patch_scene()
    print("wrote prefabs/ui/ghost_time.json; GamePlay.json holds GhostRace, GhostTime and RaceBest_Btn")


if __name__ == "__main__":
    main()
