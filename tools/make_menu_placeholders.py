#!/usr/bin/env python3
"""Writes the stand-in front-end scenes (content/scenes/*.json) until the real menus are built."""
import json
import os

OUT = os.path.join(os.path.dirname(__file__), "..", "content", "scenes")


def rect(amin, amax, pos, size, pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(amin), "anchorMax": list(amax),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def text(name, s, pos, size, font=32, color=(1, 1, 1, 1), anchor=(0.5, 0.5)):
    return {"name": name, "components": [rect(anchor, anchor, pos, size),
                                         {"type": "Text", "text": s, "fontSize": font, "color": list(color)}]}


def button(name, label, pos, size, target, method, arg=None, anchor=(0.5, 0.5), color=(0.16, 0.5, 0.85, 1)):
    call = {"target": target, "method": method}
    if arg is not None:
        call["arg"] = arg
    return {"name": name, "components": [rect(anchor, anchor, pos, size), {"type": "Image", "color": list(color)},
                                         {"type": "Button", "onClick": [call]}],
            "children": [{"name": "Text", "components": [rect((0, 0), (1, 1), (0, 0), (0, 0)),
                                                          {"type": "Text", "text": label, "fontSize": 28,
                                                           "color": [1, 1, 1, 1]}]}]}


def canvas(children, bg=(0.12, 0.14, 0.18, 1)):
    backdrop = [] if bg is None else [{"name": "Background", "components": [
        rect((0, 0), (1, 1), (0, 0), (0, 0)), {"type": "Image", "color": list(bg), "raycastTarget": False}]}]
    return {"name": "Canvas", "components": [{"type": "Canvas"}], "children": backdrop + children}


# The 3D street behind the menus: a bus at a stop.
BACKDROP = {"prefab": "prefabs/menu/backdrop.json"}
SHADE = (0.05, 0.07, 0.12, 0.35)  # a light veil so the texts read over the street


def controller(**fields):
    return {"name": "Controller", "components": [dict({"type": "PlaceholderMenu"}, **fields)]}


def services():
    # The ads manager lives for the run; every scene may hold one, later copies remove themselves.
    return {"name": "AdsManager", "components": [{"type": "MyAdsManager", "adType": "TestAds"},
                                                 {"type": "AnalyticsReporter"}]}


M = "@Controller:PlaceholderMenu"
scenes = {
    "Consent": [controller(NextScene="SplashScreen", AutoAdvanceSeconds=0, RunBootstrap=False),
                canvas([text("Title", "Busway", (0, -40), (800, 80), 56)])],
    "SplashScreen": [controller(NextScene="MainMenu", AutoAdvanceSeconds=1.0),
                     canvas([text("Title", "Busway", (0, -60), (800, 80), 64),
                             {"name": "LoadingBar", "components": [
                                 rect((0.5, 0.5), (0.5, 0.5), (0, 80), (600, 24)),
                                 {"type": "Image", "color": [0.2, 0.8, 0.3, 1]}]}])],
    "MainMenu": [controller(), BACKDROP,
                 canvas(bg=SHADE, children=[text("Title", "Busway", (-380, -220), (600, 90), 72),
                         button("Play_Btn", "Play", (-380, -40), (320, 80), M, "LoadScene", "PlayerSelection"),
                         button("Quit_Btn", "Quit", (-380, 70), (320, 80), M, "Quit", color=(0.6, 0.2, 0.2, 1))])],
    "PlayerSelection": [controller(), BACKDROP,
                        canvas(bg=SHADE, children=[text("Title", "Garage", (0, -250), (800, 80), 56),
                                button("Select_Btn", "Drive this bus", (0, 180), (360, 80), M, "LoadScene",
                                       "LevelSelection"),
                                button("Back_Btn", "Back", (90, -60), (140, 60), M, "LoadScene", "MainMenu",
                                       anchor=(0, 1))])],
    "LevelSelection": [controller(), BACKDROP,
                       canvas(bg=SHADE, children=[text("Title", "Choose a level", (0, -270), (800, 70), 48)] +
                              [button(f"{m}_Btn", m, (-300 + 300 * i, -170), (260, 64), M, "SetGameMode", i,
                                      color=(0.3, 0.3, 0.45, 1))
                               for i, m in enumerate(["City", "HighWay", "OffRoad"])] +
                              [button(f"Level_{n}", str(n), (-375 + 150 * (n - 1), 0), (120, 120), M, "PlayLevel", n)
                               for n in range(1, 7)] +
                              [button("Back_Btn", "Back", (90, -60), (140, 60), M, "LoadScene", "PlayerSelection",
                                      anchor=(0, 1))])],
}

for name, objects in scenes.items():
    with open(os.path.join(OUT, name + ".json"), "w") as f:
        json.dump({"objects": [services()] + objects}, f, indent=1)
        f.write("\n")
print("wrote", ", ".join(scenes))
