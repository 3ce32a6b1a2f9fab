#!/usr/bin/env python3
"""Writes the cab's dashboard, content/prefabs/ui/dashboard.json: its own canvas under the level's
panels, laid out for 1280x720. The left column drives (engine, cruise, indicators, hazards, lights,
wipers, horn, camera view), the right column serves the cabin (doors, mirror, curtain, services,
passenger status, radio, microphone, settings); their pop-up panels open beside them, the settings
in the middle. Every button has a keyboard key (KeyShortcut) written on it, and every switch says
its state in a word as well as in its lamp's colour (StateLabel). The key list for the help panel
is written to content/prefabs/ui/cab_keys.json from the same table."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import scene_json  # noqa: E402
from png import write_png  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "content", "prefabs", "ui")
ROOT_CONTENT = os.path.join(os.path.dirname(__file__), "..", "content")

PANEL = [0.08, 0.1, 0.13, 1]  # opaque: nothing shows through a panel
BUTTON = [0.2, 0.24, 0.3, 1]
WHITE = [1, 1, 1, 1]
DARK = [0.05, 0.05, 0.05, 1]
KEYCOL = [0.75, 0.8, 0.88, 1]
RED = [1, 0, 0, 1]
DIM_AMBER = [0.35, 0.27, 0.1, 1]
AMBER = [1, 0.7, 0.1, 1]

W, H, GAP = 170, 38, 5  # column buttons: [key] LABEL ... STATE (lamp)
LEFT_X, RIGHT_X = 16, 1280 - 16 - 170
TOP_LEFT, TOP_RIGHT = 124, 84
POP_X = RIGHT_X - 10 - 200  # pop-ups beside the right column

KEYS = []  # (key, what), in the order the help panel lists them


def rect(x, y, w, h, anchor=(0, 0)):
    """Top-left corner in the parent's rect (y down), anchored at `anchor`."""
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor), "pivot": [0, 0],
            "anchoredPosition": [x, y], "sizeDelta": [w, h]}


def fill():
    return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
            "anchoredPosition": [0, 0], "sizeDelta": [0, 0]}


def image(color, raycast=True):
    c = {"type": "Image", "color": color}
    if not raycast:
        c["raycastTarget"] = False
    return c


def text(s, size=17, color=WHITE, align="MiddleLeft"):
    return {"type": "Text", "text": s, "fontSize": size, "color": color, "alignment": align}


def obj(name, components, children=None, active=True):
    o = {"name": name}
    if not active:
        o["active"] = False
    o["components"] = components
    if children:
        o["children"] = children
    return o


def label(s, color=WHITE, x=36, w=96):
    return obj("Label", [rect(x, 0, w, H), text(s, 17, color)])


def key_hint(key, color=KEYCOL, w=W):
    # The key sits first, in a box of its own, so a long label never runs into it.
    del w
    box = [1, 1, 1, 0.35] if color == DARK else [0, 0, 0, 0.35]  # lighter under dark letters
    return obj("Key", [rect(4, 7, 28, H - 14), image(box, False)], [
        obj("Text", [fill(), text(key, 14, color, "MiddleCenter")])])


def state_word(lamp=None, marker=None, on="ON", off="OFF", color=WHITE, x=W - 52):
    s = {"type": "StateLabel", "onText": on, "offText": off}
    if lamp:
        s["lamp"] = lamp
    if marker:
        s["marker"] = marker
    return obj("State", [rect(x, 0, 44, H), text(off, 13, color, "MiddleRight"), s])


def button(name, key, what, x, y, children, color=BUTTON, listeners=None, w=W, h=H, active=True):
    KEYS.append((key, what))
    b = {"type": "Button"}
    if listeners:
        b["onClick"] = listeners
    return obj(name, [rect(x, y, w, h), image(color), b, {"type": "KeyShortcut", "key": key}], children, active)


def plain(name, key, what, title, x, y, **kw):
    return button(name, key, what, x, y, [label(title), key_hint(key)], **kw)


def own_lamp(name, key, what, title, x, y, path, initial):
    # The whole button is the lamp: dark writing reads on red, green and white alike.
    return button(name, key, what, x, y, [label(title, DARK), key_hint(key, DARK),
                                          state_word(lamp=path + ":Image", color=DARK)], color=initial)


def child_lamp(name, key, what, title, x, y, path, on="ON", off="OFF", w=W):
    # Child 1 is the lamp the handler colours.
    return button(name, key, what, x, y, [
        label(title),
        obj("Lamp", [rect(w - 30, 11, 16, 16), image(RED, False)]),
        state_word(lamp=path + "/Lamp:Image", on=on, off=off, x=w - 80),
        key_hint(key),
    ], w=w)


def indicator(name, key, what, title, x, y, path):
    # Child 0 holds the on-marker as its own first child.
    return button(name, key, what, x, y, [
        obj("Marker", [rect(W - 30, 11, 16, 16), image(DIM_AMBER, False)],
            [obj("On", [fill(), image(AMBER, False)], active=False)]),
        label(title), key_hint(key),
        state_word(marker=path + "/Marker/On", x=W - 80),
    ])


def hazard(x, y, path):
    # Child 0 is the on-marker itself.
    return button("Hazard_Btn", "Q", "hazard lights", x, y, [
        obj("On", [rect(0, 0, 6, H), image(AMBER, False)], active=False),
        label("HAZARD"), key_hint("Q"), state_word(marker=path + "/On"),
    ])


def column_y(top, i):
    return top + i * (H + GAP)


def left_column():
    L = lambda i: column_y(TOP_LEFT, i)  # noqa: E731
    return [
        obj("FuelGauge", [rect(LEFT_X, 80, W, 34), image(PANEL)], [
            obj("Title", [rect(8, 0, 50, 34), text("FUEL", 15, KEYCOL)]),
            obj("Back", [rect(56, 11, 86, 12), image([0.25, 0.25, 0.25, 1], False)], [
                obj("Fill", [fill(), {"type": "Image", "color": [0.95, 0.75, 0.15, 1], "imageType": "Filled",
                                      "fillMethod": "Horizontal", "raycastTarget": False}])]),
        ]),
        plain("StartOrKillEngine_Btn", "E", "start the engine", "ENGINE", LEFT_X, L(0), color=[0.16, 0.5, 0.25, 1]),
        own_lamp("Cruise_Btn", "C", "cruise control (above 20 km/h)", "CRUISE", LEFT_X, L(1), "@./Cruise_Btn", RED),
        indicator("LeftIndicator_Btn", "Z", "left indicator", "LEFT", LEFT_X, L(2), "@./LeftIndicator_Btn"),
        hazard(LEFT_X, L(3), "@./Hazard_Btn"),
        indicator("RightIndicator_Btn", "X", "right indicator", "RIGHT", LEFT_X, L(4), "@./RightIndicator_Btn"),
        button("HeadLight_Btn", "L", "headlights: off, low, high", LEFT_X, L(5), [
            label("LIGHTS"), key_hint("L"), obj("State", [rect(W - 52, 0, 44, H), text("OFF", 13, WHITE, "MiddleRight")])]),
        own_lamp("BusWipper_Btn", "I", "wipers", "WIPERS", LEFT_X, L(6), "@./BusWipper_Btn", WHITE),
        plain("Horn_Btn", "H", "horn", "HORN", LEFT_X, L(7)),
        plain("Camera_Btn", "V", "camera view (chase, cab, wheel, sides)", "VIEW", LEFT_X, L(8)),
    ]


def right_column():
    R = lambda i: column_y(TOP_RIGHT, i)  # noqa: E731
    return [
        plain("BusDoorsMenu_Btn", "O", "doors menu (bus standing)", "DOORS", RIGHT_X, R(0)),
        plain("BackMirror_Btn", "M", "rear-view mirror", "MIRROR", RIGHT_X, R(1)),
        plain("Curatin_Btn", "U", "curtain", "CURTAIN", RIGHT_X, R(2)),
        child_lamp("AC_Btn", "8", "air conditioning", "A/C", RIGHT_X, R(3), "@./AC_Btn"),
        child_lamp("Catering_Btn", "9", "catering", "FOOD", RIGHT_X, R(4), "@./Catering_Btn"),
        child_lamp("Multimedia_Btn", "0", "multimedia", "MEDIA", RIGHT_X, R(5), "@./Multimedia_Btn"),
        plain("PassengerStaus_btn", "Tab", "passenger status", "STATUS", RIGHT_X, R(6)),
        plain("ShowRadio_Btn", "R", "radio panel", "RADIO", RIGHT_X, R(7), listeners=None),
        plain("Mic_Btn", "N", "announcements", "MIC", RIGHT_X, R(8)),
        plain("Settings_Btn", "T", "settings", "SETTINGS", RIGHT_X, R(9)),
    ]


def doors_menu():
    return obj("BusDoorsMenu", [rect(POP_X, column_y(TOP_RIGHT, 0), 200, 2 * H + 3 * GAP), image(PANEL)], [
        child_lamp("FrontDoors_Btn", "F", "front doors", "FRONT", GAP, GAP, "@./BusDoorsMenu/FrontDoors_Btn",
                   "OPEN", "SHUT", w=190),
        child_lamp("Baggage_Btn", "G", "luggage hold", "LUGGAGE", GAP, 2 * GAP + H, "@./BusDoorsMenu/Baggage_Btn",
                   "OPEN", "SHUT", w=190),
    ], active=False)


def status_menu():
    y = column_y(TOP_RIGHT, 6)
    rows = []
    for i, (title, name) in enumerate((("HAPPY", "PassengerHappyStatus_Text"), ("FOOD", "PassengerCateringStatus_Text"))):
        rows.append(obj(title.title(), [rect(10, 6 + i * 30, 100, 28), text(title, 17, KEYCOL)]))
        rows.append(obj(name, [rect(110, 6 + i * 30, 80, 28), text("%100", 19, WHITE, "MiddleRight")]))
    return obj("PassengerStatusMenu", [rect(POP_X, y, 200, 70), image(PANEL)], rows, active=False)


def back_mirror():
    # The glass shows the picture of the bus's rear camera (RearViewMirror), mirrored left to right
    # as a mirror shows it; the camera runs only while the panel shows.
    return obj("BackMirror", [rect(490, 92, 300, 70), image([0.18, 0.22, 0.26, 0.95]),
                              {"type": "RearViewMirror", "textureName": "RearView", "textureSize": [240, 48]}], [
        obj("Glass", [rect(6, 6, 288, 58),
                      {"type": "RawImage", "texture": "RearView", "uvRect": [1, 0, -1, 1]}])], active=False)


def radio():
    y = column_y(TOP_RIGHT, 7) - 120
    channels = ["City FM 98.4", "Jazz 101.2", "Classic 88.7"]
    listen = []
    for i, name in enumerate(channels):
        KEYS.append((str(i + 1), "radio channel " + name + " (list open)"))
        listen.append(obj("Listen_%d" % (i + 1), [rect(GAP, GAP + i * (H + GAP), 190, H), image(BUTTON),
                                                 {"type": "Button"}, {"type": "KeyShortcut", "key": str(i + 1)}], [
            obj("Name", [rect(8, 0, 140, H), text(name, 16)]),
            obj("Key", [rect(150, 0, 34, H), text(str(i + 1), 15, KEYCOL, "MiddleRight")])]))
    listen.append(obj("Close_Btn", [rect(GAP, GAP + 3 * (H + GAP), 190, 30), image([0.3, 0.18, 0.18, 1]),
                                    {"type": "Button", "onClick": [
                                        {"target": "@./Radio/Radio_Objects/RadioChanelsPanel", "method": "SetActive",
                                         "arg": False}]}], [
        obj("Label", [fill(), text("CLOSE LIST", 15, WHITE, "MiddleCenter")])]))
    KEYS.append(("J", "radio on / off (panel open)"))
    group = obj("Radio_Objects", [rect(POP_X, y, 200, 172), image(PANEL)], [
        obj("RadioChanelSearchImage", [rect(GAP, GAP, 190, 40), image([0.02, 0.06, 0.04, 1])], [
            obj("Label", [rect(8, 0, 176, 40), text("Radio", 18, [0.45, 1, 0.55, 1], "MiddleCenter")])]),
        obj("RadioOnOff_Btn", [rect(GAP, 50, 190, H), image([0, 1, 0, 1]), {"type": "Button"},
                               {"type": "KeyShortcut", "key": "J"}], [
            obj("Lamp", [rect(0, 0, 190, H), image(RED, False)], [
                # Dark writing: the lamp is red or green.
                obj("Label", [rect(8, 0, 100, H), text("POWER", 17, DARK)]),
                obj("State", [rect(100, 0, 44, H), text("OFF", 13, DARK, "MiddleRight"),
                              {"type": "StateLabel", "lamp": "@./Radio/Radio_Objects/RadioOnOff_Btn/Lamp:Image"}]),
                obj("Key", [rect(150, 0, 34, H), text("J", 15, DARK, "MiddleRight")])])]),
        obj("RadioChanel_Btn", [rect(GAP, 93, 190, H), image(BUTTON), {"type": "Button"}], [
            obj("Label", [rect(8, 0, 176, H), text("CHANNELS", 17)])]),
        # A bar that fills with the volume; a click or a drag along it sets it.
        obj("Volume", [rect(GAP, 136, 190, 30), image([0, 0, 0, 0])], [
            obj("Title", [rect(4, 0, 92, 30), text("VOLUME 80%", 14, KEYCOL)]),
            obj("RadioMusic_Slider", [rect(98, 5, 88, 20), image([0.25, 0.27, 0.32, 1]),
                                      {"type": "Slider", "value": 0.8}], [
                obj("Fill", [fill(), {"type": "Image", "color": [0.3, 0.85, 0.45, 1], "imageType": "Filled",
                                      "fillMethod": "Horizontal", "fillAmount": 0.8, "raycastTarget": False}])])]),
        obj("RadioChanelsPanel", [rect(-210, 0, 200, 4 * (H + GAP) - 8 + 30), image(PANEL)], listen, active=False),
    ], active=False)
    source = obj("RadioSource", [{"type": "AudioSource", "volume": 0.8, "loop": True, "priority": 100}])
    handler = {"type": "RadioUIHandler",
               "Radio_Objects": "@./Radio/Radio_Objects",
               "RadioChanelSearchImage": "@./Radio/Radio_Objects/RadioChanelSearchImage",
               "RadioChanelsPanel": "@./Radio/Radio_Objects/RadioChanelsPanel",
               "ShowRadio_Btn": "@./ShowRadio_Btn:Button",
               "RadioOnOff_Btn": "@./Radio/Radio_Objects/RadioOnOff_Btn:Button",
               "RadioChanel_Btn": "@./Radio/Radio_Objects/RadioChanel_Btn:Button",
               "Listen_Btns": ["@./Radio/Radio_Objects/RadioChanelsPanel/Listen_%d:Button" % (i + 1) for i in range(3)],
               "RadioMusic_Slider": "@./Radio/Radio_Objects/Volume/RadioMusic_Slider:Slider",
               "RadioVolume_Fill": "@./Radio/Radio_Objects/Volume/RadioMusic_Slider/Fill:Image",
               "RadioVolume_Text": "@./Radio/Radio_Objects/Volume/Title:Text",
               "RadioSearchAudioClip": "sounds/radio_search.wav",
               "RadioMusicAudioClips": ["sounds/radio_city.wav", "sounds/radio_jazz.wav", "sounds/radio_classic.wav"],
               "RadioAudioSource": "@./Radio/RadioSource:AudioSource"}
    return obj("Radio", [handler], [group, source])


def mic():
    y = column_y(TOP_RIGHT, 8)
    lines = [("NEXT STOP", "sounds/announce_next_stop.wav"), ("MOVE BACK", "sounds/announce_move_back.wav"),
             ("WELCOME", "sounds/announce_welcome.wav")]
    buttons = []
    for i, (title, _) in enumerate(lines):
        key = str(i + 5)
        KEYS.append((key, "announcement: " + title.lower() + " (panel open)"))
        buttons.append(obj("Anoucment_%d" % (i + 1), [rect(GAP, GAP + i * (H + GAP), 190, H), image(BUTTON),
                                                     {"type": "Button"}, {"type": "KeyShortcut", "key": key}], [
            obj("Label", [rect(8, 0, 140, H), text(title, 16)]),
            obj("Key", [rect(150, 0, 34, H), text(key, 15, KEYCOL, "MiddleRight")])]))
    buttons.append(obj("Close_Btn", [rect(GAP, GAP + 3 * (H + GAP), 190, 30), image([0.3, 0.18, 0.18, 1]),
                                     {"type": "Button"}], [obj("Label", [fill(), text("CLOSE", 15, WHITE, "MiddleCenter")])]))
    panel = obj("AnoucmentSoundsPanel", [rect(POP_X - 210, y - 60, 200, 3 * (H + GAP) + 40), image(PANEL)], buttons,
                active=False)
    handler = {"type": "MicUIHandler", "Mic_Btn": "@./Mic_Btn:Button",
               "Close_Btn": "@./Mic/AnoucmentSoundsPanel/Close_Btn:Button",
               "AnoucmentSounds_Btns": ["@./Mic/AnoucmentSoundsPanel/Anoucment_%d:Button" % (i + 1) for i in range(3)],
               "AnoucmentSoundsPanel": "@./Mic/AnoucmentSoundsPanel",
               "MicAudioSource": "@./Mic/MicSource:AudioSource",
               "AnoucmentAudioClips": [c for _, c in lines]}
    return obj("Mic", [handler], [panel, obj("MicSource", [{"type": "AudioSource", "priority": 90}])])


def settings():
    rows = []
    names = [("Sounds", "SOUND EFFECTS", "TURN ON"), ("Musics", "MUSIC", "TURN ON"), ("Quality", "QUALITY", "MEDIUM"),
             ("Controls", "CONTROLS", "BUTTONS"), ("Ghost", "GHOST OF BEST", "TURN ON")]
    for i, (name, title, initial) in enumerate(names):
        y = 70 + i * 60
        # A greyed arrow all but loses its plate, so the end of a selector reads at a glance.
        arrow = lambda n, s, x: obj(n, [rect(x, y, 48, 44), image([0.3, 0.36, 0.46, 1]),  # noqa: E731
                                        {"type": "Button", "disabledColor": [0.3, 0.3, 0.3, 0.2]}], [
            obj("Text", [fill(), text(s, 22, WHITE, "MiddleCenter")])])
        rows += [obj(name + "_Title", [rect(30, y, 200, 44), text(title, 19, KEYCOL)]),
                 arrow(name + "Left_Btn", "<", 240),
                 obj(name + "State_Text", [rect(292, y, 220, 44), text(initial, 19, WHITE, "MiddleCenter")]),
                 arrow(name + "Right_Btn", ">", 516)]
    rows.insert(0, obj("Title", [rect(0, 12, 600, 44), text("SETTINGS", 26, WHITE, "MiddleCenter")]))
    rows.append(obj("Close_Btn", [rect(220, 376, 160, 48), image([0.16, 0.5, 0.25, 1]), {"type": "Button", "onClick": [
        {"target": "@.:GamePlayUIHandler", "method": "ShowSettingsMenu"}]}], [
        obj("Text", [fill(), text("CLOSE", 20, WHITE, "MiddleCenter")])]))
    panel = obj("SettingsMenu", [rect(340, 140, 600, 440), image([0.1, 0.12, 0.16, 1])], rows, active=False)
    p = "@./Settings/SettingsMenu/"
    handler = {"type": "SettingsUIHandler"}
    for name, _, _ in names:
        handler[name + "Right_Btn"] = p + name + "Right_Btn:Button"
        handler[name + "Left_Btn"] = p + name + "Left_Btn:Button"
        handler[name + "State_Text"] = p + name + "State_Text:Text"
    handler["EffectSources"] = ["@./CabSounds/%s:AudioSource" % n for n in CAB_SOUND_NAMES]
    return obj("Settings", [handler], [panel])


# Every cab sound the sound-effects setting mutes.
CAB_SOUND_NAMES = ["Horn", "Doors", "Indicator", "Engine", "StartStop", "Brake", "Tyres", "Rain"]


def cab_sounds():
    """The cab's sources; CabSounds plays the engine, brake, door, tyre and rain ones as the bus
    and the weather call for them."""
    p = "@./CabSounds/"  # paths from the prefab's root
    return obj("CabSounds", [{"type": "CabSounds", "Engine": p + "Engine:AudioSource",
                              "StartStop": p + "StartStop:AudioSource", "Brake": p + "Brake:AudioSource",
                              "Doors": p + "Doors:AudioSource", "Tyres": p + "Tyres:AudioSource",
                              "Rain": p + "Rain:AudioSource"}], [
        obj("Horn", [{"type": "AudioSource", "clip": "sounds/horn.wav", "priority": 60}]),
        obj("Doors", [{"type": "AudioSource", "clip": "sounds/door.wav", "priority": 80}]),
        obj("Indicator", [{"type": "AudioSource", "clip": "sounds/indicator.wav", "loop": True, "volume": 0.6,
                           "priority": 120}]),
        obj("Engine", [{"type": "AudioSource", "clip": "sounds/engine_loop.wav", "loop": True, "volume": 0.35,
                        "pitch": 0.8, "priority": 40}]),
        obj("StartStop", [{"type": "AudioSource", "priority": 50}]),
        obj("Brake", [{"type": "AudioSource", "clip": "sounds/brake_hiss.wav", "volume": 0.7, "priority": 90}]),
        obj("Tyres", [{"type": "AudioSource", "clip": "sounds/tyres_rough.wav", "loop": True, "volume": 0.5,
                       "priority": 110}]),
        obj("Rain", [{"type": "AudioSource", "clip": "sounds/rain_loop.wav", "loop": True, "volume": 0.5,
                      "priority": 130}]),
    ])


def engine_hint():
    """Over the road ahead while the engine is off and the player has the bus: a stopped engine
    is the first thing a new driver runs into (the pedals do nothing until it runs)."""
    w, h = 560, 56
    return obj("EngineHint", [rect((1280 - w) // 2, 92, w, h), image(PANEL, False)], [
        obj("Text", [fill(), text("Press E or click ENGINE to start the engine", 24, AMBER, "MiddleCenter")])],
        active=False)


def drive_hint():
    """Where the engine hint was, once the engine runs in the first level: the two things a new
    driver needs next."""
    w, h = 640, 56
    return obj("DriveHint", [rect((1280 - w) // 2, 92, w, h), image(PANEL, False)], [
        obj("Text", [fill(), text("W / Up: drive (GAS)    A / D or Left / Right: steer", 24, AMBER, "MiddleCenter")])],
        active=False)


def speedometer():
    """Beside the level badge: the speed, and R while the bus rolls backwards, so braking and
    reversing (the brake pressed again at a standstill) can be told apart."""
    return obj("Speedometer", [rect(250, 16, 160, 56), image(PANEL, False)], [
        obj("Speed_Text", [fill(), text("0 km/h", 26, WHITE, "MiddleCenter")])])


def dashboard():
    KEYS.clear()
    children = left_column() + right_column() + [doors_menu(), status_menu(), back_mirror(), radio(), mic(),
                                                 settings(), cab_sounds(), engine_hint(), speedometer()]
    KEYS.append(("K", "recover: the bus back on its route (also the button)"))  # BusRecovery, in GamePlay.json
    ui = {"type": "GamePlayUIHandler"}
    for name in ("BackMirror_Btn", "StartOrKillEngine_Btn", "Cruise_Btn", "BusDoorsMenu_Btn", "BusWipper_Btn", "Horn_Btn",
                 "Settings_Btn", "Curatin_Btn", "PassengerStaus_btn", "Camera_Btn", "LeftIndicator_Btn",
                 "RightIndicator_Btn", "Hazard_Btn", "HeadLight_Btn", "AC_Btn", "Catering_Btn", "Multimedia_Btn"):
        ui[name] = "@./%s:Button" % name
    ui["FrontDoors_Btn"] = "@./BusDoorsMenu/FrontDoors_Btn:Button"
    ui["Baggage_Btn"] = "@./BusDoorsMenu/Baggage_Btn:Button"
    ui.update({"BackMirror": "@./BackMirror", "PassengerStatusMenu": "@./PassengerStatusMenu",
               "BusDoorsMenu": "@./BusDoorsMenu", "SettingsMenu": "@./Settings/SettingsMenu",
               "PassengerHappyStatus_Text": "@./PassengerStatusMenu/PassengerHappyStatus_Text:Text",
               "PassengerCateringStatus_Text": "@./PassengerStatusMenu/PassengerCateringStatus_Text:Text",
               "HeadLightState_Text": "@./HeadLight_Btn/State:Text",
               "HornSound": "@./CabSounds/Horn:AudioSource", "DoorSound": "@./CabSounds/Doors:AudioSource",
               "IndicatorSound": "@./CabSounds/Indicator:AudioSource", "EngineHint": "@./EngineHint",
               "DriveHint": "@./DriveHint",
               "Speed_Text": "@./Speedometer/Speed_Text:Text",
               "CabPanels": ["@./PassengerStatusMenu", "@./BusDoorsMenu", "@./Settings/SettingsMenu",
                             "@./Radio/Radio_Objects", "@./Mic/AnoucmentSoundsPanel"]})
    children.append(drive_hint())
    return obj("Dashboard", [{"type": "Canvas", "sortingOrder": -1}, ui,
                             {"type": "CustomCameraChange", "Cam_Button": "@./Camera_Btn:Button"}], children)


def key_list():
    """The help panel's list of cab keys, two columns."""
    half = (len(KEYS) + 1) // 2
    cols = []
    for c, chunk in enumerate((KEYS[:half], KEYS[half:])):
        lines = "\n".join("[%s]  %s" % (k, what) for k, what in chunk)
        cols.append(obj("Column_%d" % (c + 1), [rect(c * 425, 0, 415, 350), text(lines, 16, WHITE, "UpperLeft")]))
    return obj("CabKeys", [rect(30, 195, 840, 350)], cols)


STEERING_WHEEL_SPRITE = "sprites/ui/steering_wheel.png"


def steering_wheel_sprite(path, n=160):
    """The on-screen steering wheel's rim and hub (the turning spokes are separate dots, placed
    by SteeringWheelLook): a dark ring with a light edge on a clear ground, smoothed at its edges."""
    def pixel(x, y):
        r = (((x + 0.5) / n - 0.5) ** 2 + ((y + 0.5) / n - 0.5) ** 2) ** 0.5
        def band(a, b):  # 0..1 inside [a, b], softened over a pixel
            e = 1.0 / n
            return max(0.0, min(1.0, (r - a) / e + 0.5, (b - r) / e + 0.5))
        rim, edge, hub = band(0.33, 0.47), band(0.44, 0.47), band(0.0, 0.075)
        if edge > 0:
            return (150, 156, 170, int(255 * edge))
        if rim > 0:
            return (38, 40, 46, int(255 * rim))
        if hub > 0:
            return (90, 94, 104, int(255 * hub))
        return (0, 0, 0, 0)
    write_png(path, n, n, pixel)


def main():
    os.makedirs(OUT, exist_ok=True)
    steering_wheel_sprite(os.path.join(ROOT_CONTENT, STEERING_WHEEL_SPRITE))
    scene_json.save(os.path.join(OUT, "dashboard.json"), dashboard())
    scene_json.save(os.path.join(OUT, "cab_keys.json"), key_list())
    print("dashboard: %d keys" % len(KEYS))


if __name__ == "__main__":
    main()
