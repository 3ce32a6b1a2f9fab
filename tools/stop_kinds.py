"""The bus stop kinds, as the game defines them (game/stops/stop_kind.h).

tools/stop_kinds.json is the game's own table, printed by the built game:

    build/release/busway --dump-stop-kinds > tools/stop_kinds.json

after a change to the table (CTest's stop_kinds_json_matches_the_game fails until it is rerun).
The generators and the scene checks read it from here, so none of them repeats the table.
"""

import json
import os

PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stop_kinds.json")


def kinds():
    """Every kind's row, in kind order."""
    with open(PATH, encoding="utf-8") as f:
        return json.load(f)["kinds"]


def scene_names_by_short_name():
    """{"pick": "isPassengerPick", ...}: the generators' names to the scene files' names."""
    return {k["short"]: k["name"] for k in kinds()}


def showing_passenger_list():
    """The scene names of the kinds whose stop ends on the passenger list."""
    return {k["name"] for k in kinds() if k["showsPassengerList"]}
