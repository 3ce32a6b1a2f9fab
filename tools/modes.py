"""The game modes, as the game defines them (game/core/modes.h).

tools/modes.json is the game's own table, printed by the built game:

    build/release/busway --dump-modes > tools/modes.json

after a change to the table (CTest's modes_json_matches_the_game fails until it is rerun).
"""

import json
import os

PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "modes.json")


def table():
    """{"levelsPerMode": ..., "coinsPerLevel": ..., "modes": [row, ...]} with rows in id order."""
    with open(PATH, encoding="utf-8") as f:
        return json.load(f)
