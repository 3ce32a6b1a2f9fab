#!/usr/bin/env python3
"""Writes the look and the physics of each level prefab in content/prefabs/levels/ out of
primitives: the ground, a road along the level's route (spawn point, then the route points in
order, corners rounded), markings and kerbs, roadside buildings, trees, fields or hills by mode,
rotating props (rooftop signs, wind turbines, a windpump), a bus stop model under each finish
point, and the colliders of all of them (the road's own ribbon, the ground's plane, boxes, capsules
and spheres for the scenery). City levels also get their pavements as walkable surfaces for the
navigation mesh (area "Test", none beside a stop's bay, trees on them as obstacles) and 10 to 30
pedestrians on them; every level gets its traffic lane ("Lanes"), bent round the stops' bays. From
the same layout it writes the autopilot's route, "Route/Waypoints": the lane along the road, out of
the way of the level's items, straight into each stop's box along its heading; and each stop's
parking box, a trigger; the level's solid edge ("Scenery/Edge": walls, rails or fences along both
sides of the road and across its ends); and the spawn point, in the bus's lane at the route's
first point, facing along it. Only the generated parts are replaced (under "Scenery",
"Pedestrians", "Route/Waypoints", "StopModel" under each stop, its trigger box, "Look" and the body
of each prop, the spawn's pose); the level's other gameplay data (definition, route points, stops,
camera points, items) is read, never changed. The layout is seeded by the level's name, so a rerun writes the same files."""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(__file__))
import scene_json  # noqa: E402

LEVELS = os.path.join(os.path.dirname(__file__), "..", "content", "prefabs", "levels")
R = scene_json.rounded

# Heights of the flat layers: far enough apart not to flicker at the distances fog leaves visible.
Y_FIELD, Y_VERGE, Y_ROAD, Y_MARK, Y_BAY = 0.015, 0.025, 0.04, 0.06, 0.07

MODES = {
    "city": {
        "ground": [0.42, 0.47, 0.38, 1], "road": [0.24, 0.24, 0.26, 1], "width": 12,
        "verge": [0.68, 0.67, 0.64, 1], "verge_width": 7, "marks": [(0, 0.25, [0.95, 0.8, 0.2, 1])],
        "shelter": [0.16, 0.42, 0.78, 1], "bay": [0.98, 0.82, 0.15, 1],
    },
    "highway": {
        "ground": [0.38, 0.56, 0.27, 1], "road": [0.27, 0.27, 0.29, 1], "width": 18,
        "verge": [0.52, 0.5, 0.44, 1], "verge_width": 5,
        "marks": [(0.2, 0.35, [0.95, 0.8, 0.2, 1]), (-0.2, 0.35, [0.95, 0.8, 0.2, 1]),
                  (4.5, 0.18, [0.92, 0.92, 0.92, 1]), (-4.5, 0.18, [0.92, 0.92, 0.92, 1]),
                  (8.4, 0.2, [0.92, 0.92, 0.92, 1]), (-8.4, 0.2, [0.92, 0.92, 0.92, 1])],
        "shelter": [0.2, 0.5, 0.3, 1], "bay": [0.98, 0.82, 0.15, 1],
    },
    "offroad": {
        "ground": [0.44, 0.48, 0.29, 1], "road": [0.5, 0.4, 0.28, 1], "width": 9,
        "verge": [0.56, 0.5, 0.36, 1], "verge_width": 3,
        "marks": [(1.9, 0.7, [0.42, 0.33, 0.23, 1]), (-1.9, 0.7, [0.42, 0.33, 0.23, 1])],
        "shelter": [0.45, 0.3, 0.17, 1], "bay": [0.98, 0.82, 0.15, 1],
    },
}

WINDOWS = "textures/windows.png"
# Where the autopilot drives: metres right of the road's centre line, by mode.
# The bus spawns there too, facing along the route, so oncoming traffic passes it from the start.
LANE = {"city": 3.0, "highway": 6.45, "offroad": 1.5}  # the highway bus keeps to the slow lane
WAYPOINT_SPACING = 6.0
# A stop's parking box, in the stop's frame: the bus parks when all four wheels are inside it. The
# painted bay shows the same box.
STOP_BOX = {"type": "BoxCollider", "isTrigger": True, "center": [0, 1.5, 0], "size": [4.6, 3, 15]}
BAY_WIDTH, BAY_LENGTH = 4.6, 15
KERB = [0.8, 0.8, 0.78, 1]
# Colliders of the generated parts, by the part's name (a prefix before "_" counts).
BOX_PARTS = {"Block", "Tower", "House", "Barn", "Rail", "Kerb", "Wall", "Fence", "Platform", "BackWall", "SideWall", "Post",
             "SignPole", "Bench"}
SPHERE_PARTS = {"Hill", "Ridge", "Rock"}
# The ground plane's own surface as two triangles (the engine's Plane primitive is 10 x 10 m): the
# wheels' suspension rays meet triangles exactly, where a huge flat box is imprecise.
PLANE_COLLIDER = {"type": "MeshCollider", "vertices": [[-5, 0, -5], [5, 0, -5], [5, 0, 5], [-5, 0, 5]],
                  "triangles": [0, 1, 2, 0, 2, 3]}
GENERATED = ("Ground", "Roads", "Buildings", "Trees", "Fields", "Hills", "Roadside", "Rotators", "Walkways", "Lanes",
             "SpareLanes",
             "Edge", "Junctions")
# Pavement slabs for the navigation mesh: their top just above the verge ribbon they lie on.
WALK_TOP, WALK_THICK = 0.03, 0.1
WALK_AREA = "Test"


# ---------------------------------------------------------------------------------------------
# Plane geometry on (x, z); yaw in degrees, 0 along +Z, 90 along +X (the engine's left-handed frame).

def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def add(a, b, s=1.0):
    return (a[0] + b[0] * s, a[1] + b[1] * s)


def length(a):
    return math.hypot(a[0], a[1])


def norm(a):
    n = length(a)
    return (a[0] / n, a[1] / n) if n > 1e-9 else (0.0, 1.0)


def right_of(t):
    return (t[1], -t[0])


def yaw_of(t):
    return math.degrees(math.atan2(t[0], t[1]))


def forward_of(yaw):
    a = math.radians(yaw)
    return (math.sin(a), math.cos(a))


def fillet(points, radius):
    """Rounds each corner with an arc; the tangent length is capped to keep the straights."""
    out = [points[0]]
    for i in range(1, len(points) - 1):
        a, b, c = points[i - 1], points[i], points[i + 1]
        tin, tout = norm(sub(b, a)), norm(sub(c, b))
        turn = math.acos(max(-1.0, min(1.0, tin[0] * tout[0] + tin[1] * tout[1])))
        if turn < math.radians(4):
            out.append(b)
            continue
        t = min(radius * math.tan(turn / 2), 0.4 * length(sub(b, a)), 0.4 * length(sub(c, b)))
        r = t / math.tan(turn / 2)
        p0, p1 = add(b, tin, -t), add(b, tout, t)
        steps = max(2, int(math.degrees(turn) / 12))
        # The arc's centre lies along the inside normal at p0.
        side = 1 if tin[0] * tout[1] - tin[1] * tout[0] < 0 else -1  # 1: a right turn
        centre = add(p0, right_of(tin), side * r)
        a0 = math.atan2(p0[0] - centre[0], p0[1] - centre[1])
        a1 = math.atan2(p1[0] - centre[0], p1[1] - centre[1])
        da = (a1 - a0 + math.pi) % (2 * math.pi) - math.pi
        for k in range(steps + 1):
            ang = a0 + da * k / steps
            out.append((centre[0] + r * math.sin(ang), centre[1] + r * math.cos(ang)))
    out.append(points[-1])
    return out


def densify(poly, step):
    """Extra points along long straights: light and fog are worked out per vertex, and a 600 m
    segment would take its fog from its far end."""
    out = [poly[0]]
    for a, b in zip(poly, poly[1:]):
        n = max(1, int(math.ceil(length(sub(b, a)) / step)))
        out.extend(add(a, sub(b, a), k / n) for k in range(1, n + 1))
    return out


def offset_line(poly, d):
    """The polyline moved sideways by d (right positive), with mitred joints."""
    out = []
    for i, p in enumerate(poly):
        tin = norm(sub(p, poly[i - 1])) if i > 0 else norm(sub(poly[1], p))
        tout = norm(sub(poly[i + 1], p)) if i + 1 < len(poly) else tin
        avg = norm(add(tin, tout))
        side = right_of(avg)
        cos_half = max(0.5, side[0] * right_of(tout)[0] + side[1] * right_of(tout)[1])
        out.append(add(p, side, d / cos_half))
    return out


def nearest(poly, p):
    """Closest point on the polyline: (point, tangent, signed offset to the right, distance along)."""
    best, along = None, 0.0
    for i in range(len(poly) - 1):
        a, b = poly[i], poly[i + 1]
        seg = sub(b, a)
        L = length(seg)
        if L < 1e-9:
            continue
        t = max(0.0, min(1.0, ((p[0] - a[0]) * seg[0] + (p[1] - a[1]) * seg[1]) / (L * L)))
        c = add(a, seg, t)
        d = length(sub(p, c))
        if best is None or d < best[0]:
            tan = norm(seg)
            off = (p[0] - c[0]) * right_of(tan)[0] + (p[1] - c[1]) * right_of(tan)[1]
            best = (d, c, tan, off, along + t * L)
        along += L
    return best[1], best[2], best[3], best[4]


def point_at(poly, at):
    """(point, tangent) `at` metres along the polyline."""
    return samples(poly, 1e9, at)[0]


def total_length(poly):
    return sum(length(sub(poly[i + 1], poly[i])) for i in range(len(poly) - 1))


def distance_to(polys, p):
    return min(length(sub(p, nearest(poly, p)[0])) for poly in polys)


def samples(poly, step, start=0.0):
    """Points every `step` metres along the polyline: (point, tangent)."""
    out, along, next_at = [], 0.0, start
    for i in range(len(poly) - 1):
        a, b = poly[i], poly[i + 1]
        seg = sub(b, a)
        L = length(seg)
        while next_at <= along + L and L > 1e-9:
            out.append((add(a, seg, (next_at - along) / L), norm(seg)))
            next_at += step
        along += L
    return out


# ---------------------------------------------------------------------------------------------
# Objects

def renderer(kind, color, **extra):
    c = {"type": "MeshRenderer", "mesh": kind, "color": R(color, 3)}
    c.update(extra)
    return c


def prim(name, pos, size, color, kind="Cube", yaw=0.0, tilt=None, **extra):
    o = {"name": name, "position": R(pos, 2)}
    if tilt is not None:
        o["rotation"] = R(tilt, 1)
    elif abs(yaw) > 1e-3:
        o["rotation"] = [0, R(yaw % 360, 1), 0]
    o["scale"] = R(size, 2)
    o["components"] = [renderer(kind, color, **extra)]
    return o


def road(name, poly, width, color, y):
    pts = [[R(p[0], 2), y, R(p[1], 2)] for p in poly]
    return {"name": name, "components": [{"type": "RoadRenderer", "width": R(width, 2), "color": R(color, 3),
                                          "points": pts}]}


def group(name, children, pos=None):
    g = {"name": name}
    if pos:
        g["position"] = pos
    g["children"] = children
    return g


def shade(rng, base, spread):
    return [max(0, min(1, c + rng.uniform(-spread, spread))) for c in base[:3]] + [1]


def lighten(rng, base, spread):
    """The same hue a little lighter or darker: greys stay grey."""
    k = rng.uniform(-spread, spread)
    return [max(0, min(1, c + k)) for c in base[:3]] + [1]


def tree(rng, name, p, scale=1.0, pine=False):
    h = rng.uniform(2.2, 3.2) * scale
    crown = rng.uniform(3.0, 4.2) * scale
    green = shade(rng, [0.2, 0.46, 0.2] if not pine else [0.13, 0.33, 0.17], 0.05)
    trunk = prim("Trunk", (0, h / 2, 0), (0.35 * scale, h / 2, 0.35 * scale), [0.4, 0.28, 0.16, 1], "Cylinder")
    if pine:
        top = prim("Crown", (0, h + crown * 0.75, 0), (crown * 0.85, crown * 1.8, crown * 0.85), green, "Sphere")
    else:
        top = prim("Crown", (0, h + crown * 0.35, 0), (crown, crown * 0.9, crown), green, "Sphere")
    return group(name, [trunk, top], R((p[0], 0, p[1]), 2))


class Placer:
    """Keeps roadside objects off the roads, out of the stops and apart from each other."""

    def __init__(self, roads, stops, road_clear):
        self.roads, self.stops, self.road_clear, self.taken = roads, stops, road_clear, []

    def fits(self, p, radius, road_clear=None, stop_clear=16.0):
        if distance_to(self.roads, p) < (self.road_clear if road_clear is None else road_clear) + radius:
            return False
        if any(length(sub(p, s)) < stop_clear + radius for s in self.stops):
            return False
        return all(length(sub(p, q)) >= radius + r + 1.0 for q, r in self.taken)

    def take(self, p, radius):
        self.taken.append((p, radius))


# ---------------------------------------------------------------------------------------------
# The level

def level_mode(filename):
    for m in MODES:
        if filename.startswith(m):
            return m
    raise SystemExit("no mode for " + filename)


def child(obj, name):
    return next((c for c in obj.get("children", []) if c["name"] == name), None)


def flat(v):
    return (float(v[0]), float(v[2]))


def route_of(prefab):
    spawn = child(prefab, "SpawnPoint")
    route = child(prefab, "Route")
    pts = [flat(c["position"]) for c in route["children"] if c["name"][0] == "P" and c["name"][1:].isdigit()]
    start = flat(spawn["position"])
    if length(sub(pts[0], start)) > 8.0:  # a spawn in its lane beside the first point is not a point of its own
        pts.insert(0, start)
    stops = child(route, "Stops")["children"]
    return pts, stops


def stop_model(stop, centre_line, cfg, rng):
    """The shelter, sign and bench beside the road at this stop, in the stop's frame; the passengers who wait
    there are the level's walkers (tools/make_stops.py)."""
    sp = flat(stop["position"])
    syaw = float(stop.get("rotation", [0, 0, 0])[1])
    c, tan, off, _ = nearest(centre_line, sp)
    half = cfg["width"] / 2
    side = 1 if off >= -0.5 else -1  # a stop on the centre line gets its shelter on the right
    normal = right_of(tan)
    away = (normal[0] * side, normal[1] * side)
    across = abs(off)
    parts = []
    if across > half - 1.5:
        # The stop lies off the road: a paved bay reaches it.
        bay_end = add(sp, away, 1.5)
        bay = [add(c, tan, -6), c, sp, bay_end]
        kerb = length(sub(bay_end, c)) + 0.5
    else:
        bay = None
        kerb = half
    base = add(c, away, kerb + 2.6)  # shelter centre on the pavement
    yaw = yaw_of(tan) if side > 0 else yaw_of((-tan[0], -tan[1]))
    fwd, rgt = forward_of(yaw), right_of(forward_of(yaw))  # shelter frame: +x away from the road

    def local(u, v, y):
        lp = local_of(add(add(base, fwd, u), rgt, v), sp, syaw)
        return (lp[0], y, lp[1])

    lyaw = yaw - syaw

    def box(name, u, v, y, along, height, across, colour, kind="Cube", **extra):
        # Sizes in the shelter frame; the box's own z runs along the road.
        return prim(name, local(u, v, y), (across, height, along), colour, kind, yaw=lyaw, **extra)

    steel = [0.75, 0.76, 0.78, 1]
    parts.append(box("Platform", 0, 0, 0.08, 7.0, 0.16, 3.6, [0.74, 0.73, 0.7, 1]))
    parts.append(box("Roof", 0, 0.15, 2.7, 4.8, 0.14, 2.0, cfg["shelter"]))
    parts.append(box("BackWall", 0, 0.95, 1.4, 4.6, 2.4, 0.08, [0.55, 0.68, 0.76, 1]))
    parts.append(box("SideWall", 2.3, 0.45, 1.4, 0.08, 2.2, 1.0, [0.55, 0.68, 0.76, 1]))
    for k, u in enumerate((-2.3, 2.3)):
        parts.append(box("Post_%d" % (k + 1), u, -0.75, 1.35, 0.1, 2.7, 0.1, steel))
    parts.append(box("Bench", 0, 0.55, 0.55, 3.0, 0.1, 0.5, [0.5, 0.34, 0.2, 1]))
    parts.append(box("SignPole", 3.1, -1.2, 1.5, 0.09, 3.0, 0.09, steel))
    parts.append(box("SignPlate", 3.1, -1.2, 2.85, 0.06, 0.7, 0.7, [0.98, 0.82, 0.15, 1], unlit=True))
    if bay:
        pts = [local_of(p, sp, syaw) for p in bay]
        parts.append({"name": "Bay", "components": [{"type": "RoadRenderer", "width": 7, "color": cfg["road"],
                                                     "points": [[R(p[0], 2), Y_ROAD, R(p[1], 2)] for p in pts]}]})
    elif cfg["bay"]:
        parts.extend(bay_paint(c, tan, away, side, across, kerb, half, cfg, sp, syaw))
    return {"name": "StopModel", "children": parts}


def bay_paint(c, tan, away, side, across, kerb, half, cfg, sp, syaw):
    """The painted bay where the bus pulls in: a tinted box with a bold outline, two arrows on the
    approach that lean towards the bay's side of the road, and a tall marker post at the kerb beside
    the bay's entry, so a driver sees from afar which side the stop is on and where to stop."""
    lane = add(c, away, min(across, half - 1.8) if across > 0.5 else half - 1.8)
    hw, hl = BAY_WIDTH / 2, BAY_LENGTH / 2
    yaw = yaw_of(tan)
    lyaw = yaw - syaw
    out = []

    def put(name, w, y, size, colour, kind="Cube", turn=0.0, **extra):
        lp = local_of(w, sp, syaw)
        out.append(prim(name, (lp[0], y, lp[1]), size, colour, kind, yaw=lyaw + turn, **extra))

    fill = [0.55 * a + 0.45 * b for a, b in zip(cfg["road"][:3], cfg["bay"][:3])] + [1]
    put("BayFill", lane, Y_MARK + 0.004, (BAY_WIDTH, 0.01, BAY_LENGTH), fill)
    rgt = right_of(tan)
    for k, (u, v, sx, sz) in enumerate(((0, -hw, 0.3, BAY_LENGTH), (0, hw, 0.3, BAY_LENGTH),
                                        (-hl, 0, BAY_WIDTH + 0.3, 0.3), (hl, 0, BAY_WIDTH + 0.3, 0.3))):
        put("BayLine_%d" % (k + 1), add(add(lane, tan, u), rgt, v), Y_BAY, (sx, 0.01, sz), cfg["bay"])
    # Arrows on the approach, in the lane between the bus's own and the bay, pointing in.
    lean = 18.0 * side  # degrees towards the bay's side
    for k, back in enumerate((hl + 10, hl + 24)):
        base = add(add(lane, tan, -back), away, -0.8)
        f = forward_of(yaw + lean)
        tip = add(base, f, 2.0)
        put("BayArrow_%d" % (k + 1), base, Y_BAY, (0.35, 0.01, 4.0), cfg["bay"], turn=lean)
        for j, a in enumerate((35.0, -35.0)):
            g = forward_of(yaw + lean + 180 + a)
            put("BayArrowHead_%d_%d" % (k + 1, j + 1), add(tip, g, 0.75), Y_BAY, (0.35, 0.01, 1.7), cfg["bay"],
                turn=lean + a)
    # A tall post at the kerb beside the bay's entry, its board facing the oncoming bus.
    post = add(add(c, away, kerb + 0.5), tan, -hl)
    put("BayMarkerPost", post, 2.4, (0.16, 2.4, 0.16), [0.2, 0.2, 0.22, 1], "Cylinder")
    put("BayMarkerBoard", add(post, tan, -0.12), 4.4, (1.3, 1.1, 0.08), cfg["bay"], unlit=True)
    put("BayMarkerBus", add(post, tan, -0.17), 4.4, (0.8, 0.5, 0.04), cfg["shelter"], unlit=True)
    return out


def local_of(w, sp, syaw):
    d = sub(w, sp)
    sf, sr = forward_of(syaw), right_of(forward_of(syaw))
    return (d[0] * sr[0] + d[1] * sr[1], d[0] * sf[0] + d[1] * sf[1])


def rotator(axis, speed, start=None):
    c = {"type": "ObjectRotator", "RotateAxis": axis, "RotarSpeed": R(speed, 1)}
    if start is not None:
        c["rotateDegree"] = R(start, 1)
    return c


def roof_sign(rng, top):
    """A mast on a roof with a two-faced advertising board that turns about it."""
    colour = rng.choice(([0.9, 0.2, 0.15, 1], [0.15, 0.45, 0.85, 1], [0.95, 0.75, 0.1, 1], [0.2, 0.65, 0.35, 1]))
    board = prim("RoofSign", (0, top + 3.2, 0), (0.25, 2.2, 5.5), colour, unlit=True)
    board["components"].append(rotator("Y", rng.choice((-1, 1)) * rng.uniform(25, 45), rng.uniform(0, 360)))
    return [prim("SignMast", (0, top + 1.1, 0), (0.3, 1.1, 0.3), [0.55, 0.56, 0.58, 1], "Cylinder"), board]


def turbine(name, p, yaw, height, blade, colour, blades=3, speed=40.0, rng=None):
    """A tower with a rotor that turns about its own Z axis, which points along the nacelle."""
    hub_y = height
    rotor = {"name": "Rotor", "position": [0, R(hub_y, 2), R(-blade * 0.12, 2)],
             "components": [rotator("Z", speed, rng.uniform(0, 360) if rng else None)],
             "children": [prim("Hub", (0, 0, 0), (blade * 0.14, blade * 0.14, blade * 0.14), colour, "Sphere")]}
    for k in range(blades):
        a = math.radians(360.0 * k / blades)
        # The blade's root at the hub, its length along its local Y, turned about Z.
        centre = (-math.sin(a) * blade / 2, math.cos(a) * blade / 2, 0)
        rotor["children"].append(prim("Blade_%d" % (k + 1), centre, (blade * 0.07, blade, blade * 0.025), colour,
                                      tilt=[0, 0, R(360.0 * k / blades, 1)]))
    parts = [prim("Tower", (0, height / 2, 0), (blade * 0.09, height / 2, blade * 0.09), colour, "Cylinder"),
             prim("Nacelle", (0, hub_y, blade * 0.1), (blade * 0.12, blade * 0.12, blade * 0.3), colour), rotor]
    g = group(name, parts, R((p[0], 0, p[1]), 2))
    g["rotation"] = [0, R(yaw % 360, 1), 0]
    return g


STREET_LIGHT = {"housing": [0.12, 0.13, 0.14, 1], "pole": [0.3, 0.32, 0.34, 1], "red": [0.3, 0.05, 0.04, 1],
                "amber": [0.3, 0.22, 0.05, 1], "green": [0.05, 0.2, 0.1, 1]}


def straight_spans(line):
    """The straight stretches of a filleted line as (first, last) point indices, split where it turns."""
    runs, start = [], 0
    for i in range(1, len(line) - 1):
        a, b = norm(sub(line[i], line[i - 1])), norm(sub(line[i + 1], line[i]))
        if a[0] * b[0] + a[1] * b[1] < 0.9998:
            runs.append((start, i))
            start = i
    runs.append((start, len(line) - 1))
    return runs


def straight_runs(line):
    """The straight stretches of a filleted line: (start point, end point, direction, length)."""
    return [(line[i], line[j], norm(sub(line[j], line[i])), length(sub(line[j], line[i])))
            for i, j in straight_spans(line) if length(sub(line[j], line[i])) > 1]


def traffic_light(name, p, facing):
    """A pole beside the road with a signal head on it and one on an arm over the kerb. Only the pole
    has a body; the arm and its head hang high above the road. The lamps are written dim: the
    junction lights the phase's own in play."""
    yaw = yaw_of(facing)
    over = right_of(facing)  # from the pole towards the road
    arm = 4.8
    c = STREET_LIGHT
    pole = prim("TrafficLightPole", (p[0], 3.1, p[1]), (0.22, 6.2, 0.22), c["pole"], "Cylinder")
    pole["components"].append({"type": "CapsuleCollider"})
    mid, end = add(p, over, arm / 2), add(p, over, arm)
    parts = [pole,
             prim("TrafficLightArm", (mid[0], 6.0, mid[1]), (arm, 0.14, 0.14), c["pole"], yaw=yaw),
             prim("TrafficLightHead", (end[0], 5.3, end[1]), (0.45, 1.4, 0.35), c["housing"], yaw=yaw),
             prim("TrafficLightLowHead", (p[0], 3.1, p[1]), (0.4, 1.3, 0.3), c["housing"], yaw=yaw)]
    for k, lamp in enumerate(("red", "amber", "green")):
        for base, y0 in ((end, 5.72), (p, 3.5)):
            q = add(base, facing, 0.19)
            parts.append(prim("Lamp_" + lamp, (q[0], y0 - k * 0.42, q[1]), (0.28, 0.28, 0.08), c[lamp], "Sphere",
                              unlit=True, castShadows=False))
    return group(name, parts)


# The side streets' names (none a stop's), dealt out per level from its own stream.
STREET_NAMES = ["Oak Street", "2nd Avenue", "Mill Lane", "Queen's Road", "Bridge Street", "Chapel Street",
                "Victoria Road", "King Street", "3rd Avenue", "Church Lane", "Park Avenue", "Water Street",
                "North Road", "Baker Street", "Cedar Avenue", "Union Street", "Orchard Lane", "High Street",
                "Albert Road", "Maple Avenue", "West Street", "Crown Street", "Garden Row", "Princes Street"]
# The lights' cycle for the road's traffic, seconds: a long green, an amber long enough to clear the
# line from where stopping would need hard braking, and a short red (the side street's turn). A bus
# that meets red waits 14 s at the most, about 3 s on average over the cycle.
SIGNAL = {"green": 20, "amber": 4, "red": 10}
STOP_LINE_BACK = 1.5  # metres short of the junction's mouth the road's stop line is painted
# Lights only this far from every stop: nearer, the lanes bend round the bay into the bus's way, and
# cars queued at a red there would stand where the bus pulls in.
SIGNAL_STOP_CLEAR = 55
# The first city level teaches the drive: its light starts on a longer green, so a bus pulling away
# after the intro meets green on its first street.
FIRST_GREEN = {"City_01": 30}


def junction_data(name, street, centre, radius, approaches, offset, green=SIGNAL["green"]):
    """A junction's component: its area, and when it has lights, a stop line across the lanes of
    each way in (centre line to kerb, on the right: traffic keeps right)."""
    half = MODES["city"]["width"] / 2
    lines = [{"point": R([q[0], 0, q[1]], 2), "direction": R([d[0], 0, d[1]], 4), "halfWidth": R(half / 2 + 0.5, 2)}
             for q, d in ((add(p, right_of(d), half / 2), d) for p, d in approaches)]
    comp = {"type": "Junction", "street": street, "centre": R([centre[0], 0, centre[1]], 2), "radius": R(radius, 1)}
    if lines:
        comp.update({"stopLines": lines, "green": green, "amber": SIGNAL["amber"], "red": SIGNAL["red"],
                     "offset": R(offset, 1)})
    return {"name": name, "components": [comp]}


def city_streets(line, placer, cfg, out, prng, level_name):
    """Side streets leaving the route at its corners (straight on, making a crossroads) and now and
    then off a long straight, with traffic lights on the corners. The streets are flat ribbons with
    no body and no traffic; each mouth is a junction ("Junctions"): an area the bus turns through
    and, where lights stand (only beyond the pavements, none near a stop), a stop line each way on
    the route with the lights' cycle (none within SIGNAL_STOP_CLEAR of a stop)."""
    half, pave = cfg["width"] / 2, cfg["verge_width"] / 2
    runs = [r for r in straight_runs(line) if r[3] >= 20]  # the arcs of a fillet are runs of a few metres
    mouths = []  # (where the side street leaves the route, its direction, kind, its junction)
    junctions = []  # centre, radius, the ways in on the route (a point on the centre line, direction)
    for (a0, a1, ta, _), (b0, b1, tb, _) in zip(runs, runs[1:]):
        if ta[0] * tb[0] + ta[1] * tb[1] > math.cos(math.radians(35)):
            continue  # a bend, not a junction
        # The corner: where the two straights meet.
        den = ta[0] * tb[1] - ta[1] * tb[0]
        k = ((b0[0] - a1[0]) * tb[1] - (b0[1] - a1[1]) * tb[0]) / den
        corner = add(a1, ta, k)
        # The bend's whole arc lies inside, so a bus turning the corner turns inside the junction.
        radius = max(length(sub(a1, corner)), length(sub(b0, corner))) + 8
        junctions.append((corner, radius, [(add(a1, ta, -STOP_LINE_BACK), ta),
                                           (add(b0, tb, STOP_LINE_BACK), (-tb[0], -tb[1]))]))
        mouths.append((corner, ta, "corner", len(junctions) - 1))
        mouths.append((corner, (-tb[0], -tb[1]), "corner", len(junctions) - 1))
    for r0, _, t, L in runs:
        if L < 110:
            continue
        side = 1 if prng.random() < 0.5 else -1
        spots = [0.3, 0.5, 0.7]
        prng.shuffle(spots)
        for f in spots:
            mid = add(r0, t, L * f)
            if min(L * f, L * (1 - f)) > 40 and all(length(sub(mid, st)) > 45 for st in placer.stops):
                back = half + pave + STOP_LINE_BACK
                junctions.append((mid, half + pave + 4, [(add(mid, t, -back), t), (add(mid, t, back), (-t[0], -t[1]))]))
                mouths.append((add(mid, right_of(t), side * half * 0.5), right_of((t[0] * side, t[1] * side)), "tee",
                               len(junctions) - 1))
                break
    ribbons, streets = [], []
    lights = {}  # junction -> its light poles
    built = []   # junctions with a street, in order
    for corner, d, kind, jn in mouths:
        if any(length(sub(corner, st)) < 38 for st in placer.stops):
            continue
        start = add(corner, d, -half * 0.5) if kind == "corner" else corner
        # As long as it stays clear of the route elsewhere (a hairpin, the far side of a loop).
        reach = 0.0
        for step in range(1, 31):
            q = add(corner, d, half + step * 2.0)
            if distance_to([line], q) < half + step * 2.0 - 0.5 and distance_to([line], q) < 2 * half + 2 * pave + 4:
                break
            reach = half + step * 2.0
        if reach < 30:
            continue
        end = add(corner, d, reach)
        poly = densify([start, end], 15)
        n = len(ribbons) // 3 + 1
        mark_from = add(corner, d, half + pave)
        ribbons += [road("SideStreetVerge_%d" % n, poly, cfg["width"] + cfg["verge_width"], cfg["verge"], Y_VERGE),
                    road("SideStreet_%d" % n, poly, cfg["width"], cfg["road"], Y_ROAD),
                    road("SideStreetMarking_%d" % n, densify([mark_from, end], 15), 0.25, cfg["marks"][0][2], Y_MARK)]
        streets.append(poly)
        placer.roads.append(poly)
        if jn not in built:
            built.append(jn)
        # A light on each corner of the mouth, facing the traffic on the route.
        w = half + pave + 0.9
        for s in (1, -1):
            p = add(add(corner, d, w), right_of(d), s * w)
            if distance_to([line] + streets, p) < half + pave + 0.6 or not placer.fits(p, 0.6, road_clear=0,
                                                                                    stop_clear=20):
                continue
            placer.take(p, 0.6)
            tangent = nearest(line, p)[1]
            off = nearest(line, p)[2]
            # Traffic keeps right: the light faces the vehicles coming on this side's lane.
            facing = tangent if off < 0 else (-tangent[0], -tangent[1])
            lights.setdefault(jn, []).append(traffic_light("TrafficLight_%d" % (sum(map(len, lights.values())) + 1),
                                                           p, facing))
    names = list(STREET_NAMES)
    random.Random(level_name + ":street names").shuffle(names)
    srng = random.Random(level_name + ":signals")
    cycle = SIGNAL["green"] + SIGNAL["amber"] + SIGNAL["red"]
    groups = []
    for k, jn in enumerate(built):
        centre, radius, ways = junctions[jn]
        poles = lights.get(jn, [])
        if any(length(sub(centre, st)) < SIGNAL_STOP_CLEAR for st in placer.stops):
            poles = []
        offset, green = srng.uniform(0, cycle), SIGNAL["green"]
        if level_name in FIRST_GREEN:
            offset, green = 0, FIRST_GREEN[level_name]
        g = junction_data("Junction_%d" % (k + 1), names[k % len(names)], centre, radius, ways if poles else [], offset,
                          green)
        g["children"] = poles
        groups.append(g)
    roads = next(g for g in out if g["name"] == "Roads")
    roads["children"] += ribbons
    out.append(group("Junctions", groups))
    return streets


def city_block(rng, prng, i, centre, yaw, w, d, h):
    """An office block: local x runs across its street (depth), z along it (frontage). The two glass
    boxes are narrower than the block, so only their window faces show, two walls each."""
    grey = lighten(rng, rng.choice(([0.62, 0.62, 0.64], [0.72, 0.7, 0.66], [0.55, 0.57, 0.6],
                                    [0.78, 0.76, 0.72], [0.68, 0.6, 0.52])), 0.05)
    gh = h - 3.2
    tint = lighten(rng, [0.86, 0.9, 0.97], 0.04)
    parts = [prim("Block", (0, h / 2, 0), (d, h, w), grey),
             prim("Windows_Street", (0, 1.6 + gh / 2 + 0.6, 0), (d + 0.1, gh, w * 0.86), tint,
                  texture=WINDOWS, tiling=R([w * 0.86 / 3.2, gh / 3.4], 2)),
             prim("Windows_Side", (0, 1.6 + gh / 2 + 0.6, 0), (d * 0.84, gh, w + 0.1), tint,
                  texture=WINDOWS, tiling=R([d * 0.84 / 3.2, gh / 3.4], 2))]
    if h > 18:
        parts.append(prim("Top", (0, h + 0.6, 0), (d * 0.5, 1.2, w * 0.5), [0.45, 0.45, 0.47, 1]))
        if prng.random() < 0.35:
            parts.extend(roof_sign(prng, h + 1.2))
    bld = group("Building_%d" % i, parts, R((centre[0], 0, centre[1]), 2))
    if abs(yaw) > 1e-3:
        bld["rotation"] = [0, R(yaw % 360, 1), 0]
    return bld


def city_scenery(line, placer, rng, cfg, out, prng, level_name=""):
    streets = city_streets(line, placer, cfg, out, random.Random(str(prng.random()) + ":streets"), level_name)
    half = cfg["width"] / 2
    front = half + cfg["verge_width"] / 2 + 3.0  # building fronts stand back from the pavement
    buildings, trees = [], []
    for side in (1, -1):
        # Walk the line, one building after another with gaps.
        pos = rng.uniform(0, 8)
        while pos < total_length(line):
            w, d, h = rng.uniform(9, 16), rng.uniform(10, 18), rng.choice((rng.uniform(8, 14), rng.uniform(12, 30)))
            p, t = point_at(line, pos)
            n = right_of(t)
            centre = add(p, n, side * (front + d / 2))
            radius = math.hypot(w, d) / 2
            if placer.fits(centre, radius * 0.8, road_clear=front - 2):
                placer.take(centre, radius * 0.8)
                buildings.append(city_block(rng, prng, len(buildings) + 1, centre, yaw_of(t), w, d, h))
            elif placer.fits(add(p, n, side * (half + 2.2)), 2.0, road_clear=half + 0.5, stop_clear=10):
                q = add(p, n, side * (half + 2.2))
                placer.take(q, 2.0)
                trees.append(tree(rng, "Tree_%d" % (len(trees) + 1), q, 0.8))
            pos += w + rng.uniform(2, 7)
    # The side streets are lined with blocks too, from behind the route's own.
    srng = random.Random(str(prng.random()) + ":street blocks")
    for poly in streets:
        for side in (1, -1):
            pos = front + srng.uniform(1, 4)
            while True:
                w, d, h = srng.uniform(9, 16), srng.uniform(10, 16), srng.uniform(9, 24)
                if pos + w > total_length(poly):
                    break
                p, t = point_at(poly, pos + w / 2)
                centre = add(p, right_of(t), side * (front + d / 2))
                radius = math.hypot(w, d) / 2
                if placer.fits(centre, radius * 0.8, road_clear=front - 2):
                    placer.take(centre, radius * 0.8)
                    buildings.append(city_block(srng, srng, len(buildings) + 1, centre, yaw_of(t), w, d, h))
                pos += w + srng.uniform(2, 6)
    # A skyline of tall blocks further back fills the horizon cheaply.
    for side in (1, -1):
        for p, t in samples(line, 55, rng.uniform(0, 30)):
            n = right_of(t)
            centre = add(p, n, side * rng.uniform(70, 110))
            w, d, h = rng.uniform(22, 36), rng.uniform(22, 36), rng.uniform(25, 70)
            # None beyond the road's ends: seen end-on through the fog they stand out as pale slivers.
            along = nearest(line, centre)[3]
            if along < 60 or along > total_length(line) - 60:
                continue
            if placer.fits(centre, math.hypot(w, d) / 2, road_clear=20):
                placer.take(centre, math.hypot(w, d) / 2)
                grey = lighten(rng, [0.64, 0.66, 0.7], 0.06)
                buildings.append(prim("Tower_%d" % (len(buildings) + 1), (centre[0], h / 2, centre[1]), (w, h, d), grey,
                                      yaw=yaw_of(t)))
    out.append(group("Buildings", buildings))
    out.append(group("Trees", trees))


def highway_scenery(line, placer, rng, cfg, out, prng):
    half = cfg["width"] / 2
    fields, trees, houses = [], [], []
    colours = ([0.8, 0.7, 0.36], [0.5, 0.66, 0.3], [0.5, 0.4, 0.27], [0.62, 0.72, 0.34], [0.33, 0.5, 0.24])
    for side in (1, -1):
        for p, t in samples(line, 70, rng.uniform(0, 40)):
            n = right_of(t)
            w, d = rng.uniform(45, 80), rng.uniform(35, 70)
            centre = add(p, n, side * (half + 14 + d / 2 + rng.uniform(0, 25)))
            radius = math.hypot(w, d) / 2
            if placer.fits(centre, radius * 0.7, road_clear=half + 6, stop_clear=10):
                placer.take(centre, radius * 0.7)
                f = prim("Field_%d" % (len(fields) + 1), (centre[0], Y_FIELD, centre[1]), (w / 10, 1, d / 10),
                         shade(rng, rng.choice(colours), 0.03), "Plane", yaw=yaw_of(t) + rng.uniform(-8, 8))
                fields.append(f)
                # A row of trees along the field's road-side edge, now and then.
                if rng.random() < 0.45:
                    edge = add(centre, n, -side * (d / 2 + 3))
                    for k in range(-2, 3):
                        q = add(edge, t, k * w / 5)
                        if placer.fits(q, 2.0, road_clear=half + 5, stop_clear=12):
                            placer.take(q, 2.0)
                            trees.append(tree(rng, "Tree_%d" % (len(trees) + 1), q))
    # Farms: a house with a pitched roof and a barn, far enough off the road.
    for p, t in samples(line, 260, rng.uniform(60, 120)):
        side = rng.choice((1, -1))
        n = right_of(t)
        centre = add(p, n, side * rng.uniform(35, 60))
        if not placer.fits(centre, 10, road_clear=half + 12):
            continue
        placer.take(centre, 10)
        yaw = yaw_of(t) + rng.uniform(-20, 20)
        parts = [prim("House", (0, 2.5, 0), (9, 5, 7), [0.9, 0.87, 0.8, 1]),
                 prim("Roof", (0, 5.6, 0), (9.4, 0.3, 5.4), [0.55, 0.2, 0.15, 1], tilt=[35, 0, 0]),
                 prim("Roof2", (0, 5.6, 0), (9.4, 0.3, 5.4), [0.55, 0.2, 0.15, 1], tilt=[-35, 0, 0]),
                 prim("Barn", (14, 3.5, 3), (8, 7, 12), [0.62, 0.16, 0.12, 1])]
        farm = group("Farm_%d" % (len(houses) + 1), parts, R((centre[0], 0, centre[1]), 2))
        farm["rotation"] = [0, R(yaw % 360, 1), 0]
        houses.append(farm)
    # Wind turbines on the far side of the fields, facing the prevailing wind.
    turbines = []
    for p, t in samples(line, 330, prng.uniform(80, 200)):
        side = prng.choice((1, -1))
        centre = add(p, right_of(t), side * prng.uniform(90, 150))
        if placer.fits(centre, 14, road_clear=half + 60):
            placer.take(centre, 14)
            turbines.append(turbine("WindTurbine_%d" % (len(turbines) + 1), centre, 200 + prng.uniform(-10, 10),
                                    prng.uniform(30, 38), prng.uniform(13, 16), [0.93, 0.94, 0.95, 1],
                                    speed=prng.uniform(30, 45), rng=prng))
    # Low hills on the horizon.
    hills = []
    for p, t in samples(line, 240, rng.uniform(0, 100)):
        side = rng.choice((1, -1))
        centre = add(p, right_of(t), side * rng.uniform(220, 320))
        size = (rng.uniform(150, 260), rng.uniform(25, 45), rng.uniform(120, 200))
        hills.append(prim("Hill_%d" % (len(hills) + 1), (centre[0], -size[1] * 0.1, centre[1]), size,
                          shade(rng, [0.34, 0.5, 0.28], 0.04), "Sphere", yaw=rng.uniform(0, 180)))
    out.extend([group("Fields", fields), group("Trees", trees), group("Buildings", houses),
                group("Hills", hills), group("Rotators", turbines)])


def offroad_scenery(line, placer, rng, cfg, out, prng):
    half = cfg["width"] / 2
    hills, trees, rocks = [], [], []
    for side in (1, -1):
        for p, t in samples(line, 38, rng.uniform(0, 20)):
            n = right_of(t)
            size = (rng.uniform(40, 90), rng.uniform(12, 34), rng.uniform(40, 90))
            r = max(size[0], size[2]) / 2
            centre = add(p, n, side * (half + 10 + r * 0.8 + rng.uniform(0, 50)))
            if placer.fits(centre, r * 0.75, road_clear=half + 6, stop_clear=12):
                placer.take(centre, r * 0.75)
                colour = shade(rng, rng.choice(([0.4, 0.47, 0.26], [0.48, 0.44, 0.28], [0.36, 0.42, 0.24])), 0.03)
                hills.append(prim("Hill_%d" % (len(hills) + 1), (centre[0], -size[1] * 0.15, centre[1]), size, colour,
                                  "Sphere", yaw=rng.uniform(0, 180)))
    for side in (1, -1):
        for p, t in samples(line, 9, rng.uniform(0, 6)):
            n = right_of(t)
            q = add(p, n, side * (half + rng.uniform(3, 22)))
            roll = rng.random()
            if roll < 0.45 and placer.fits(q, 2.0, road_clear=half + 1.5, stop_clear=12):
                placer.take(q, 2.0)
                trees.append(tree(rng, "Tree_%d" % (len(trees) + 1), q, rng.uniform(0.8, 1.3), pine=rng.random() < 0.7))
            elif roll < 0.7 and placer.fits(q, 1.5, road_clear=half + 0.8, stop_clear=10):
                placer.take(q, 1.5)
                s = rng.uniform(0.8, 2.6)
                rocks.append(prim("Rock_%d" % (len(rocks) + 1), (q[0], s * 0.2, q[1]), (s * 1.3, s * 0.8, s),
                                  shade(rng, [0.5, 0.48, 0.45], 0.05), "Sphere", yaw=rng.uniform(0, 180)))
    # Ridges far out close the valley in.
    for p, t in samples(line, 120, rng.uniform(0, 60)):
        for side in (1, -1):
            centre = add(p, right_of(t), side * rng.uniform(190, 260))
            size = (rng.uniform(160, 240), rng.uniform(50, 90), rng.uniform(120, 200))
            hills.append(prim("Ridge_%d" % (len(hills) + 1), (centre[0], -size[1] * 0.2, centre[1]), size,
                              shade(rng, [0.38, 0.44, 0.3], 0.04), "Sphere", yaw=rng.uniform(0, 180)))
    # A farm windpump or two in the open, its wheel of many vanes turning fast.
    pumps = []
    for p, t in samples(line, 60, prng.uniform(40, 100)):
        if len(pumps) >= 2:
            break
        side = prng.choice((1, -1))
        centre = add(p, right_of(t), side * prng.uniform(16, 34))
        if placer.fits(centre, 2.5, road_clear=half + 8, stop_clear=14):
            placer.take(centre, 2.5)
            pumps.append(turbine("Windpump_%d" % (len(pumps) + 1), centre, yaw_of(t) + 90 * side, 9, 2.6,
                                 [0.62, 0.6, 0.56, 1], blades=12, speed=90 * prng.choice((1, -1)), rng=prng))
    out.extend([group("Hills", hills), group("Trees", trees), group("Roadside", rocks), group("Rotators", pumps)])


def walkways(line, stops, cfg, out):
    """Both pavements as slabs (the verge ribbon beyond the kerb) for the navigation mesh; none
    within 14 m of a stop on its side, so nobody walks through a bay or a shelter. Trees standing
    on a pavement are obstacles."""
    half, pave = cfg["width"] / 2, cfg["verge_width"] / 2
    at_stops = []
    for s in stops:
        _, _, off, along = nearest(line, flat(s["position"]))
        at_stops.append((1 if off >= -0.5 else -1, along))
    slabs = []
    for side in (1, -1):
        # Along the pavement's own centre line, so slabs on the outside of a bend stay joined.
        edge = offset_line(line, side * (half + pave / 2))
        along = 0.0
        for i in range(len(line) - 1):
            along += length(sub(line[i + 1], line[i])) / 2
            a, b = edge[i], edge[i + 1]
            seg = length(sub(b, a))
            near_stop = any(sd == side and abs(along - st) < 14 + seg / 2 for sd, st in at_stops)
            along += length(sub(line[i + 1], line[i])) / 2
            if seg < 0.3 or near_stop:
                continue
            t = norm(sub(b, a))
            c = add(a, t, seg / 2)
            slabs.append({"name": "Walk_%s_%d" % ("R" if side > 0 else "L", i + 1),
                          "position": R((c[0], WALK_TOP - WALK_THICK / 2, c[1]), 2),
                          "rotation": [0, R(yaw_of(t) % 360, 1), 0],
                          "scale": R((pave, WALK_THICK, seg + 0.6), 2),  # a little overlap closes the joints
                          "components": [{"type": "NavMeshSurface", "area": WALK_AREA}]})
    trees = next((g for g in out if g["name"] == "Trees"), {"children": []})
    for k, tr in enumerate(trees["children"]):
        p = tr["position"]
        if abs(nearest(line, (p[0], p[2]))[2]) < half + pave + 1:
            slabs.append({"name": "TreeGuard_%d" % (k + 1), "position": [p[0], 1.0, p[2]], "scale": [0.9, 2, 0.9],
                          "components": [{"type": "NavMeshSurface", "area": "Not Walkable"}]})
    return group("Walkways", slabs)


COATS = ([0.8, 0.25, 0.22], [0.25, 0.45, 0.8], [0.3, 0.6, 0.35], [0.85, 0.7, 0.3], [0.55, 0.3, 0.6],
         [0.9, 0.9, 0.88], [0.2, 0.22, 0.25], [0.7, 0.45, 0.25])


def walk_animator(speed):
    """"Walk" set, the model bobs and sways two steps a second at a normal pace."""
    return {"type": "Animator", "defaultState": "Idle", "parameters": [{"name": "Walk"}],
            "states": [{"name": "Idle"},
                       {"name": "Walk", "clip": {"preset": "Walk", "target": "Model", "offset": [0, 0.05, 0],
                                                 "angle": 3, "seconds": R(1.1 / speed, 2)}}],
            "transitions": [{"to": "Walk", "conditions": [{"parameter": "Walk", "value": True}]},
                            {"to": "Idle", "conditions": [{"parameter": "Walk", "value": False}]}]}


def pedestrians(walks, rng):
    """10 to 30 people on the pavements, a few metres apart, by the length of pavement there is."""
    slabs = [w for w in walks["children"] if w["name"].startswith("Walk_")]
    total = sum(w["scale"][2] for w in slabs)
    count = max(10, min(30, int(total / 40)))
    people, taken, tries = [], [], 0
    while len(people) < count and tries < 5000 and slabs:
        tries += 1
        w = rng.choice(slabs)
        yaw = w["rotation"][1]
        f, r = forward_of(yaw), right_of(forward_of(yaw))
        p = add(add((w["position"][0], w["position"][2]), f, rng.uniform(-0.4, 0.4) * w["scale"][2]), r,
                rng.uniform(-0.25, 0.25) * w["scale"][0])
        if any(length(sub(p, q)) < 5 for q in taken):
            continue
        taken.append(p)
        speed = R(rng.uniform(0.9, 1.5), 2)
        coat = shade(rng, rng.choice(COATS), 0.05)
        legs = shade(rng, rng.choice(([0.2, 0.22, 0.3], [0.3, 0.28, 0.25], [0.15, 0.15, 0.17])), 0.03)
        skin = shade(rng, rng.choice(([0.93, 0.76, 0.62], [0.76, 0.56, 0.42], [0.5, 0.35, 0.25])), 0.03)
        tall = rng.uniform(0.92, 1.08)
        model = group("Model", [prim("Legs", (0, 0.45 * tall, 0), (0.34, 0.45 * tall, 0.3), legs, "Capsule"),
                                prim("Body", (0, 1.18 * tall, 0), (0.5, 0.42 * tall, 0.36), coat, "Capsule"),
                                prim("Head", (0, 1.72 * tall, 0), (0.3, 0.32, 0.3), skin, "Sphere")])
        people.append({"name": "Pedestrian_%d" % (len(people) + 1), "position": R((p[0], WALK_TOP, p[1]), 2),
                       "rotation": [0, R(rng.uniform(0, 360), 1), 0],
                       "components": [{"type": "NavMeshAgent", "radius": 0.3, "height": 1.8, "angularSpeed": 360},
                                      {"type": "PedistrianController", "walkSpeed": speed},
                                      walk_animator(speed)],
                       "children": [model]})
    return people


# ---------------------------------------------------------------------------------------------
# Traffic: one closed lane per level for engine/traffic, out along the right of the route and back
# along its left, turning round at both ends, and bent round every stop's bay so no vehicle ever
# stands where the bus parks. The lane's own functions only read the route and the stops.

TRAFFIC = {
    # offset: the lanes' distance from the centre line; reach: how far out a lane may bend (m);
    # speed: on the straight, m/s (curves slow vehicles by themselves).
    "city": {"offset": 3.3, "reach": 4.9, "speed": 9},
    # The highway's lanes are about a line HIGHWAY_LANE_SHIFT left of the centre (highway_lanes).
    "highway": {"offset": 4.4, "reach": 6.4, "speed": 24},
    "offroad": {"offset": 2.7, "reach": 5.4, "speed": 7},
}
# Where traffic keeps out of at a stop, in the stop's own frame (x across, z along): its parking box
# (STOP_BOX) and a little room round it.
BAY_SIZE = (4.6, 16.0)
# Half the widest and longest traffic model (tools/make_traffic_cars.py; engine/traffic assumes no
# less than 1.1 by 2.8) with more room each way than the traffic keeps from a trigger box, and the
# least distance between the two lanes' centres.
CAR_HALF = (1.1 + 0.45, 2.8 + 0.7)
LANE_SEP = 3.0
LANE_STEP = 2.0
TAPER = 25.0  # metres over which a lane bends out round a bay and back


def stop_bays(stops):
    """Each stop's bay as a box seen from above: (centre, axis x, axis z, half x, half z): the parking
    box the stop gets (STOP_BOX), and never less than BAY_SIZE about the stop."""
    bays = []
    for s in stops:
        sp = flat(s["position"])
        yaw = float(s.get("rotation", [0, 0, 0])[1])
        fz = forward_of(yaw)
        fx = right_of(fz)
        cx, _, cz = STOP_BOX["center"]
        sx, _, sz = STOP_BOX["size"]
        centre = add(add(sp, fx, cx), fz, cz)
        half = (max(BAY_SIZE[0], abs(sx)) / 2, max(BAY_SIZE[1], abs(sz)) / 2)
        bays.append((centre, fx, fz, half[0], half[1]))
    return bays


def boxes_overlap(a, b):
    """Separating axes for two boxes seen from above, each (centre, axis x, axis z, half x, half z)."""
    d = sub(b[0], a[0])
    for n in (a[1], a[2], b[1], b[2]):
        ra = a[3] * abs(a[1][0] * n[0] + a[1][1] * n[1]) + a[4] * abs(a[2][0] * n[0] + a[2][1] * n[1])
        rb = b[3] * abs(b[1][0] * n[0] + b[1][1] * n[1]) + b[4] * abs(b[2][0] * n[0] + b[2][1] * n[1])
        if abs(d[0] * n[0] + d[1] * n[1]) > ra + rb:
            return False
    return True


def car_box(p, t, off):
    return (add(p, right_of(t), off), right_of(t), t, CAR_HALF[0], CAR_HALF[1])


def lane_bend(p, t, bays, offset, grid):
    """How far the two lanes (left, right) must bend from -offset and +offset at this station to keep
    clear of the bays, the least bend that does; None when no two lanes fit beside them."""
    near = [b for b in bays if length(sub(b[0], p)) < 30]
    clear = [not any(boxes_overlap(car_box(p, t, o), b) for b in near) for o in grid]
    if not near or all(clear[grid.index(o)] for o in (-offset, offset)):
        return (0.0, 0.0)
    free = [o for o, c in zip(grid, clear) if c]
    best = None
    for left in sorted(free, key=lambda o: abs(o + offset)):
        if best and abs(left + offset) >= best[0]:
            break
        rights = [o for o in free if o >= left + LANE_SEP]
        if rights:
            right = min(rights, key=lambda o: abs(o - offset))
            cost = abs(left + offset) + abs(right - offset)
            if best is None or cost < best[0]:
                best = (cost, left, right)
    return None if best is None else (best[1] + offset, best[2] - offset)


def ease(bends, offset):
    """Each bend eased in and out: a station takes the biggest bend nearby, faded by its distance."""
    span = int(TAPER / LANE_STEP)
    eased = []
    for i in range(len(bends)):
        shifts = []
        for side in (0, 1):
            pick = 0.0
            for j in range(max(0, i - span), min(len(bends), i + span + 1)):
                x = abs(i - j) * LANE_STEP / TAPER
                w = 1 - (3 * x * x - 2 * x * x * x)
                if abs(bends[j][side] * w) > abs(pick):
                    pick = bends[j][side] * w
            shifts.append(pick)
        eased.append((-offset + shifts[0], offset + shifts[1]))
    return eased


def clear_of(bays, p, t, o):
    return not any(boxes_overlap(car_box(p, t, o), b) for b in bays if length(sub(b[0], p)) < 30)


def turn(centre, start, radius, towards):
    """A half circle from `start` round to the other side of `centre`, passing `towards`."""
    pts = []
    a0 = math.atan2(start[0] - centre[0], start[1] - centre[1])
    ahead = math.atan2(towards[0], towards[1])
    da = (ahead - a0 + math.pi) % (2 * math.pi) - math.pi
    sweep = math.pi if da > 0 else -math.pi
    for k in range(1, 12):
        a = a0 + sweep * k / 12
        pts.append((centre[0] + radius * math.sin(a), centre[1] + radius * math.cos(a)))
    return pts


def simplify(pts):
    """Drops points on a straight run between their neighbours."""
    out = [pts[0]]
    for i in range(1, len(pts) - 1):
        a, b, c = out[-1], pts[i], pts[i + 1]
        ac = sub(c, a)
        L = length(ac)
        if L > 1e-6 and L < 40 and abs((b[0] - a[0]) * ac[1] - (b[1] - a[1]) * ac[0]) / L < 0.02:
            continue
        out.append(b)
    out.append(pts[-1])
    return out


# Spare traffic for busier runs than the game's (the benchmarks' `traffic N`): a ring road round the
# whole city, past every building, tree and street the level has, with a lane each way. The group is
# switched off as shipped, so the game never sees it; it comes on when a traffic cap needs more lane
# than the route's. The ribbon has no collider: traffic cars are moved along their lanes, never on
# the ground.
RING_MARGIN = 30.0    # metres past the farthest generated object
RING_RADIUS = 25.0    # the ring's rounded corners
RING_WIDTH = 8.0      # the ribbon, two lanes and a margin
RING_OFFSET = 1.75    # each lane from the ring's centre line


def extent(objs, at=(0.0, 0.0)):
    """The (x, z) box round every generated object's position and every road point, placed by its
    parents' positions (rotations ignored: the margin covers a building's own size)."""
    box = [math.inf, math.inf, -math.inf, -math.inf]

    def grow(p):
        box[0], box[1] = min(box[0], p[0]), min(box[1], p[1])
        box[2], box[3] = max(box[2], p[0]), max(box[3], p[1])

    def walk(o, base):
        pos = o.get("position")
        here = (base[0] + pos[0], base[1] + pos[2]) if pos else base
        grow(here)
        for c in o.get("components", []):
            for q in c.get("points", []) if c["type"] in ("RoadRenderer", "TrafficLane") else []:
                grow((here[0] + q[0], here[1] + q[2]))
        for ch in o.get("children", []):
            walk(ch, here)

    for o in objs:
        walk(o, at)
    return box


def ring_lanes(out, speed):
    x0, z0, x1, z1 = extent(out)
    x0, z0, x1, z1 = x0 - RING_MARGIN, z0 - RING_MARGIN, x1 + RING_MARGIN, z1 + RING_MARGIN
    corners = [(x0, z0), (x0, z1), (x1, z1), (x1, z0)]  # clockwise seen from above: +x right, +z ahead
    start = ((x0 + x1) / 2, z0)
    centre = densify(fillet([start] + corners + [start], RING_RADIUS), 15)[:-1]
    n = len(centre)

    def beside(d):
        pts = []
        for i, p in enumerate(centre):
            t = norm(sub(centre[(i + 1) % n], centre[i - 1]))
            pts.append(add(p, right_of(t), d))
        return pts

    def lane(name, pts):
        return {"name": name, "components": [{"type": "TrafficLane", "loop": True, "speed": speed,
                                              "points": [[R(p[0], 2), 0, R(p[1], 2)] for p in pts]}]}

    ribbon = road("RingRoad", centre + [centre[0], centre[1]], RING_WIDTH, MODES["city"]["road"], Y_ROAD)
    # Keeps right: one lane along the ring's right, the other back along its left.
    g = group("SpareLanes", [ribbon, lane("RingLane_1", beside(RING_OFFSET)), lane("RingLane_2", beside(-RING_OFFSET)[::-1])])
    g["active"] = False
    return g


def lanes(line, stops, mode):
    """The level's traffic lane: one closed lane, right-hand traffic (out along the right of the route,
    back along its left)."""
    tc = TRAFFIC[mode]
    offset = tc["offset"]
    bays = stop_bays(stops)
    grid = [R(k * 0.05 - tc["reach"], 2) for k in range(int(round(2 * tc["reach"] / 0.05)) + 1)]
    stations = samples(line, LANE_STEP, 4.0)
    stations = stations[:int((total_length(line) - 8) / LANE_STEP)]
    bends = [lane_bend(p, t, bays, offset, grid) for p, t in stations]
    # A bay with no room beside it near an end of the road: the lanes turn round short of it.
    ends = int(60 / LANE_STEP)
    first, last = 0, len(stations) - 1
    for i, b in enumerate(bends):
        if b is not None:
            continue
        if i < ends:
            first = max(first, i + 1)
        elif i >= len(stations) - ends:
            last = min(last, i - 1)
        else:
            raise SystemExit("traffic: no room for two lanes beside the bay near %s" % (stations[i][0],))
    while True:
        run, offs = stations[first:last + 1], ease(bends[first:last + 1], offset)
        (p0, t0), (l0, r0) = run[0], offs[0]
        (p1, t1), (l1, r1) = run[-1], offs[-1]
        out_leg = [add(p, right_of(t), r) for (p, t), (_, r) in zip(run, offs)]
        back_leg = [add(p, right_of(t), l) for (p, t), (l, _) in zip(run, offs)][::-1]
        far = turn(add(p1, right_of(t1), (l1 + r1) / 2), out_leg[-1], (r1 - l1) / 2, t1)
        near = turn(add(p0, right_of(t0), (l0 + r0) / 2), back_leg[-1], (r0 - l0) / 2, (-t0[0], -t0[1]))
        far_ok = all(clear_of(bays, q, norm(sub(q, r)), 0) for q, r in zip(far[1:], far))
        near_ok = all(clear_of(bays, q, norm(sub(q, r)), 0) for q, r in zip(near[1:], near))
        if far_ok and near_ok:
            break
        last -= 0 if far_ok else 1
        first += 0 if near_ok else 1
        if last - first < 20:
            raise SystemExit("traffic: no room to turn round clear of the bays")
    for (p, t), (l, r) in zip(run, offs):
        if not (clear_of(bays, p, t, l) and clear_of(bays, p, t, r)):
            raise SystemExit("traffic: a lane still meets a bay near %s" % (p,))
        if r - l < LANE_SEP - 0.05:
            raise SystemExit("traffic: the lanes come too close near %s" % (p,))
    pts = simplify(out_leg + far + back_leg + near)
    lane = {"type": "TrafficLane", "loop": True, "speed": tc["speed"],
            "points": [[R(p[0], 2), 0, R(p[1], 2)] for p in pts]}
    return {"name": "Lanes", "children": [{"name": "Lane", "components": [lane]}]}

# Highway traffic: out along the overtaking lane (2.35 m right of the centre), so it passes the bus in
# the slow lane, and back along the far oncoming lane (6.45 m left): a lane pair about a line 2.05 m
# left of the centre.
HIGHWAY_LANE_SHIFT = -2.05


def highway_lanes(line, stops):
    return lanes(offset_line(line, HIGHWAY_LANE_SHIFT), stops, "highway")


def prop_look(prop):
    """A look for the level's movable items, in their own (scaled) frame."""
    name = prop["name"]
    if name.startswith("Cone"):
        return [prim("Cone", (0, 0.5, 0), (1, 0.5, 1), [0.95, 0.45, 0.1, 1], "Cylinder"),
                prim("Band", (0, 0.6, 0), (1.04, 0.1, 1.04), [0.95, 0.95, 0.95, 1], "Cylinder")]
    if name.startswith("RoadWorks"):
        return [prim("Barrier", (0, 0.6, 0), (1, 0.35, 0.3), [0.9, 0.15, 0.1, 1]),
                prim("Stripe", (0, 0.6, 0), (0.5, 0.36, 0.32), [0.95, 0.95, 0.95, 1]),
                prim("Leg_L", (-0.4, 0.2, 0), (0.04, 0.4, 0.6), [0.3, 0.3, 0.3, 1]),
                prim("Leg_R", (0.4, 0.2, 0), (0.04, 0.4, 0.6), [0.3, 0.3, 0.3, 1])]
    return []


def ramp(s, a, b, c, d):
    """0 before a, rising to 1 at b, 1 until c, falling to 0 at d."""
    if s <= a or s >= d:
        return 0.0
    if s < b:
        return (s - a) / (b - a)
    if s <= c:
        return 1.0
    return (d - s) / (d - c)


def driving_line(centre, stops, items, mode, cfg):
    """The autopilot's waypoints along the centre line: in the lane, clear of the items, and into
    each stop's box along its heading."""
    half = cfg["width"] / 2
    lane = LANE[mode]
    bus_half, clearance = 1.25, 1.0
    keep_in = max(half - bus_half - 0.3, 0.0)
    total = total_length(centre)
    marks = []
    for st in stops:
        sp = flat(st["position"])
        _, _, off, along = nearest(centre, sp)
        marks.append((along, off, sp, forward_of(float(st.get("rotation", [0, 0, 0])[1]))))
    dodge = []
    for it in items:
        _, _, off, along = nearest(centre, it)
        dodge.append((along, off))

    def free_offset(s, want):
        near = [o for a, o in dodge if abs(a - s) < 12]
        ok = [k * 0.25 - keep_in for k in range(int(keep_in * 8) + 1)]
        ok = [o for o in ok if all(abs(o - n) >= bus_half + clearance for n in near)] or [want]
        return min(ok, key=lambda o: abs(o - want))

    def offset_at(s):
        o = lane  # the spawn point stands in the lane
        for a, off, _, _ in marks:
            o += (off - o) * ramp(s, a - 60, a - 25, a + 10, a + 40)
        for a, _ in dodge:
            o += (free_offset(a, o) - o) * ramp(s, a - 35, a - 12, a + 12, a + 30)
        return o

    out = []
    s = 0.0
    while s <= total:
        near = next(((a, sp, f) for a, _, sp, f in marks if a - 20 <= s < a + 8), None)
        if near:
            # Straight along the stop's heading through its centre, which is a waypoint itself.
            a, sp, f = near
            if not any(abs(a - q) < 1e-6 for q, _ in out):
                for d in (-20, -15, -10, -5, 0, 5):
                    out.append((a + d, add(sp, f, d)))
            s = a + 8 + WAYPOINT_SPACING / 2
            continue
        p, t = point_at(centre, s)
        out.append((s, add(p, right_of(t), offset_at(s))))
        s += WAYPOINT_SPACING
    out.sort(key=lambda e: e[0])
    kept = []
    for e in out:  # a regular point that crowds a stop's approach adds nothing
        if kept and length(sub(e[1], kept[-1][1])) < 2.0:
            if any(abs(e[0] - a) < 1e-6 for a, _, _, _ in marks):
                kept[-1] = e  # the stop's own centre stays
            continue
        kept.append(e)
    out = kept
    return [{"name": "W_%03d" % (i + 1), "position": [R(p[0], 2), 0, R(p[1], 2)]} for i, (_, p) in enumerate(out)]


def kerbs(line, stops, cfg):
    """Low kerbs along both edges of each straight stretch, with a gap where a bay leaves the road."""
    half = cfg["width"] / 2
    gaps = []
    for st in stops:
        sp = flat(st["position"])
        _, _, off, along = nearest(line, sp)
        if abs(off) > half - 1.5:
            gaps.append((along - 14, along + 10, 1 if off > 0 else -1))
    runs = straight_spans(line)
    out, along = [], [0.0]
    for i in range(1, len(line)):
        along.append(along[-1] + length(sub(line[i], line[i - 1])))
    for i, j in runs:
        s0, s1 = along[i], along[j]
        if s1 - s0 < 8:
            continue
        t = norm(sub(line[j], line[i]))
        for side in (1, -1):
            pieces = [(s0, s1)]
            for g0, g1, gs in gaps:
                if gs != side:
                    continue
                pieces = [q for a, b in pieces for q in ((a, min(b, g0)), (max(a, g1), b)) if q[1] - q[0] > 2]
            for a, b in pieces:
                mid = add(line[i], t, (a + b) / 2 - s0)
                c = add(mid, right_of(t), side * (half + 0.15))
                out.append(prim("Kerb_%d" % (len(out) + 1), (c[0], 0.075, c[1]), (0.3, 0.15, b - a), KERB,
                                yaw=yaw_of(t)))
    return out


# ---------------------------------------------------------------------------------------------
# The level's edge: a solid barrier along both sides of the road and across both ends, so the bus
# cannot leave the drivable area (a low wall in the city, a guard rail on the highway, a fence
# off-road). It runs behind every stop's shelter and stands back from the road where another stretch
# of it comes close (a hairpin), so it never crosses a road.

EDGE = {
    # offset: from the centre line (m); behind: room kept behind a shelter's platform; height, thickness.
    "city": {"name": "Wall", "offset": 11.0, "height": 1.1, "thick": 0.5, "color": [0.62, 0.6, 0.56, 1]},
    "highway": {"name": "Rail", "offset": 10.2, "height": 1.0, "thick": 0.35, "color": [0.78, 0.8, 0.82, 1]},
    "offroad": {"name": "Fence", "offset": 10.0, "height": 1.2, "thick": 0.3, "color": [0.45, 0.32, 0.2, 1]},
}
EDGE_STEP = 4.0
SHELTER_REACH = 4.4  # from the kerb to the back of a stop's platform (stop_model)


def edge_offsets(line, stops, cfg, ec):
    """The barrier's distance from the centre line at each point of `line`, for (right, left): pushed
    back behind the stops' shelters and eased in and out over 20 m."""
    half = cfg["width"] / 2
    along = [0.0]
    for a, b in zip(line, line[1:]):
        along.append(along[-1] + length(sub(b, a)))
    need = []
    for st in stops:
        _, _, off, at = nearest(line, flat(st["position"]))
        side = 1 if off >= -0.5 else -1
        kerb = abs(off) + 2.0 if abs(off) > half - 1.5 else half  # as stop_model lays its bay
        need.append((at, side, kerb + SHELTER_REACH + 1.0))
    out = []
    for s in along:
        d = {1: ec["offset"], -1: ec["offset"]}
        for at, side, want in need:
            w = ramp(s, at - 30, at - 12, at + 12, at + 30)
            d[side] = max(d[side], ec["offset"] + (want - ec["offset"]) * w)
        out.append((d[1], d[-1]))
    return out


def edge_barrier(line, stops, cfg, mode, ground=None):
    """Boxes along both sides and across both ends of the road; `ground(p)` lifts them onto the
    terrain where there is one."""
    ec = EDGE[mode]
    line = densify(line, EDGE_STEP)
    offs = edge_offsets(line, stops, cfg, ec)
    pieces = []

    def piece(a, b, clear):
        # A box from a to b, dropped where it would stand on (another stretch of) the road.
        mid = add(a, sub(b, a), 0.5)
        if any(distance_to([line], q) < clear - 1.0 for q in (a, mid, b)):
            return
        L = length(sub(b, a))
        if L < 0.2:
            return
        ys = [ground(q) for q in (a, mid, b)] if ground else [0.0]
        lo, hi = min(ys), max(ys)
        h = ec["height"] + (hi - lo)
        pieces.append(prim("%s_%d" % (ec["name"], len(pieces) + 1), (mid[0], lo + h / 2 - 0.15, mid[1]),
                           (ec["thick"], h + 0.3, L + 0.3), ec["color"], yaw=yaw_of(sub(b, a))))

    for side in (1, -1):
        pts = []
        for i, p in enumerate(line):
            tin = norm(sub(p, line[i - 1])) if i > 0 else norm(sub(line[1], p))
            tout = norm(sub(line[i + 1], p)) if i + 1 < len(line) else tin
            n = right_of(norm(add(tin, tout)))
            d = offs[i][0 if side > 0 else 1]
            pts.append((add(p, n, side * d), d))
        for (a, da), (b, db) in zip(pts, pts[1:]):
            piece(a, b, min(da, db))
    for i, j in ((0, 1), (-1, -2)):
        p, t = line[i], norm(sub(line[i], line[j]))
        n = right_of(t)
        dr, dl = offs[i]
        a, b = add(p, n, dr), add(p, n, -dl)
        steps = max(1, int(math.ceil(length(sub(b, a)) / EDGE_STEP)))
        for k in range(steps):
            q0, q1 = add(a, sub(b, a), k / steps), add(a, sub(b, a), (k + 1) / steps)
            pieces.append(prim("%s_%d" % (ec["name"], len(pieces) + 1),
                               (add(q0, sub(q1, q0), 0.5)[0], ec["height"] / 2 + (ground(p) if ground else 0),
                                add(q0, sub(q1, q0), 0.5)[1]),
                               (ec["thick"], ec["height"] + (2.0 if ground else 0), length(sub(q1, q0)) + 0.3),
                               ec["color"], yaw=yaw_of(sub(q1, q0))))
    return group("Edge", pieces)


def add_colliders(obj):
    """Colliders for the generated parts that have bodies, by their names."""
    kind = obj["name"].split("_")[0]
    comps = obj.get("components", [])
    if comps and not any(c["type"].endswith("Collider") for c in comps):
        if kind in BOX_PARTS:
            comps.append({"type": "BoxCollider"})
        elif kind in SPHERE_PARTS:
            comps.append({"type": "SphereCollider"})
        elif kind == "Trunk":
            comps.append({"type": "CapsuleCollider"})
        elif kind in ("Road", "Bay"):
            comps.append({"type": "MeshCollider", "source": "Road"})
    for c in obj.get("children", []):
        add_colliders(c)


PROP_BODIES = {
    "Cone": ({"type": "Rigidbody", "mass": 6}, {"type": "BoxCollider", "center": [0, 0.5, 0], "size": [1, 1, 1]}),
    "RoadWorks": ({"type": "Rigidbody", "mass": 40},
                  {"type": "BoxCollider", "center": [0, 0.45, 0], "size": [1, 0.9, 0.6]}),
}


def place_spawn(prefab, pts, mode):
    """The bus starts in its lane at the route's first point, facing along the route."""
    spawn = child(prefab, "SpawnPoint")
    t = norm(sub(pts[1], pts[0]))
    p = add(pts[0], right_of(t), LANE[mode])
    spawn["position"] = [R(p[0], 2), spawn["position"][1], R(p[1], 2)]
    spawn["rotation"] = [0, R(yaw_of(t) % 360, 1), 0]


def build(prefab, filename):
    mode = level_mode(filename)
    cfg = MODES[mode]
    rng = random.Random(prefab["name"])
    pts, stops = route_of(prefab)
    place_spawn(prefab, pts, mode)
    line = fillet(pts, 16 if mode != "highway" else 40)
    # Past both ends a little: the chase camera sits behind the spawn point.
    line = [add(line[0], norm(sub(line[0], line[1])), 45)] + line + [add(line[-1], norm(sub(line[-1], line[-2])), 45)]
    line = densify(line, 15)

    half = cfg["width"] / 2
    out = []
    xs = [p[0] for p in line]
    zs = [p[1] for p in line]
    cx, cz = (min(xs) + max(xs)) / 2, (min(zs) + max(zs)) / 2
    size = max(max(xs) - min(xs), max(zs) - min(zs)) + 1000  # past the fog on every side
    ground = prim("Ground", (cx, 0, cz), (size / 10, 1, size / 10), cfg["ground"], "Plane", castShadows=False)
    ground["components"].append(PLANE_COLLIDER)
    out.append(ground)

    roads = [road("Verge", line, cfg["width"] + cfg["verge_width"], cfg["verge"], Y_VERGE),
             road("Road", line, cfg["width"], cfg["road"], Y_ROAD)]
    for k, (off, w, colour) in enumerate(cfg["marks"]):
        roads.append(road("Marking_%d" % (k + 1), offset_line(line, off) if off else line, w, colour, Y_MARK))
    if mode != "offroad":
        roads.extend(kerbs(line, stops, cfg))
    out.append(group("Roads", roads))

    stop_points = [flat(s["position"]) for s in stops]
    placer = Placer([line], stop_points, half + cfg["verge_width"] / 2)
    # New kinds of prop draw from their own stream, so adding one leaves the rest of the layout be.
    prng = random.Random(prefab["name"] + ":props")
    if mode == "city":
        city_scenery(line, placer, rng, cfg, out, prng, prefab["name"])
    else:
        {"highway": highway_scenery, "offroad": offroad_scenery}[mode](line, placer, rng, cfg, out, prng)
    out.append(highway_lanes(line, stops) if mode == "highway" else lanes(line, stops, mode))
    out.append(edge_barrier(line, stops, cfg, mode))

    if mode == "city":
        out.append(walkways(line, stops, cfg, out))
        out.append(ring_lanes(out, TRAFFIC[mode]["speed"]))
    for g in out:
        add_colliders(g)
    scenery = child(prefab, "Scenery")
    kept = [c for c in scenery.get("children", []) if c["name"] not in GENERATED]
    scenery["children"] = kept + out
    prefab["children"] = [c for c in prefab["children"] if c["name"] != "Pedestrians"]
    if mode == "city":
        walks = next(g for g in out if g["name"] == "Walkways")
        prefab["children"].append(group("Pedestrians", pedestrians(walks, random.Random(prefab["name"] + ":people"))))
    for s in stops:
        model = stop_model(s, line, cfg, rng)
        add_colliders(model)
        s["children"] = [c for c in s.get("children", []) if c["name"] != "StopModel"] + [model]
        s["components"] = [c for c in s.get("components", []) if c["type"] != "BoxCollider"] + [dict(STOP_BOX)]
    props = child(prefab, "Props")
    for p in (props or {}).get("children", []):
        look = prop_look(p)
        if look:
            p["children"] = [c for c in p.get("children", []) if c["name"] != "Look"] + [group("Look", look)]
        body = next((v for k, v in PROP_BODIES.items() if p["name"].startswith(k)), None)
        if body:
            p["components"] = [c for c in p.get("components", []) if c["type"] not in ("Rigidbody", "BoxCollider")] + [
                dict(body[0]), dict(body[1])]

    # The autopilot's way: the centre line from the spawn point, no run-out past the ends.
    centre = densify(fillet(pts, 16 if mode != "highway" else 40), 5)
    items = [flat(c["position"]) for c in (child(prefab, "ItemPoints") or {}).get("children", [])]
    route = child(prefab, "Route")
    route["children"] = [c for c in route["children"] if c["name"] != "Waypoints"] + [
        {"name": "Waypoints", "children": driving_line(centre, stops, items, mode, cfg)}]
    if mode == "offroad" and filename in OFFROAD_RELIEF:
        offroad_relief(prefab, filename, line, stops)


# ---------------------------------------------------------------------------------------------
# Off-road relief: the track rises and falls through the heights of its route points (a monotone
# cubic between them, so a level stretch stays level and nothing overshoots), its surface carries
# bumps the suspension feels (none round the stops and the spawn), and the ground is a grid of
# heights that follows the track, sinks a little under it and rises into rough hillsides away from
# it. Everything else generated (scenery, lane, waypoints) is lifted onto it. Levels without an
# entry here stay flat.

# Per level: the bumps' amplitude in metres.
OFFROAD_RELIEF = {"offroad_02.json": 0.025, "offroad_03.json": 0.035, "offroad_04.json": 0.045,
                  "offroad_05.json": 0.055, "offroad_06.json": 0.065}
RIBBON_STEP = 1.5  # metres between the road ribbons' points, fine enough for the bumps
RIBBON_APART = {"Verge": -0.05, "Marking": 0.03}
LANE_LIFT_STEP = 4.0
TERRAIN_CELL, TERRAIN_MARGIN, TERRAIN_TILE = 10.0, 260.0, 20  # metres, metres, cells a tile
UNDER_ROAD = -0.3  # the ground under the road and verge, below the bumps' troughs and the grid's error
FLAT_HALF, WALL_FROM = 7.0, 11.0  # across the track: sunk out to here, back at the track's height by here


def pchip(xs, ys):
    """Monotone cubic through the knots (Fritsch and Carlson), held flat past both ends."""
    n = len(xs)
    if n == 1:
        return lambda x: ys[0]
    d = [(ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]) for i in range(n - 1)]
    m = [d[0]] + [0.0 if d[i - 1] * d[i] <= 0 else
                  3 * (xs[i + 1] - xs[i - 1]) / ((2 * xs[i + 1] - xs[i] - xs[i - 1]) / d[i - 1] +
                                                 (xs[i + 1] + xs[i] - 2 * xs[i - 1]) / d[i]) for i in range(1, n - 1)] + [d[-1]]
    m[0] = m[-1] = 0.0

    def f(x):
        if x <= xs[0]:
            return ys[0]
        if x >= xs[-1]:
            return ys[-1]
        lo, hi = 0, n - 1
        while hi - lo > 1:
            mid = (lo + hi) // 2
            lo, hi = (mid, hi) if xs[mid] <= x else (lo, mid)
        h = xs[hi] - xs[lo]
        t = (x - xs[lo]) / h
        return ((2 * t ** 3 - 3 * t ** 2 + 1) * ys[lo] + (t ** 3 - 2 * t ** 2 + t) * h * m[lo] +
                (-2 * t ** 3 + 3 * t ** 2) * ys[hi] + (t ** 3 - t ** 2) * h * m[hi])
    return f


class Relief:
    def __init__(self, prefab, filename, line, stops):
        self.line = line
        self.along = [0.0]
        for a, b in zip(line, line[1:]):
            self.along.append(self.along[-1] + length(sub(b, a)))
        route = child(prefab, "Route")
        spawn = child(prefab, "SpawnPoint")
        knots = [(nearest(line, flat(spawn["position"]))[3], float(spawn["position"][1]))]
        for c in route["children"]:
            if c["name"][0] == "P" and c["name"][1:].isdigit():
                knots.append((nearest(line, flat(c["position"]))[3], float(c["position"][1])))
        knots.sort()
        xs, ys = [], []
        for x, y in knots:
            if xs and x - xs[-1] < 0.5:
                continue
            xs.append(x)
            ys.append(y)
        self.profile = pchip(xs, ys)
        self.quiet = [nearest(line, flat(s["position"]))[3] for s in stops] + [xs[0]]
        rng = random.Random(prefab["name"] + ":relief")
        self.amp = OFFROAD_RELIEF[filename]
        self.waves = [(rng.uniform(6, 9), rng.uniform(0, 6.3)), (rng.uniform(4.5, 5.5), rng.uniform(0, 6.3)),
                      (rng.uniform(70, 110), rng.uniform(0, 6.3))]
        self.hills = [(rng.uniform(30, 45), rng.uniform(45, 60), rng.uniform(0, 6.3), rng.uniform(0, 6.3)),
                      (rng.uniform(18, 26), rng.uniform(0, 6.3)), (rng.uniform(9, 13), rng.uniform(0, 6.3))]
        # The track's samples every 2 m, bucketed for the ground's nearest-point queries.
        self.samples = samples(line, 2.0)
        self.buckets = {}
        for k, (p, _) in enumerate(self.samples):
            self.buckets.setdefault((int(p[0] // 40), int(p[1] // 40)), []).append(k)
        self.coarse = [(p, self.profile(k * 2.0)) for k, (p, _) in enumerate(self.samples) if k % 10 == 0]

    def bump(self, s):
        quiet = min(abs(s - q) for q in self.quiet)
        env = max(0.0, min(1.0, (quiet - 22) / 15))
        (l1, p1), (l2, p2), (l3, p3) = self.waves
        patch = 0.35 + 0.65 * (0.5 + 0.5 * math.sin(2 * math.pi * s / l3 + p3))
        return self.amp * env * patch * (0.6 * math.sin(2 * math.pi * s / l1 + p1) +
                                         0.4 * math.sin(2 * math.pi * s / l2 + p2))

    def surface(self, s):
        return self.profile(s) + self.bump(s)

    def track_at(self, p):
        """(distance along the track, distance from it) of the nearest track point, or None beyond 40 m."""
        bx, bz = int(p[0] // 40), int(p[1] // 40)
        best = None
        for dx in (-1, 0, 1):
            for dz in (-1, 0, 1):
                for k in self.buckets.get((bx + dx, bz + dz), ()):
                    q = self.samples[k][0]
                    d = (q[0] - p[0]) ** 2 + (q[1] - p[1]) ** 2
                    if best is None or d < best[0]:
                        best = (d, k)
        if best is None or best[0] > 40 * 40:
            return None
        k = best[1]
        # Onto the samples' segments either side for the exact distance along.
        out = None
        for a in (k - 1, k):
            if a < 0 or a + 1 >= len(self.samples):
                continue
            pa, pb = self.samples[a][0], self.samples[a + 1][0]
            seg = sub(pb, pa)
            L2 = seg[0] * seg[0] + seg[1] * seg[1]
            if L2 < 1e-9:
                continue
            t = max(0.0, min(1.0, ((p[0] - pa[0]) * seg[0] + (p[1] - pa[1]) * seg[1]) / L2))
            c = add(pa, seg, t)
            d = length(sub(p, c))
            if out is None or d < out[1]:
                out = ((a + t) * 2.0, d)
        return out or (k * 2.0, math.sqrt(best[0]))

    def ground(self, p):
        at = self.track_at(p)
        wsum = hsum = 0.0
        for q, h in self.coarse:
            w = 1.0 / (((q[0] - p[0]) ** 2 + (q[1] - p[1]) ** 2) / 400.0 + 1.0) ** 2
            wsum += w
            hsum += w * h
        far = hsum / wsum
        if at is None:
            d, base = 60.0, far
        else:
            s, d = at
            k = max(0.0, min(1.0, (d - WALL_FROM) / 50.0))
            base = self.profile(s) * (1 - k * k * (3 - 2 * k)) + far * (k * k * (3 - 2 * k))
        if d < FLAT_HALF:
            return base + UNDER_ROAD
        if d < WALL_FROM:
            return base + UNDER_ROAD * (WALL_FROM - d) / (WALL_FROM - FLAT_HALF)
        x = d - WALL_FROM
        (ax, az, p1, p2), (l2, p3), (l3, p4) = self.hills
        rough = (1.6 * math.sin(p[0] / ax + p1) * math.sin(p[1] / az + p2) +
                 0.8 * math.sin((p[0] + p[1]) / l2 + p3) + 0.35 * math.sin((p[0] - p[1]) / l3 + p4))
        return base + 0.09 * x * max(0.3, 1 - x / 300) + rough * min(1.0, x / 30)

    def lift_ribbon(self, r, base_y):
        pts = densify([(q[0], q[2]) for q in r["points"]], RIBBON_STEP)
        out = []
        for q in pts:
            s = nearest(self.line, q)[3]
            out.append([R(q[0], 2), R(base_y + self.surface(s), 3), R(q[1], 2)])
        r["points"] = out


def offroad_relief(prefab, filename, line, stops):
    relief = Relief(prefab, filename, line, stops)
    scenery = child(prefab, "Scenery")
    roads = child(scenery, "Roads")
    for r in roads["children"]:
        rr = next((c for c in r.get("components", []) if c["type"] == "RoadRenderer"), None)
        if rr:
            # A ribbon climbing through a bend is a little twisted, the wider the more: the layers
            # stand further apart than on the flat so none shows through the one above.
            apart = RIBBON_APART.get(r["name"].split("_")[0], 0.0)
            relief.lift_ribbon(rr, float(rr["points"][0][1]) + apart)
    # The ground: a grid of heights over the track and far past it; a plane far below it fills the
    # horizon beyond the grid's edge.
    xs = [p[0] for p in line]
    zs = [p[1] for p in line]
    x0, z0 = min(xs) - TERRAIN_MARGIN, min(zs) - TERRAIN_MARGIN
    cols = int(math.ceil((max(xs) - min(xs) + 2 * TERRAIN_MARGIN) / TERRAIN_CELL)) + 1
    rows = int(math.ceil((max(zs) - min(zs) + 2 * TERRAIN_MARGIN) / TERRAIN_CELL)) + 1
    heights = [R(relief.ground((x0 + i * TERRAIN_CELL, z0 + j * TERRAIN_CELL)), 2)
               for j in range(rows) for i in range(cols)]
    old = child(scenery, "Ground")
    colour = next(c for c in old["components"] if c["type"] == "MeshRenderer")["color"]
    far = prim("FarPlane", (cols * TERRAIN_CELL / 2, min(heights) - 3, rows * TERRAIN_CELL / 2),
               (cols * TERRAIN_CELL / 10 + 100, 1, rows * TERRAIN_CELL / 10 + 100), colour, "Plane", castShadows=False)
    # In tiles that share their edge points, so the renderer leaves out those behind the camera.
    tiles = []
    for tj in range(0, rows - 1, TERRAIN_TILE):
        for ti in range(0, cols - 1, TERRAIN_TILE):
            tc, tr = min(TERRAIN_TILE, cols - 1 - ti) + 1, min(TERRAIN_TILE, rows - 1 - tj) + 1
            tiles.append({"name": "Tile_%d_%d" % (ti // TERRAIN_TILE + 1, tj // TERRAIN_TILE + 1),
                          "position": R([ti * TERRAIN_CELL, 0, tj * TERRAIN_CELL], 2),
                          "components": [{"type": "TerrainRenderer", "columns": tc, "rows": tr,
                                          "cellSize": TERRAIN_CELL, "color": colour,
                                          "heights": [heights[(tj + j) * cols + ti + i]
                                                      for j in range(tr) for i in range(tc)]},
                                         {"type": "MeshCollider", "source": "Terrain"}]})
    ground = {"name": "Ground", "position": R([x0, 0, z0], 2), "children": tiles + [far]}
    scenery["children"] = [ground if c is old else c for c in scenery["children"]]
    # The level's edge follows the ground it stands on.
    scenery["children"] = [edge_barrier(line, stops, MODES["offroad"], "offroad", relief.ground) if c["name"] == "Edge"
                           else c for c in scenery["children"]]
    for c in scenery["children"]:
        if c["name"] == "Edge":
            add_colliders(c)
    # Scenery stands on the ground where it is.
    for name in ("Hills", "Trees", "Roadside", "Rotators"):
        for o in (child(scenery, name) or {"children": []})["children"]:
            p = o["position"]
            o["position"] = R([p[0], p[1] + relief.ground((p[0], p[2])), p[2]], 2)
    # The traffic's lane and the autopilot's waypoints follow the track's height.
    for lane in child(child(scenery, "Lanes"), "Lane")["components"]:
        pts = [(q[0], q[2]) for q in lane["points"]]
        dense = []
        for a, b in zip(pts, pts[1:] + pts[:1]):
            n = max(1, int(math.ceil(length(sub(b, a)) / LANE_LIFT_STEP)))
            dense.extend(add(a, sub(b, a), k / n) for k in range(n))
        lane["points"] = [[R(q[0], 2), R(relief.profile(nearest(line, q)[3]), 2), R(q[1], 2)] for q in dense]
    for w in child(child(prefab, "Route"), "Waypoints")["children"]:
        p = w["position"]
        w["position"] = [p[0], R(relief.profile(nearest(line, (p[0], p[2]))[3]), 2), p[2]]
    grades = [abs(relief.profile(s + 5) - relief.profile(s)) / 5 for s in range(0, int(relief.along[-1]) - 5, 5)]
    print("%s: the track climbs %.0f m in all, %.0f m at the top, %.1f%% at the steepest" % (
        filename, sum(max(0.0, relief.profile(s + 5) - relief.profile(s)) for s in range(0, int(relief.along[-1]) - 5, 5)),
        max(relief.profile(s) for s in range(0, int(relief.along[-1]), 5)), 100 * max(grades)))


def count(obj, types=("MeshRenderer", "RoadRenderer")):
    n = sum(1 for c in obj.get("components", []) if c["type"] in types)
    return n + sum(count(c, types) for c in obj.get("children", []))


def main():
    names = sys.argv[1:] or sorted(f for f in os.listdir(LEVELS) if f.endswith(".json"))
    for name in names:
        path = os.path.join(LEVELS, name)
        prefab = scene_json.load(path)
        build(prefab, name)
        scene_json.save(path, prefab)
        print("wrote %s: %d renderers, %d walkable surfaces, %d pedestrians, %d rotators" % (
            os.path.normpath(path), count(prefab), count(prefab, ("NavMeshSurface",)),
            count(prefab, ("PedistrianController",)), count(prefab, ("ObjectRotator",))))


if __name__ == "__main__":
    main()
