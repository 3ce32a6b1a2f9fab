#!/usr/bin/env python3
"""Puts "Watch replay" on the gameplay scene's result panels (level complete, the final level's
complete, level failed): a button that opens the replay viewer on the run just finished
(WatchReplayButton). On the completion panels it takes the left half of the row whose right half
is "Race your best" (tools/make_ghost_ui.py); on the failure panel, a row of its own above Menu and
Retry. Run it again at will: a panel that has the button keeps it as it is; everything else in
GamePlay.json stays as it is."""
import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")
PURPLE = [0.45, 0.3, 0.7, 1]

# Per panel: where the button sits in its window (centre-anchored, y down) and its size; on the
# completion panels the mirror of "Race your best" in its row.
PANELS = {
    "LevelComplete": ((-125, 88), (240, 48)),
    "FinalComplete": ((-115, 50), (220, 48)),
    "LevelFailed": ((0, 62), (280, 56)),
}


def button(panel, pos, size):
    path = "@Canvas/%s/Window/WatchReplay_Btn" % panel
    rect = {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "pivot": [0.5, 0.5],
            "anchoredPosition": list(pos), "sizeDelta": list(size)}
    label = {"name": "Text", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
         "anchoredPosition": [0, 0], "sizeDelta": [0, 0]},
        {"type": "Text", "text": "Watch replay", "fontSize": 24, "color": [1, 1, 1, 1]}]}
    return {"name": "WatchReplay_Btn", "components": [
        rect, {"type": "Image", "color": PURPLE},
        {"type": "Button", "onClick": [{"target": path + ":WatchReplayButton", "method": "Watch"}]},
        {"type": "WatchReplayButton"}], "children": [label]}


def window_children_line(lines, panel):
    """The index of the line opening the children list of PANEL's Window."""
    at = lines.index('          "name": "%s",' % panel)
    window = next(i for i in range(at, len(lines)) if lines[i].strip() == '"name": "Window",')
    indent = len(lines[window]) - len(lines[window].lstrip())
    return next(i for i in range(window, len(lines)) if lines[i] == " " * indent + '"children": [')


def main():
    path = os.path.join(ROOT, "scenes", "GamePlay.json")
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for panel, (pos, size) in PANELS.items():
        at = window_children_line(lines, panel)
        # The panel's own objects run to the next panel; the button is looked for among them.
        end = next((i for i in range(at, len(lines)) if lines[i].startswith('          "name": ') and i > at), len(lines))
        if any('"name": "WatchReplay_Btn"' in l for l in lines[at:end]):
            continue
        indent = len(lines[at]) - len(lines[at].lstrip()) + 2
        entry = json.dumps(button(panel, pos, size), separators=(", ", ": "))
        lines.insert(at + 1, " " * indent + entry + ",")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
