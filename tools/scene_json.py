"""Reads and writes scene and prefab JSON in the hand-written layout of content/: short records on
one line, lists of records one per line, a part with one component on two lines, two-space indent.
Key order is kept."""
import json

WIDTH = 120  # a record longer than this (with its indent) is spread over lines


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def _compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(", ", ": "))


def _flat(value):
    """A value with nothing inside that would need lines of its own."""
    if isinstance(value, dict):
        return all(not isinstance(v, (dict, list)) or (isinstance(v, list) and all(
            not isinstance(x, (dict, list)) for x in v)) for v in value.values())
    if isinstance(value, list):
        return all(not isinstance(x, (dict, list)) for x in value)
    return True


def _leaf(value):
    """An object with no children and one flat component."""
    comps = value.get("components")
    if "children" in value or not isinstance(comps, list) or len(comps) != 1 or not isinstance(comps[0], dict):
        return False
    return _flat(comps[0]) and _flat({k: v for k, v in value.items() if k != "components"})


def _dump(value, indent, lead):
    pad = "  " * indent
    if not isinstance(value, (dict, list)) or not value:
        return _compact(value)
    if isinstance(value, list) and _flat(value):
        return _compact(value)
    if isinstance(value, dict) and _flat(value) and len(pad) + lead + len(_compact(value)) <= WIDTH:
        return _compact(value)
    if isinstance(value, dict) and _leaf(value):
        # A renderable part: its transform on one line, its one component on the next.
        head = {k: v for k, v in value.items() if k != "components"}
        line = _compact(head)[:-1] + ","
        return line + "\n" + pad + ' "components": [' + _compact(value["components"][0]) + "]}"
    inner = "  " * (indent + 1)
    if isinstance(value, list):
        items = [inner + _dump(v, indent + 1, 0) for v in value]
        return "[\n" + ",\n".join(items) + "\n" + pad + "]"
    items = []
    for k, v in value.items():
        key = _compact(k) + ": "
        items.append(inner + key + _dump(v, indent + 1, len(key)))
    return "{\n" + ",\n".join(items) + "\n" + pad + "}"


def dumps(value):
    return _dump(value, 0, 0) + "\n"


def save(path, value):
    text = dumps(value)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def rounded(v, digits=2):
    """Numbers as an author would type them: 3 not 3.0, 1.25 not 1.2500000001."""
    if isinstance(v, (list, tuple)):
        return [rounded(x, digits) for x in v]
    r = round(float(v), digits)
    return int(r) if r == int(r) else r
