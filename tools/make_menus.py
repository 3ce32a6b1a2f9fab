#!/usr/bin/env python3
"""Writes the five front-end scenes (content/scenes/Consent, SplashScreen, MainMenu,
PlayerSelection and LevelSelection .json) and the cleared-level sprite from tools/menus.json, laid
out for the 1280x720 reference canvas (origin top-left, y down). The level grids get one button per
level that content/scenes/GamePlay.json defines in each mode; the garage shows the very bus templates
the gameplay scene spawns, with their driving components left off. Run it again after changing the
data, the buses or the levels."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import scene_json  # noqa: E402
from png import write_png  # noqa: E402

ROOT = os.path.join(os.path.dirname(__file__), "..")
CONTENT = os.path.join(ROOT, "content")
SCENES = os.path.join(CONTENT, "scenes")
CLEARED_SPRITE = "sprites/ui/level_cleared.png"

WHITE = [1, 1, 1, 1]
INK = [0.08, 0.09, 0.12, 1]
PANEL = [0.09, 0.11, 0.16, 1]  # opaque: the menu never shows through a window
VEIL = [0.04, 0.06, 0.1, 0.45]
DIM = [0, 0, 0, 0.6]
GOLD = [1, 0.78, 0.2, 1]
GREEN = [0.18, 0.64, 0.32, 1]
BLUE = [0.13, 0.42, 0.78, 1]
GREY = [0.3, 0.34, 0.42, 1]
RED = [0.72, 0.22, 0.2, 1]
PURPLE = [0.45, 0.3, 0.7, 1]
MUTED = [0.78, 0.82, 0.9, 1]

CENTER = (0.5, 0.5)
TOP_LEFT, TOP, TOP_RIGHT = (0, 0), (0.5, 0), (1, 0)
LEFT, RIGHT = (0, 0.5), (1, 0.5)
BOTTOM_LEFT, BOTTOM, BOTTOM_RIGHT = (0, 1), (0.5, 1), (1, 1)


# ---- widgets ----------------------------------------------------------------------------------

def rect(anchor, pos, size, pivot=None, stretch=False):
    amin, amax = ((0, 0), (1, 1)) if stretch else (anchor, anchor)
    return {"type": "RectTransform", "anchorMin": list(amin), "anchorMax": list(amax),
            "pivot": list(pivot or (0.5, 0.5)), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def full(name, color, children=(), active=True, raycast=True):
    o = {"name": name}
    if not active:
        o["active"] = False
    o["components"] = [rect(CENTER, (0, 0), (0, 0), stretch=True),
                       {"type": "Image", "color": color, "raycastTarget": raycast}]
    if children:
        o["children"] = list(children)
    return o


def text(name, s, pos, size, font=28, color=WHITE, anchor=CENTER, align="MiddleCenter"):
    return {"name": name, "components": [rect(anchor, pos, size),
                                         {"type": "Text", "text": s, "fontSize": font, "color": color,
                                          "alignment": align}]}


def fill_text(name, s, font=28, color=WHITE, align="MiddleCenter"):
    return {"name": name, "components": [rect(CENTER, (0, 0), (0, 0), stretch=True),
                                         {"type": "Text", "text": s, "fontSize": font, "color": color,
                                          "alignment": align}]}


def image(name, pos, size, color, anchor=CENTER, children=(), raycast=False, active=True, **extra):
    o = {"name": name}
    if not active:
        o["active"] = False
    o["components"] = [rect(anchor, pos, size), dict({"type": "Image", "color": color, "raycastTarget": raycast},
                                                     **extra)]
    if children:
        o["children"] = list(children)
    return o


def call(target, method, arg=None):
    c = {"target": target, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


def button(name, label, pos, size, calls, anchor=CENTER, color=BLUE, font=28, children=None, active=True):
    o = {"name": name}
    if not active:
        o["active"] = False
    o["components"] = [rect(anchor, pos, size), {"type": "Image", "color": color},
                       {"type": "Button", "onClick": calls}]
    o["children"] = children if children is not None else [fill_text("Text", label, font)]
    return o


def canvas(children, order=0):
    comp = {"type": "Canvas"}
    if order:
        comp["sortingOrder"] = order
    return {"name": "Canvas", "components": [comp], "children": children}


def coins_badge(name, pos, anchor=TOP_RIGHT):
    """A gold coin and the balance; the text is the badge's "Coins" child."""
    return image(name, pos, (230, 56), PANEL, anchor, children=[
        image("Coin", (34, 0), (34, 34), GOLD, LEFT),
        text("Coins", "0", (30, 0), (150, 50), 30, GOLD, CENTER, "MiddleRight")])


def dialog(name, title, size, children, active=False):
    """A modal window over a dim veil that takes every click below it."""
    return full(name, DIM, active=active, children=[
        image("Window", (0, 0), size, PANEL, raycast=True, children=[
            text("Title", title, (0, 40 - size[1] / 2), (size[0] - 40, 56), 38, GOLD)] + children)])


def services():
    # The ads manager and analytics live for the run; copies in later scenes remove themselves.
    return {"name": "AdsManager", "components": [{"type": "MyAdsManager", "adType": "TestAds"},
                                                 {"type": "AnalyticsReporter"}]}


def backdrop():
    return {"prefab": "prefabs/menu/backdrop.json"}


def click_sound():
    return {"name": "ButtonClick", "components": [{"type": "AudioSource", "clip": "sounds/click.wav",
                                                   "playOnAwake": False}]}


def loading_screen(name, percent_path_name="LoadingPercent_Text", caption="Loading"):
    return full(name, [0.05, 0.07, 0.1, 1], active=False, children=[
        text("Caption", caption, (0, -40), (800, 70), 48),
        text(percent_path_name, "0%", (0, 40), (400, 60), 40, GOLD)])


# ---- scenes -----------------------------------------------------------------------------------

def consent_scene(data):
    c = data["consent"]
    d = "@Canvas/Consent:ConsentScript"
    window = (820, 460)
    dialog_panel = full("Dialog", DIM, active=False, children=[
        image("Window", (0, 0), window, PANEL, raycast=True, children=[
            text("Title", c["title"], (0, -170), (760, 60), 40, GOLD),
            text("Body", c["body"], (0, -70), (720, 120), 26, MUTED),
            button("Privacy_Btn", "Privacy Policy", (-180, 40), (320, 56), [call(d, "openPrivacyPolicy")],
                   color=GREY, font=24),
            button("Terms_Btn", "Terms & Conditions", (180, 40), (320, 56), [call(d, "openTermPolicy")],
                   color=GREY, font=24),
            button("Yes_Btn", "Yes, I agree", (150, 150), (280, 70), [call(d, "Yes")], color=GREEN, font=30),
            button("No_Btn", "No", (-150, 150), (200, 70), [call(d, "No")], color=RED, font=30)])])
    consent = {"name": "Consent", "components": [
        rect(CENTER, (0, 0), (0, 0), stretch=True),
        {"type": "ConsentScript", "PrivacyPolicyLink": c["privacy"], "TermConditionsLink": c["terms"],
         "SplashScreen": "SplashScreen"}], "children": [dialog_panel]}
    return [canvas([
        full("Background", [0.1, 0.13, 0.2, 1], raycast=False),
        text("Title", "Busway", (0, -60), (900, 110), 84, GOLD),
        text("Subtitle", "A city bus-driving game", (0, 30), (900, 50), 30, MUTED),
        consent])]


def splash_scene():
    return [{"name": "SplashScreen", "components": [{"type": "ZRK_SplashScreen", "NextScene": "MainMenu",
                                                     "loadingBar": "@Canvas/LoadingBar/Fill:Image"}]},
            canvas([
                full("Background", [0.1, 0.13, 0.2, 1], raycast=False),
                text("Title", "Busway", (0, -90), (900, 120), 96, GOLD),
                text("Subtitle", "Pick a bus, serve the stops, beat the clock", (0, 0), (900, 50), 30, MUTED),
                image("LoadingBar", (0, 140), (640, 28), [0.2, 0.23, 0.3, 1], children=[
                    {"name": "Fill", "components": [rect(CENTER, (0, 0), (-8, -8), stretch=True),
                                                    {"type": "Image", "color": GOLD, "imageType": "Filled",
                                                     "fillMethod": "Horizontal", "fillAmount": 0,
                                                     "raycastTarget": False}]}]),
                text("Loading", "Loading...", (0, 190), (400, 40), 26, MUTED)])]


def main_menu_scene(data):
    m = "@MainMenu:ZRK_MainMenu"
    daily = "@MainMenu:DailyRewardPanel"
    col_x, w = 60, 380
    big = [("Play_Btn", "Play", [call(m, "PlayBtn")], GREEN, 88, 44),
           ("FreeCoins_Btn", "Free coins (video)", [call(m, "ShowRewardedVideo")], BLUE, 64, 28),
           ("RemoveAds_Btn", "Remove ads", [call(m, "RemoveAds")], GREY, 64, 28)]
    left = []
    y = 190
    for name, label, calls, color, height, font in big:
        left.append(button(name, label, (col_x + w / 2, y + height / 2), (w, height), calls, TOP_LEFT, color, font))
        y += height + 18
    small = [("RateUs_Btn", "Rate us", [call(m, "ShowRateUs")], GREY),
             ("MoreGames_Btn", "More games", [call(m, "MoreFunBtn")], GREY),
             ("Help_Btn", "Help", [call("@Canvas/HelpScreen", "SetActive", True)], GREY),
             ("Exit_Btn", "Exit", [call(m, "ShowExit")], RED)]
    row = [button(name, label, (col_x + 94 + i * 196, -110), (180, 56), calls, BOTTOM_LEFT, color, 24)
           for i, (name, label, calls, color) in enumerate(small)]
    dev = [("UnlockLevels_Btn", "Unlock all levels", [call(m, "UnlockAllLevels")]),
           ("UnlockBuses_Btn", "Unlock all buses", [call(m, "UnlockAllPlayers")]),
           ("UnlockEverything_Btn", "Unlock everything", [call(m, "UnlockEveryThing")]),
           ("GiveCoins_Btn", "+%d coins" % data["coinGrant"], [call(m, "GiveCoins", data["coinGrant"])]),
           ("Reset_Btn", "Reset progress", [call("@Canvas/ResetDialogue", "SetActive", True)])]
    extras = [button(name, label, (-180, 150 + i * 66), (300, 54), calls, TOP_RIGHT, PURPLE, 22)
              for i, (name, label, calls) in enumerate(dev)]
    prizes = data["dailyPrizes"]
    tiles = []
    for i in range(len(prizes)):
        x = (i - (len(prizes) - 1) / 2) * 112
        tiles.append(image("Day_%d" % (i + 1), (x, -20), (100, 120), [0.22, 0.27, 0.36, 1], children=[
            fill_text("Text", "Day %d" % (i + 1), 22, WHITE)]))
    daily_panel = dialog("DailyReward", "Daily reward", (860, 440), tiles + [
        text("Prize", "+0 coins", (0, 80), (600, 50), 34, GOLD),
        button("Claim_Btn", "Claim", (0, 160), (260, 70), [call(daily, "Claim")], color=GREEN, font=32),
        button("Later_Btn", "Later", (330, 160), (140, 56), [call(daily, "Close")], color=GREY, font=24)])
    help_panel = dialog("HelpScreen", "How to play", (1000, 470), [
        text("Body", data["help"], (0, 5), (920, 290), 24, MUTED, align="UpperLeft"),
        button("Close_Btn", "Close", (0, 170), (220, 64), [call("@Canvas/HelpScreen", "SetActive", False)],
               color=BLUE)])
    exit_panel = dialog("ExitDialogue", "Leave Busway?", (620, 300), [
        text("Body", "Your progress is saved.", (0, -10), (560, 50), 28, MUTED),
        button("Yes_Btn", "Quit", (-130, 90), (220, 64), [call(m, "Exit")], color=RED),
        button("No_Btn", "Stay", (130, 90), (220, 64), [call("@Canvas/ExitDialogue", "SetActive", False)],
               color=GREEN)])
    # A wipe of coins and progress is asked twice: only the dialog's Reset erases.
    reset_panel = dialog("ResetDialogue", "Reset all progress and coins?", (700, 300), [
        text("Body", "Levels, buses and coins go back to a new game.", (0, -10), (640, 50), 26, MUTED),
        button("Cancel_Btn", "Cancel", (-130, 90), (220, 64), [call("@Canvas/ResetDialogue", "SetActive", False)],
               color=GREY),
        button("Reset_Btn", "Reset", (130, 90), (220, 64), [call(m, "ResetSaveData"),
                                                            call("@Canvas/ResetDialogue", "SetActive", False)],
               color=RED)])
    controller = {"name": "MainMenu", "components": [
        {"type": "ZRK_MainMenu", "NextScene": "PlayerSelection", "HelpScreen": "@Canvas/HelpScreen",
         "ExitDialogue": "@Canvas/ExitDialogue", "Coins_Text": "@Canvas/CoinsBadge/Coins:Text"},
        {"type": "DailyRewardPanel", "Prizes": prizes, "Panel": "@Canvas/DailyReward", "TodayColor": GREEN,
         "DayTexts": ["@Canvas/DailyReward/Window/Day_%d/Text:Text" % (i + 1) for i in range(len(prizes))],
         "DayTiles": ["@Canvas/DailyReward/Window/Day_%d:Image" % (i + 1) for i in range(len(prizes))],
         "PrizeText": "@Canvas/DailyReward/Window/Prize:Text",
         "ClaimBtn": "@Canvas/DailyReward/Window/Claim_Btn:Button"}]}
    return [controller, backdrop(), canvas([
        full("Veil", VEIL, raycast=False),
        text("Title", "Busway", (col_x + 260, 90), (520, 100), 80, GOLD, TOP_LEFT, "MiddleLeft"),
        text("Tagline", "Drive the city, serve every stop", (col_x + 260, 150), (520, 40), 26, WHITE, TOP_LEFT,
             "MiddleLeft"),
        coins_badge("CoinsBadge", (-145, 58)),
        text("DevLabel", "Shortcuts", (-180, 112), (300, 30), 22, MUTED, TOP_RIGHT)]
        + left + row + extras + [help_panel, exit_panel, reset_panel, daily_panel])]


def garage_scene(data, templates):
    p = "@PlayerSelection:ZRK_PlayerSelection"
    buses = data["buses"]
    models = []
    for i, bus in enumerate(buses):
        if templates[i] != bus["prefab"]:
            sys.exit("make_menus: bus %d is %s in tools/menus.json but %s in GamePlay's allPlayers"
                     % (i, bus["prefab"], templates[i]))
        name = os.path.splitext(os.path.basename(bus["prefab"]))[0].title().replace("_", "")
        # The template itself, less what drives it: the look the player will really get.
        models.append({"prefab": bus["prefab"], "name": name, "active": i == 0,
                       "overrides": {"": {"tag": "Untagged", "components": []}}})
    stage = [
        # Framed so the turntable's whole sweep sits between the stats and the > arrow.
        {"name": "Main Camera", "tag": "MainCamera", "position": [-4.6, 5.0, -17.0], "rotation": [12, 9.2, 0],
         "components": [{"type": "Camera", "fieldOfView": 50, "farClipPlane": 300}]},
        {"name": "Sun", "rotation": [48, -35, 0], "components": [{"type": "Light", "intensity": 1.15}]},
        {"name": "Settings", "components": [{"type": "RenderSettings", "fog": False, "skybox": {
            "top": [0.16, 0.2, 0.28, 1], "horizon": [0.36, 0.4, 0.48, 1], "bottom": [0.18, 0.19, 0.22, 1]}}]},
        {"name": "Floor", "scale": [60, 1, 60], "components": [
            {"type": "MeshRenderer", "mesh": "Plane", "color": [0.3, 0.31, 0.34, 1]}]},
        {"name": "Platform", "position": [0, 0.05, 0], "scale": [15, 0.1, 15], "components": [
            {"type": "MeshRenderer", "mesh": "Cylinder", "color": [0.52, 0.54, 0.58, 1]}]},
        # The rotator spins Y from its rotateDegree, so that angle is where the display starts.
        {"name": "Turntable", "position": [0, 0.1, 0], "rotation": [0, 150, 0],
         "components": [{"type": "ObjectRotator", "RotateAxis": "Y", "RotarSpeed": 14, "rotateDegree": 150}],
         "children": models}]
    players = []
    for i, bus in enumerate(buses):
        entry = {k: bus[k] for k in ("Name", "Info")}
        entry["PlayerObject"] = "@Turntable/" + models[i]["name"]
        for k in ("PassengerCapacity", "FuelCapacity", "HighSpeed", "PressureBreak", "Locked", "cashPrice",
                  "LevelRequired"):
            entry[k] = bus[k]
        players.append(entry)
    ui = "@Canvas/"
    controller = {"name": "PlayerSelection", "components": [{
        "type": "ZRK_PlayerSelection", "PreviousScene": "MainMenu", "NextScene": "LevelSelection",
        "Selection_UI": {
            "LoadingScreen": ui + "LoadingScreen", "LoadingPercent_Text": ui + "LoadingScreen/LoadingPercent_Text:Text",
            "lockedIndicator": ui + "Locked:Image", "availableCashText": ui + "CoinsBadge/Coins:Text",
            "nameText": ui + "Stats/Name:Text",
            "PassengerCapacity_Bar": ui + "Stats/Passengers/Bar/Fill:Image",
            "FuelCapacity_Bar": ui + "Stats/Fuel/Bar/Fill:Image",
            "HighSpeed_Bar": ui + "Stats/Speed/Bar/Fill:Image",
            "PressureBreak_Bar": ui + "Stats/Brakes/Bar/Fill:Image",
            "InfoText": ui + "Stats/Info:Text", "PlayLevelsBtn": ui + "Drive_Btn:Button",
            "NextBtn": ui + "Next_Btn", "PrevBtn": ui + "Prev_Btn", "buyBtn": ui + "Buy_Btn:Button"},
        "Players": players, "UnlockAllPlayersBtn": ui + "UnlockAll_Btn"}]}

    def stat(name, label, y):
        return image(name, (0, y), (300, 58), [0, 0, 0, 0], TOP, children=[
            text("Label", label, (0, -14), (300, 30), 22, MUTED, CENTER, "MiddleLeft"),
            image("Bar", (0, 14), (300, 18), [0.2, 0.23, 0.3, 1], children=[
                {"name": "Fill", "components": [rect(CENTER, (0, 0), (0, 0), stretch=True),
                                                {"type": "Image", "color": GOLD, "imageType": "Filled",
                                                 "fillMethod": "Horizontal", "raycastTarget": False}]}])])

    stats = image("Stats", (30 + 170, 40), (340, 430), PANEL, LEFT, children=[
        text("Name", "", (0, 44), (300, 60), 36, GOLD, TOP, "MiddleLeft"),
        stat("Passengers", "Passenger capacity", 120),
        stat("Fuel", "Fuel capacity", 190),
        stat("Speed", "Top speed", 260),
        stat("Brakes", "Brake pressure", 330),
        text("Info", "", (0, 395), (300, 56), 22, [1, 0.6, 0.45, 1], TOP, "MiddleLeft")])
    no_coins = dialog("NoCoins", "Not enough coins", (640, 320), [
        text("Body", "Win levels, claim the daily reward or watch a video for 1000 coins.", (0, -20), (580, 80),
             26, MUTED),
        button("Video_Btn", "Watch a video", (-130, 100), (240, 64), [call(p, "ShowRewardedVideo"),
                                                                   call("@Canvas/NoCoins", "SetActive", False)],
               color=BLUE, font=26),
        button("Ok_Btn", "OK", (130, 100), (200, 64), [call("@Canvas/NoCoins", "SetActive", False)], color=GREY)])
    buy = button("Buy_Btn", "", (-190, -110), (300, 80), [call(p, "BuyCurrentPlayerWithCashPrice", "@Canvas/NoCoins")],
                 BOTTOM_RIGHT, GOLD, children=[
                     text("Price", "0", (55, 0), (170, 60), 34, INK, CENTER, "MiddleRight"),
                     text("Label", "Buy", (-85, 0), (110, 60), 34, INK, CENTER, "MiddleLeft")])
    return [controller] + stage + [canvas([
        text("Title", "Garage", (40 + 150, 58), (300, 70), 56, GOLD, TOP_LEFT, "MiddleLeft"),
        button("Back_Btn", "< Back", (40 + 70, 130), (140, 52), [call(p, "BackBtn")], TOP_LEFT, GREY, 24),
        coins_badge("CoinsBadge", (-145, 58)),
        stats,
        # Beside the stats, never over the bus.
        button("Prev_Btn", "<", (406, 20), (72, 110), [call(p, "Previous")], LEFT, GREY, 48),
        button("Next_Btn", ">", (-70, 20), (72, 110), [call(p, "Next")], RIGHT, GREY, 48),
        image("Locked", (-190, -200), (220, 60), [0.72, 0.22, 0.2, 0.9], BOTTOM_RIGHT, children=[
            fill_text("Text", "LOCKED", 32, WHITE)]),
        button("Drive_Btn", "Drive", (-190, -110), (300, 80), [call(p, "PlayLevels")], BOTTOM_RIGHT, GREEN, 40),
        buy,
        button("FreeCoins_Btn", "Free coins", (-140, 130), (200, 52), [call(p, "ShowRewardedVideo")], TOP_RIGHT,
               BLUE, 22),
        button("UnlockAll_Btn", "Unlock all buses", (-360, 130), (220, 52), [call(p, "UnlockAllPlayers")],
               TOP_RIGHT, PURPLE, 22),
        no_coins,
        loading_screen("LoadingScreen", caption="Loading the levels")])]


def level_button(number, pos):
    return {"name": str(number), "components": [
        rect(CENTER, pos, (150, 130)), {"type": "Image", "color": [0.13, 0.27, 0.5, 1]}, {"type": "Button"}],
        "children": [text("Number", str(number), (0, -18), (140, 70), 52, WHITE),
                     text("Status", "LOCKED", (0, 38), (140, 30), 20, GOLD),
                     # The level's best driving score and stars, under the button (empty until played).
                     text("Stars", "", (0, 80), (170, 26), 20, GOLD)]}


def level_selection_scene(data, counts):
    ls = "@LevelSelection:ZRK_LevelSelection"
    modes = data["modes"]
    mode_buttons = []
    for i, mode in enumerate(modes):
        n = counts[i]
        mode_buttons.append(button(mode["name"] + "Mode_Button", "", ((i - 1) * 360, -30), (320, 250),
                                   [call(ls, mode["name"] + "Mode_BtnPress")], color=[0.2, 0.3, 0.46, 1],
                                   children=[text("Title", mode["title"], (0, -60), (300, 60), 44, GOLD),
                                             text("Blurb", mode["blurb"], (0, 10), (290, 60), 22, WHITE),
                                             text("Count", "%d level%s" % (n, "" if n == 1 else "s"), (0, 80),
                                                  (290, 40), 24, MUTED)]))
    chooser = {"name": "ModeSelection_Panel", "components": [rect(CENTER, (0, 0), (0, 0), stretch=True)],
               "children": [text("Hint", "Choose a mode", (0, -200), (800, 50), 32, WHITE)] + mode_buttons + [
                   button("Select_Btn", "Show levels", (0, 180), (320, 76), [call(ls, "ShowModesLevel")],
                          color=GREEN, font=34)]}
    screens = []
    for i, mode in enumerate(modes):
        n = counts[i]
        per_row = 5
        grid = []
        for k in range(n):
            r, c = divmod(k, per_row)
            in_row = min(per_row, n - r * per_row)
            grid.append(level_button(k + 1, ((c - (in_row - 1) / 2) * 180, (r - (((n - 1) // per_row)) / 2) * 160)))
        screen = mode["name"] + "Mode_Levels"
        screens.append({"name": screen, "active": False,
                        "components": [rect(CENTER, (0, 0), (0, 0), stretch=True)], "children": [
                            text("Title", mode["title"] + " levels", (0, -220), (800, 60), 40, GOLD),
                            {"name": mode["name"] + "_LevelsPanel", "components": [rect(CENTER, (0, 10), (940, 340))],
                             "children": grid},
                            button("Modes_Btn", "< Modes", (110, -64), (170, 52),
                                   [call("@Canvas/" + screen, "SetActive", False),
                                    call("@Canvas/ModeSelection_Panel", "SetActive", True)], BOTTOM_LEFT, GREY, 24)]})
    fields = {"type": "ZRK_LevelSelection", "PreviousScene": "PlayerSelection", "NextScene": "GamePlay",
              "Locked": data["levelSelection"]["Locked"], "PlayableLevels": data["levelSelection"]["PlayableLevels"],
              "UnlockAllLevelsBtn": "@Canvas/UnlockAll_Btn", "LoadingScreen": "@Canvas/LoadingScreen"}
    for i, mode in enumerate(modes):
        fields[mode["name"] + "_LevelsPanel"] = "@Canvas/%sMode_Levels/%s_LevelsPanel" % (mode["name"], mode["name"])
    fields.update({"Coins_Text": "@Canvas/CoinsBadge/Coins:Text",
                   "LoadingPercent_Text": "@Canvas/LoadingScreen/LoadingPercent_Text:Text",
                   "ButtonClick": "@LevelSelection/ButtonClick:AudioSource",
                   "ModeSelection_Panel": "@Canvas/ModeSelection_Panel"})
    for mode in modes:
        fields[mode["name"] + "Mode_Levels"] = "@Canvas/%sMode_Levels" % mode["name"]
    for mode in modes:
        fields[mode["name"] + "Mode_Button"] = "@Canvas/ModeSelection_Panel/%sMode_Button" % mode["name"]
    fields["ClearedLevel_Sprite"] = CLEARED_SPRITE
    controller = {"name": "LevelSelection", "components": [fields], "children": [click_sound()]}
    return [controller, backdrop(), canvas([
        full("Veil", [0.04, 0.06, 0.1, 0.78], raycast=False),
        text("Title", "Level selection", (40 + 250, 58), (500, 70), 50, GOLD, TOP_LEFT, "MiddleLeft"),
        coins_badge("CoinsBadge", (-145, 58)),
        button("Back_Btn", "< Garage", (-110, -64), (180, 52), [call(ls, "BackBtn")], BOTTOM_RIGHT, GREY, 24),
        button("FreeCoins_Btn", "Free coins", (-140, 130), (200, 52), [call(ls, "ShowRewardedVideo")], TOP_RIGHT,
               BLUE, 22),
        button("UnlockAll_Btn", "Unlock all levels", (-360, 130), (220, 52), [call(ls, "UnlockAllLevels")],
               TOP_RIGHT, PURPLE, 22),
        chooser] + screens + [loading_screen("LoadingScreen", caption="Loading the level")])]


# ---- the level and bus lists of the gameplay scene ---------------------------------------------

def gameplay_facts():
    doc = scene_json.load(os.path.join(SCENES, "GamePlay.json"))
    ctrl = next(c for o in doc["objects"] if o["name"] == "GameController" for c in o["components"]
                if c["type"] == "ZRK_GameController")
    counts = [0, 0, 0]
    for i, entry in enumerate(ctrl["Levels"]):
        if entry:
            mode, within = divmod(i, 20)
            if within + 1 != counts[mode] + 1:
                sys.exit("make_menus: mode %d defines level %d without the ones before it" % (mode, within + 1))
            counts[mode] += 1
    templates = [t["prefab"] for t in ctrl["allPlayers"]]
    return counts, templates


def cleared_pixel(x, y):
    # A light tile with a tick in its top-right corner, for the buttons of cleared levels (the
    # button's colour tints it, so light parts take the button's colour and the tick stays dark).
    size = 64
    u, v = x / (size - 1), y / (size - 1)
    tick = (abs((v - 0.25) - (u - 0.7) * 0.9) < 0.05 and 0.64 < u < 0.78) or \
           (abs((v - 0.37) + (u - 0.78) * 1.3) < 0.05 and 0.76 < u < 0.94)
    if tick and v < 0.45:
        return (20, 40, 30, 255)
    edge = x < 4 or y < 4 or x >= size - 4 or y >= size - 4
    return (150, 255, 170, 255) if edge else (190, 255, 200, 255)


def main():
    with open(os.path.join(os.path.dirname(__file__), "menus.json"), encoding="utf-8") as f:
        data = json.load(f)
    counts, templates = gameplay_facts()
    if len(templates) != len(data["buses"]):
        sys.exit("make_menus: %d buses in tools/menus.json, %d in GamePlay's allPlayers"
                 % (len(data["buses"]), len(templates)))
    scenes = {
        "Consent": [services()] + consent_scene(data),
        "SplashScreen": [services()] + splash_scene(),
        "MainMenu": [services()] + main_menu_scene(data),
        "PlayerSelection": [services()] + garage_scene(data, templates),
        "LevelSelection": [services()] + level_selection_scene(data, counts),
    }
    for name, objects in scenes.items():
        scene_json.save(os.path.join(SCENES, name + ".json"), {"objects": objects})
    sprite = os.path.join(CONTENT, CLEARED_SPRITE)
    os.makedirs(os.path.dirname(sprite), exist_ok=True)
    write_png(sprite, 64, 64, cleared_pixel)
    print("wrote", ", ".join(scenes), "and", CLEARED_SPRITE, "; levels per mode:", counts)


if __name__ == "__main__":
    main()
