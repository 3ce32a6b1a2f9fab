#!/usr/bin/env python3
"""Writes the analytics-store fuzz seeds (fuzz/seeds/analytics_store/*.db): real SQLite files as
the game makes them, with rows, and crafted ones with code of their own. Small pages keep them small.
usage: tools/make_store_seeds.py"""
import os
import sqlite3

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "seeds", "analytics_store")
SCHEMA = ("CREATE TABLE IF NOT EXISTS events( id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT NOT NULL,"
          " name TEXT NOT NULL, parameter TEXT NOT NULL, value TEXT NOT NULL);"
          "CREATE TABLE IF NOT EXISTS user_properties( name TEXT PRIMARY KEY, value TEXT NOT NULL,"
          " updated TEXT NOT NULL);")
ENDLESS = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c"
SEEDS = {
    "empty_store.db": "",
    "store_with_rows.db": "INSERT INTO events(time, name, parameter, value) VALUES"
                          " ('2024-05-01T12:00:00.000Z', 'main_menu_started', 'main_menu_started', 'started');"
                          "INSERT INTO user_properties VALUES ('main_menu_started', 'started', '2024-05-01T12:00:00.000Z');",
    "recursive_trigger.db": "CREATE TRIGGER t AFTER INSERT ON events BEGIN %s; END;" % ENDLESS,
    "view.db": "CREATE VIEW v AS %s;" % ENDLESS,
    "own_index.db": "CREATE INDEX i ON events(name);",
}

os.makedirs(OUT, exist_ok=True)
for name, extra in SEEDS.items():
    path = os.path.join(OUT, name)
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("PRAGMA page_size=512")
    db.executescript(SCHEMA + extra)
    db.commit()
    db.execute("VACUUM")
    db.close()
    print(path, os.path.getsize(path))
