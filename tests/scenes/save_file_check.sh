#!/usr/bin/env bash
# The save file from the outside: first start writes the default record with a digest another tool
# recomputes; an edit without the digest resets with the warning; a reformatted file keeps progress.
set -eu
busway=$1
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
run() { "$busway" --headless --data-dir "$data" --scene SplashScreen --frames 5 2>&1; }

out=$(run)
grep -qF "New Game Creation Successful --> $data/SavedGame.json" <<<"$out"
python3 - "$data/SavedGame.json" <<'PY'
import hashlib, json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
h = d["hashOfSaveData"]
d["hashOfSaveData"] = ""
assert len(h) == 64 and h == h.lower()
assert hashlib.sha256(json.dumps(d, indent=4, ensure_ascii=False).encode("utf-8")).hexdigest() == h, "digest"
assert (d["CityLevel"], d["HighWayLevel"], d["OffRoadLevel"], d["Quality"]) == (1, 1, 1, 1)
assert d["players"] == [] and d["Coins"] == 0 and d["RemoveAds"] is False
PY

# Progress written by another tool with the right digest, then reformatted: kept.
python3 - "$data/SavedGame.json" <<'PY'
import hashlib, json, sys
p = sys.argv[1]
d = json.load(open(p, encoding="utf-8"))
d["Coins"] = 1234
d["CityLevel"] = 4
d["hashOfSaveData"] = ""
d["hashOfSaveData"] = hashlib.sha256(json.dumps(d, indent=4, ensure_ascii=False).encode()).hexdigest()
json.dump(d, open(p, "w"), indent=1, sort_keys=True)
PY
out=$(run)
! grep -q "Save file modification detected" <<<"$out"
python3 -c "import json,sys; d=json.load(open(sys.argv[1])); assert d['Coins']==1234 and d['CityLevel']==4" "$data/SavedGame.json"

# An edit without the digest: reset to defaults with the warning.
python3 -c "
import json,sys; p=sys.argv[1]; d=json.load(open(p)); d['Coins']=999999; json.dump(d,open(p,'w'),indent=4)" "$data/SavedGame.json"
out=$(run)
grep -qF "Save file modification detected, Resetting your progress !" <<<"$out"
python3 -c "import json,sys; d=json.load(open(sys.argv[1])); assert d['Coins']==0 and d['CityLevel']==1" "$data/SavedGame.json"
echo "save file checks passed"
