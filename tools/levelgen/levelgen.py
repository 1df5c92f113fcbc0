#!/usr/bin/env python3
"""Builds level scenes from compact level descriptions.

Reads content/Levels/<n>.level.json and writes
  content/Scenes/<n>.scene.json            the playable scene
  content/Data/LevelData/Level<n>.json     city key, cars needed, car templates
  content/Sprites/City/Level<n>_Ground.json / _Bridge.json   the map art

Usage: levelgen.py [--content DIR] [N ...]   (no numbers: every description in Levels/)
The format is described in README.md next to this file.
"""
import json
import math
import os
import random
import sys

LANE_OFFSET = 0.6  # a lane runs this far left of its road's centre line (left-hand traffic)
ROAD_WIDTH = 2.4
LIGHT_BEFORE = 1.0  # a light stands this far before the point where its lane enters the junction
MAP_HALF = (18.0, 10.5)  # half size of the painted ground
PPU = 40
TILE = (6.0, 7.0)  # the map art is cut into tiles of this size
# Lights, junctions and lane ends must show on a 16:9 landscape screen, clear of the HUD band
# along the top (2.9 units) and of the screen edges (the camera shows 28.4 x 16 units at size 8).
PLAY_AREA = (-12.8, -7.2, 12.8, 4.9)
# On an upright screen the camera turns the map a quarter; the play area's long side and a
# margin stay on screen below the HUD, which covers this fraction of the screen's height.
UPRIGHT_REACH = PLAY_AREA[2] + 0.6
UPRIGHT_HUD_BAND = 0.11
QUEUE_ROOM = 6.0  # room for a queue of five cars between a bridge end and the next light
RAIL_BED = "#a39a8c"
RAIL_SLEEPER = "#7d6e5d"
TRAM_BED = "#c9c4b8"
TRAM_RAIL = "#80858c"
TAXIWAY = "#9ea3a8"
TAXIWAY_LINE = "#f5c542"

THEMES = {
    "green": {"ground": "#a8c98a", "pavement": "#d9d4c7",
              "roofs": ["#c96f5a", "#d9a066", "#8e9aaf", "#b8b08d", "#e0c9a6", "#7f8c8d"],
              "park": "#7fb069", "tree": "#4f8a3c"},
    "sand": {"ground": "#e3d2a8", "pavement": "#efe6d2",
             "roofs": ["#d98e5f", "#f2c57c", "#b5651d", "#e8d5b7", "#9c6644", "#c2b280"],
             "park": "#9bbf6a", "tree": "#5e8c31"},
    "grey": {"ground": "#b9bcc0", "pavement": "#dadcde",
             "roofs": ["#6c7a89", "#95a5a6", "#4b6584", "#a5b1c2", "#778ca3", "#d1d8e0"],
             "park": "#8bbf77", "tree": "#3f7d4a"},
    "snow": {"ground": "#eef3f7", "pavement": "#d7dde3",
             "roofs": ["#b33939", "#40407a", "#706fd3", "#84817a", "#cc8e35", "#227093"],
             "park": "#cfe3d4", "tree": "#2d6a4f"},
}
ASPHALT = "#4b4f56"
ASPHALT_EDGE = "#3a3d42"
MARK = "#f2f2f2"
MARK_YELLOW = "#f5c542"
WATER = "#5aa9d6"
WATER_EDGE = "#3d8cc0"


# ---- geometry -----------------------------------------------------------------------------

def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def mul(a, k):
    return (a[0] * k, a[1] * k)


def length(a):
    return math.hypot(a[0], a[1])


def norm(a):
    n = length(a)
    return (a[0] / n, a[1] / n) if n > 1e-9 else (1.0, 0.0)


def left(d):
    return (-d[1], d[0])


def seg_dist(p, a, b):
    ab = sub(b, a)
    l2 = ab[0] ** 2 + ab[1] ** 2
    t = 0 if l2 < 1e-12 else max(0.0, min(1.0, ((p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1]) / l2))
    return length(sub(p, add(a, mul(ab, t))))


def poly_dist(p, pts):
    return min(seg_dist(p, pts[i], pts[i + 1]) for i in range(len(pts) - 1))


def line_intersect(p, d, q, e):
    den = d[0] * e[1] - d[1] * e[0]
    if abs(den) < 1e-9:
        return None
    t = ((q[0] - p[0]) * e[1] - (q[1] - p[1]) * e[0]) / den
    return add(p, mul(d, t))


def offset_polyline(pts, off):
    """The polyline moved `off` to the left of its direction (mitred corners)."""
    out = []
    for i, p in enumerate(pts):
        if i == 0:
            out.append(add(p, mul(left(norm(sub(pts[1], p))), off)))
        elif i == len(pts) - 1:
            out.append(add(p, mul(left(norm(sub(p, pts[i - 1]))), off)))
        else:
            d0, d1 = norm(sub(p, pts[i - 1])), norm(sub(pts[i + 1], p))
            a = add(p, mul(left(d0), off))
            b = add(p, mul(left(d1), off))
            x = line_intersect(a, d0, b, d1)
            out.append(x if x else a)
    return out


def fillet(pts, radius):
    """Rounds every inner corner with an arc of `radius` (smaller where the legs are short)."""
    if len(pts) < 3 or radius <= 0:
        return list(pts)
    out = [pts[0]]
    for i in range(1, len(pts) - 1):
        p, a, b = pts[i], pts[i - 1], pts[i + 1]
        d0, d1 = norm(sub(p, a)), norm(sub(b, p))
        cross = d0[0] * d1[1] - d0[1] * d1[0]
        dot = max(-1.0, min(1.0, d0[0] * d1[0] + d0[1] * d1[1]))
        turn = math.acos(dot)
        if turn < 1e-3:
            out.append(p)
            continue
        r = min(radius, 0.45 * length(sub(p, a)) / math.tan(turn / 2),
                0.45 * length(sub(b, p)) / math.tan(turn / 2))
        t = r * math.tan(turn / 2)
        start = sub(p, mul(d0, t))
        side = 1 if cross > 0 else -1
        centre = add(start, mul(left(d0), r * side))
        steps = max(3, int(turn / (math.pi / 16)))
        a0 = math.atan2(start[1] - centre[1], start[0] - centre[0])
        for k in range(steps + 1):
            ang = a0 + side * turn * k / steps
            out.append((centre[0] + r * math.cos(ang), centre[1] + r * math.sin(ang)))
    out.append(pts[-1])
    return out


def resample(pts, step=0.05):
    """Dense samples (point, direction, arc length) along a polyline."""
    out = []
    s = 0.0
    for i in range(len(pts) - 1):
        a, b = pts[i], pts[i + 1]
        seg = length(sub(b, a))
        d = norm(sub(b, a))
        n = max(1, int(seg / step))
        for k in range(n):
            out.append((add(a, mul(d, seg * k / n)), d, s + seg * k / n))
        s += seg
    out.append((pts[-1], norm(sub(pts[-1], pts[-2])), s))
    return out


def at_length(samples, s):
    s = max(0.0, min(samples[-1][2], s))
    best = samples[0]
    for smp in samples:
        if smp[2] <= s:
            best = smp
        else:
            break
    return best


def rnd(v):
    return round(v, 3)


# ---- description ---------------------------------------------------------------------------

class LevelError(Exception):
    pass


def lane_points(lane, roads):
    if "points" in lane:
        pts = [tuple(p) for p in lane["points"]]
    else:
        legs = []
        for leg in lane["route"]:
            name, direction = leg[0], leg[1]
            if name not in roads:
                raise LevelError(f"lane {lane.get('name')}: unknown road {name!r}")
            rp = [tuple(p) for p in roads[name]["points"]]
            if direction in ("-", -1):
                rp = rp[::-1]
            legs.append(offset_polyline(rp, LANE_OFFSET))
        pts = list(legs[0])
        for nxt in legs[1:]:
            a0, a1 = pts[-2], pts[-1]
            b0, b1 = nxt[0], nxt[1]
            x = line_intersect(a0, norm(sub(a1, a0)), b0, norm(sub(b1, b0)))
            if x is None:
                raise LevelError(f"lane {lane.get('name')}: consecutive legs are parallel")
            # keep only the parts of the legs before / after the corner
            pts = trim_before(pts, x) + [x]
            pts += trim_after(nxt, x)
        pts = dedupe(pts)
    if len(pts) < 2:
        raise LevelError(f"lane {lane.get('name')}: needs two points")
    return fillet(pts, lane.get("corner", 1.4))


def nearest_segment(pts, x):
    return min(range(len(pts) - 1), key=lambda i: seg_dist(x, pts[i], pts[i + 1]))


def trim_before(pts, x):
    return pts[:nearest_segment(pts, x) + 1]


def trim_after(pts, x):
    return pts[nearest_segment(pts, x) + 1:]


def dedupe(pts):
    out = []
    for p in pts:
        if not out or length(sub(p, out[-1])) > 1e-4:
            out.append(p)
    return out


# ---- scene writing -------------------------------------------------------------------------

class Scene:
    def __init__(self, name):
        self.name = name
        self.objects = []
        self.next_id = 1

    def add(self, obj):
        obj["id"] = self.next_id
        self.next_id += 1
        self.objects.append(obj)
        return obj["id"]

    def box(self, name, tag, layer, pos, rot, size, parent=None, extra=None):
        o = {"name": name, "tag": tag, "layer": layer,
             "transform": {"position": [rnd(pos[0]), rnd(pos[1]), 0], "rotation": rnd(rot)},
             "components": [{"type": "BoxCollider2D", "size": [rnd(size[0]), rnd(size[1])],
                             "isTrigger": True}] + (extra or [])}
        if parent:
            o["parent"] = parent
        return self.add(o)


def deg(d):
    return math.degrees(math.atan2(d[1], d[0]))


def hex_color(text):
    """'#rrggbb' as the [r, g, b, 1] floats of a colour field."""
    return [round(int(text[i:i + 2], 16) / 255, 4) for i in (1, 3, 5)] + [1]


def in_play(p, margin=0.0):
    x0, y0, x1, y1 = PLAY_AREA
    return x0 + margin <= p[0] <= x1 - margin and y0 + margin <= p[1] <= y1 - margin


def track_line(at, angle, half=24.0):
    d = (math.cos(math.radians(angle)), math.sin(math.radians(angle)))
    return [add(tuple(at), mul(d, -half)), add(tuple(at), mul(d, half))]


def tram_points(t):
    return fillet([tuple(p) for p in t["points"]], t.get("corner", 2.0))


def build(desc, content, n):
    theme = THEMES[desc.get("theme", "green")]
    rng = random.Random(desc.get("seed", n))
    roads = {}
    for i, r in enumerate(desc.get("roads", [])):
        roads[r.get("name", f"R{i}")] = r
    junctions = desc.get("junctions", [])

    sc = Scene(desc.get("title", f"Level {n}"))
    sc.add({"name": "GameManager", "components": [{
        "type": "GameManager", "TapRadius": desc.get("tapRadius", 0.6),
        "ScreenFaderTemplate": "Templates/ScreenFader",
        "BlackCarsColor": [0.1, 0.1, 0.12, 1],
        "VehicleMask": ["CarCollisionLayer1", "CarCollisionLayer2"],
        "TrafficLightMask": ["TrafficLight"],
        "ColorBlind_TL_Controller": "Animations/TrafficLight_ColorBlind.json",
        "Normal_TL_Controller": "Animations/TrafficLight.json",
        "levelData": f"Data/LevelData/Level{n}"},
        # police: from level 20 on some scoring cars of the Main template come as VIP cars
        {"type": "RandomiseCarType"}]})
    for t, name in (("Templates/UI/GoalScreen", "GoalScreen"), ("Templates/UI/HUD", "HUD"),
                    ("Templates/UI/InGameMenu", "InGameMenu"),
                    ("Templates/SoundManager", "SoundManager")):
        sc.add({"template": t, "name": name})
    sc.add({"name": "Main Camera", "tag": "MainCamera",
            "transform": {"position": [0, 0, -10]},
            # On an upright screen the camera turns the map a quarter so the whole city shows.
            # beyond the painted map (an upright tablet shows more than its height) lies ground
            "components": [{"type": "Camera", "orthographicSize": desc.get("camera", 8),
                            "backgroundColor": hex_color(theme["ground"])},
                           # the lights' part of the map clear of the HUD's band on top
                           {"type": "TurnUpright", "reach": UPRIGHT_REACH,
                            "topBand": UPRIGHT_HUD_BAND}]})

    ground, bridge = [], []
    paint_ground(desc, theme, roads, junctions, rng, ground, bridge)

    lights = {}  # rounded position -> light object id
    end_areas = set()  # (tag, rounded position, rounded heading) of the lanes' end areas

    def end_area(name, tag, p, d, size):
        key = (tag, round(p[0], 1), round(p[1], 1), round(deg(d)) % 360)
        if key not in end_areas:
            end_areas.add(key)
            sc.box(name, tag, "Markers", p, deg(d), size)
    groups = {}
    for gname, g in desc.get("groups", {}).items():
        gid = sc.add({"name": f"Group {gname}", "components": [
            {"type": "PathGroup", "SpawnDelay": rng_field(g.get("delay", [2, 5]))}]})
        groups[gname] = gid

    schedulers = {}
    for sname, sd in desc.get("schedulers", {}).items():
        schedulers[sname] = sc.add({"name": f"Scheduler {sname}", "components": [
            {"type": "ControlExtraVehicleSpawn", "TimeDelayRange": rng_field(sd.get("delay", [8, 14])),
             "SpawnAlternate": sd.get("alternate", False),
             "CreateCopy": sd.get("copies", 0) > 0, "copiesCount": max(1, sd.get("copies", 0))}]})

    def under(obj, v, what):
        if v.get("scheduler"):
            if v["scheduler"] not in schedulers:
                raise LevelError(f"{what}: unknown scheduler {v['scheduler']!r}")
            obj["parent"] = schedulers[v["scheduler"]]
        return obj

    for ti, t in enumerate(desc.get("trains", [])):
        sc.add(under({"template": "Templates/Train", "name": f"Train {ti + 1}",
                      "transform": {"position": [rnd(t["at"][0]), rnd(t["at"][1]), 0],
                                    "rotation": rnd(t.get("angle", 0))},
                      "components": [{"type": "TrainSystem",
                                      "RandomTime": rng_field(t.get("delay", [12, 25]))}]},
                     t, f"train {ti + 1}"))
    for ti, t in enumerate(desc.get("trams", [])):
        pts = tram_points(t)
        if in_play(pts[0], -3.0) or in_play(pts[-1], -3.0):
            raise LevelError(f"tram {ti + 1}: its track starts or ends on screen")
        tid = sc.add({"name": f"Tram Track {ti + 1}", "components": [
            {"type": "Spline", "Points": [[rnd(p[0]), rnd(p[1]), 0] for p in pts]}]})
        # the parts wait for their first run at the start of the track, out of view
        sc.add(under({"template": "Templates/Tram", "name": f"Tram {ti + 1}",
                      "transform": {"position": [rnd(pts[0][0]), rnd(pts[0][1]), 0]},
                      "components": [{"type": "Tram", "path": {"ref": tid, "component": "Spline"},
                                      "TramSpawnDelay": rng_field(t.get("delay", [10, 20]))}]},
                     t, f"tram {ti + 1}"))
    for pi, pl in enumerate(desc.get("planes", [])):
        sc.add(under({"template": "Templates/Plane", "name": f"Plane {pi + 1}",
                      "transform": {"position": [rnd(pl["at"][0]), rnd(pl["at"][1]), 0],
                                    "rotation": rnd(pl.get("angle", 0))},
                      "components": [{"type": "StraightMovingVehicles",
                                      "CompleteInSeconds": pl.get("seconds", 7),
                                      "TimeDelayRange": rng_field(pl.get("delay", [15, 30]))}]},
                     pl, f"plane {pi + 1}"))
    # a scheduler that makes copies makes them of its first vehicle's template
    for sname, sid in schedulers.items():
        if desc["schedulers"][sname].get("copies", 0) > 0:
            first = next((o for o in sc.objects if o.get("parent") == sid), None)
            if first is None:
                raise LevelError(f"scheduler {sname}: copies of what? It has no vehicle")
            sc.objects[sid - 1]["components"][0]["CopyTemplate"] = first["template"]
    for ki, k in enumerate(desc.get("stopToggles", [])):
        sc.box(f"Stop Toggle {ki + 1}", "Untagged", "Markers", tuple(k["at"]), k.get("angle", 0),
               tuple(k.get("size", [1.0, 1.2])),
               extra=[{"type": "ChangeStopForCar", "ToggleValue": k.get("value", False)}])

    for li, lane in enumerate(desc.get("lanes", [])):
        pts = lane_points(lane, roads)
        samples = resample(pts)
        total = samples[-1][2]
        if total < 8:
            raise LevelError(f"lane {lane.get('name')}: {total:.1f} units is too short")
        count = lane.get("count", True)
        name = f"Lane {lane.get('name', li)}"
        path = {"name": name, "components": [
            {"type": "Spline", "Points": [[rnd(p[0]), rnd(p[1]), 0] for p in pts]},
            {"type": "Path", "Mode": "Spline", "SpawnDelay": rng_field(lane.get("delay", [3, 6])),
             "CountPoint": count}]}
        if lane.get("group"):
            if lane["group"] not in groups:
                raise LevelError(f"lane {name}: unknown group {lane['group']!r}")
            path["parent"] = groups[lane["group"]]
        pid = sc.add(path)
        for k, s in enumerate((0.7, 1.7)):
            p = at_length(samples, s)[0]
            sc.add({"name": f"Probe{k + 1}", "parent": pid, "layer": "LaneProbe",
                    "transform": {"position": [rnd(p[0]), rnd(p[1]), 0]},
                    "components": [{"type": "CircleCollider2D", "radius": 0.4,
                                    "isTrigger": True}]})
        p0, d0, _ = samples[0]
        sc.box(f"{name} RoadEnd Start", "RoadEnd", "Markers", p0, deg(d0), (2.5, 1.0))
        # lanes that end on the same road share their end areas: one area per place
        pe, de, _ = at_length(samples, total - 2.5)
        end_area(f"{name} RoadEnd End", "RoadEnd", pe, de, (2.5, 1.0))
        if in_play(p0, -3.0) or in_play(pts[-1], -3.0):
            raise LevelError(f"{name}: starts or ends on screen; cars must come and go out of view")
        if count:
            pn, dn, _ = at_length(samples, total - lane.get("nearEnd", 4.6))
            end_area(f"{name} NearEnd", "NearEnd", pn, dn, (0.5, 1.0))

        # bridges: a "Change" area where the lane goes up and one where it comes down
        changes = []  # where along the lane they lie
        for r in roads.values():
            if not r.get("bridge"):
                continue
            ends = [tuple(r["bridge"][0]), tuple(r["bridge"][1])]
            hits = []
            for e in ends:
                smp = min(samples, key=lambda smp: length(sub(smp[0], e)))
                if length(sub(smp[0], e)) < 1.0:
                    hits.append(smp)
            if len(hits) == 2:
                hits.sort(key=lambda smp: smp[2])
                changes += [smp[2] for smp in hits]
                for smp, kind in zip(hits, ("Bridge", "Road")):
                    sc.box(f"{name} Change {kind}", "Change", "Markers", smp[0], deg(smp[1]),
                           (0.3, 1.0), extra=[{"type": "LayerChanger", "roadType": kind}])

        # lights where a scoring lane enters a junction with lights
        if count and lane.get("lights", True):
            for j in junctions:
                if not j.get("lights", True):
                    continue
                c, h = tuple(j["at"]), j.get("size", ROAD_WIDTH / 2)
                enter = next((smp for smp in samples
                              if abs(smp[0][0] - c[0]) <= h + 0.05 and abs(smp[0][1] - c[1]) <= h + 0.05),
                             None)
                if enter is None or enter[2] < 4:
                    continue
                lp, ld, _ = at_length(samples, enter[2] - LIGHT_BEFORE)
                # cars on two road levels do not see each other: the queue of a light must
                # not reach back over a bridge end
                room = min((enter[2] - LIGHT_BEFORE - c for c in changes
                            if c < enter[2] - LIGHT_BEFORE), default=None)
                if room is not None and room < QUEUE_ROOM:
                    raise LevelError(f"{name}: its light at {rnd(lp[0])}, {rnd(lp[1])} stands "
                                     f"{room:.1f} units after a bridge end; a queue needs "
                                     f"{QUEUE_ROOM}")
                if not in_play(lp):
                    raise LevelError(f"{name}: its light at {rnd(lp[0])}, {rnd(lp[1])} is off screen "
                                     "or under the HUD band")
                key = (round(lp[0], 1), round(lp[1], 1))
                if key in lights:
                    continue
                double = lane.get("double", j.get("double", False))
                obj = {"template": "Templates/TrafficLight",
                       "name": f"Light {lane.get('name', li)} J{junctions.index(j) + 1}",
                       "transform": {"position": [rnd(lp[0]), rnd(lp[1]), 0],
                                     "rotation": rnd(deg(ld))}}
                if double:
                    obj["components"] = [{"type": "TrafficLight", "OnlyDoubleTapMode": True}]
                lights[key] = sc.add(obj)
                stop_line(ground, lp, ld, theme)

    if not lights:
        raise LevelError("the level has no traffic light")
    for j in junctions:
        if j.get("lights", True) and not in_play(tuple(j["at"])):
            raise LevelError(f"the junction at {j['at']} is off screen or under the HUD band")

    sprite_dir = os.path.join(content, "Sprites", "City")
    os.makedirs(sprite_dir, exist_ok=True)
    for f in os.listdir(sprite_dir):
        if f.startswith(f"Level{n}_"):
            os.remove(os.path.join(sprite_dir, f))
    for kind, shapes, order, layer in (("Ground", ground, 0, "Ground"),
                                       ("Bridge", bridge, 11, "Bridge")):
        for (tx, ty), tile in tiles(shapes).items():
            fname = f"Level{n}_{kind}_{tx}_{ty}"
            write_sprite(os.path.join(sprite_dir, fname + ".json"), tile)
            cx = -MAP_HALF[0] + (tx + 0.5) * TILE[0]
            cy = -MAP_HALF[1] + (ty + 0.5) * TILE[1]
            sc.objects.append({"name": f"{kind} {tx},{ty}", "layer": layer,
                               "transform": {"position": [rnd(cx), rnd(cy), 0]},
                               "components": [{"type": "SpriteRenderer",
                                               "sprite": f"Sprites/City/{fname}",
                                               "sortingOrder": order}]})
    # ids must stay unique: the art objects take fresh ones
    for o in sc.objects:
        if "id" not in o:
            o["id"] = sc.next_id
            sc.next_id += 1

    spawn = desc.get("spawn", {})
    level = {
        "Location": desc["city"],
        "CarNeeded": desc["carsNeeded"],
        "SpawnData": {
            "Main": spawn.get("main", "Templates/CarSedan"),
            "otherCars": [{"Template": t, "Probabilty": p} for t, p in spawn.get("others", [
                ["Templates/CarHatch", 0.35], ["Templates/CarTaxi", 0.25],
                ["Templates/CarVan", 0.15]])],
        },
    }
    return {"name": sc.name, "objects": sc.objects}, level


def rng_field(v):
    return {"min": v[0], "max": v[1]}


# ---- art -----------------------------------------------------------------------------------

def P(p):
    """World point -> sprite coordinates (bottom-left origin)."""
    return [rnd(p[0] + MAP_HALF[0]), rnd(p[1] + MAP_HALF[1])]


def rect(shapes, c, size, fill, radius=0, outline=None):
    s = {"type": "rect", "center": P(c), "size": [rnd(size[0]), rnd(size[1])], "fill": fill}
    if radius:
        s["radius"] = radius
    if outline:
        s["outline"] = outline
    shapes.append(s)


def line(shapes, pts, width, fill, closed=False):
    shapes.append({"type": "polyline", "points": [P(p) for p in pts], "width": rnd(width),
                   "fill": fill, "closed": closed})


def quad(shapes, c, d, along, across, fill):
    n = left(d)
    pts = [add(add(c, mul(d, sa * along / 2)), mul(n, sn * across / 2))
           for sa, sn in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
    shapes.append({"type": "polygon", "points": [P(p) for p in pts], "fill": fill})


def in_junction(p, junctions, margin=0.0):
    for j in junctions:
        c, h = j["at"], j.get("size", ROAD_WIDTH / 2) + margin
        if abs(p[0] - c[0]) <= h and abs(p[1] - c[1]) <= h:
            return True
    return False


def paint_ground(desc, theme, roads, junctions, rng, ground, bridge):
    w, h = MAP_HALF
    rect(ground, (0, 0), (2 * w, 2 * h), theme["ground"])
    for wtr in desc.get("water", []):
        pts = [tuple(p) for p in wtr["points"]]
        ground.append({"type": "polygon", "points": [P(p) for p in pts], "fill": WATER,
                       "outline": {"color": WATER_EDGE, "width": 0.25}})
    ground_roads = [r for r in roads.values()]
    # city lots between the roads: a fine scan that keeps every lot clear of the roads, the
    # water and the lots placed before it
    cell = desc.get("lot", 2.2)
    clear = ROAD_WIDTH / 2 + 0.45 + cell * 0.72
    road_pts = [[tuple(q) for q in r["points"]] for r in ground_roads]
    road_pts += [track_line(t["at"], t.get("angle", 0)) for t in desc.get("trains", [])]
    road_pts += [tram_points(t) for t in desc.get("trams", [])]
    road_pts += [track_line(p["at"], p.get("angle", 0)) for p in desc.get("planes", [])]
    waters = [[tuple(q) for q in wt["points"]] for wt in desc.get("water", [])]
    reserved = [d["rect"] for d in desc.get("decor", []) if "rect" in d]
    placed = []
    step = 0.25
    ys = -h + cell / 2
    while ys < h:
        xs = -w + cell / 2
        while xs < w:
            p = (xs, ys)
            if (all(poly_dist(p, rp) > clear for rp in road_pts)
                    and not any(point_in_poly(p, wt, 1.0) for wt in waters)
                    and not any(abs(p[0] - q[0]) < cell - 0.01 and abs(p[1] - q[1]) < cell - 0.01
                                for q in placed)
                    and not any(r[0] - cell / 2 < p[0] < r[2] + cell / 2
                                and r[1] - cell / 2 < p[1] < r[3] + cell / 2 for r in reserved)):
                placed.append(p)
                lot(ground, p, cell, theme, rng, desc.get("parks", 0.22))
                xs += cell
                continue
            xs += step
        ys += step
    for d in desc.get("decor", []):
        if d["type"] == "park":
            x0, y0, x1, y1 = d["rect"]
            rect(ground, ((x0 + x1) / 2, (y0 + y1) / 2), (x1 - x0, y1 - y0), theme["park"], 0.3)
            for _ in range(d.get("trees", 6)):
                tree(ground, (rng.uniform(x0 + 0.5, x1 - 0.5), rng.uniform(y0 + 0.5, y1 - 0.5)),
                     theme, rng)
        elif d["type"] == "tree":
            tree(ground, tuple(d["at"]), theme, rng, d.get("r", 0.5))
        elif d["type"] == "plaza":
            x0, y0, x1, y1 = d["rect"]
            rect(ground, ((x0 + x1) / 2, (y0 + y1) / 2), (x1 - x0, y1 - y0), theme["pavement"], 0.2,
                 {"color": "#b7b1a3", "width": 0.08})
    # taxiways and rail beds lie under the roads that cross them
    for pl in desc.get("planes", []):
        tl = track_line(pl["at"], pl.get("angle", 0))
        line(ground, tl, 3.4, TAXIWAY)
        centre_marks(ground, tl, [], "solid")
    for t in desc.get("trains", []):
        tl = track_line(t["at"], t.get("angle", 0))
        line(ground, tl, 1.7, RAIL_BED)
        d = norm(sub(tl[1], tl[0]))
        smp = resample(tl, 0.05)
        k = 0.0
        while k < smp[-1][2]:
            quad(ground, at_length(smp, k)[0], d, 0.22, 1.35, RAIL_SLEEPER)
            k += 0.7
    for t in desc.get("trams", []):
        tp = tram_points(t)
        line(ground, tp, 1.5, TRAM_BED)
    # pavements, asphalt and markings (ground roads), then the bridge deck on its own sprite
    for r in ground_roads:
        pts = [tuple(p) for p in r["points"]]
        target = ground
        line(target, pts, ROAD_WIDTH + 0.8, theme["pavement"])
    art_junctions = [j for j in junctions if j.get("art", True)]
    for j in art_junctions:
        rect(ground, tuple(j["at"]), (2 * j.get("size", 1.2) + 0.8,) * 2, theme["pavement"], 0.5)
    for r in ground_roads:
        pts = [tuple(p) for p in r["points"]]
        line(ground, pts, ROAD_WIDTH + 0.12, ASPHALT_EDGE)
        line(ground, pts, ROAD_WIDTH, ASPHALT)
    for j in art_junctions:
        rect(ground, tuple(j["at"]), (2 * j.get("size", 1.2),) * 2, ASPHALT)
    for r in ground_roads:
        centre_marks(ground, [tuple(p) for p in r["points"]], junctions, r.get("marking", "dashed"))
    for j in art_junctions:
        if j.get("crossings", True):
            zebras(ground, j, roads)
    # tram rails run over the asphalt, flush with it
    for t in desc.get("trams", []):
        tp = tram_points(t)
        for side in (0.36, -0.36):
            line(ground, offset_polyline(tp, side), 0.09, TRAM_RAIL)
    for r in ground_roads:
        if r.get("bridge"):
            paint_bridge(bridge, r, junctions)


def point_in_poly(p, pts, margin=0.0):
    inside = False
    for i in range(len(pts)):
        a, b = pts[i], pts[(i + 1) % len(pts)]
        if (a[1] > p[1]) != (b[1] > p[1]):
            x = a[0] + (p[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1])
            if x > p[0]:
                inside = not inside
    if inside:
        return True
    return margin > 0 and min(seg_dist(p, pts[i], pts[(i + 1) % len(pts)])
                              for i in range(len(pts))) < margin


def lot(shapes, c, cell, theme, rng, park_share):
    inset = cell - 0.35
    r = rng.random()
    if r < park_share:
        rect(shapes, c, (inset, inset), theme["park"], 0.25)
        for _ in range(rng.randint(1, 3)):
            tree(shapes, (c[0] + rng.uniform(-0.5, 0.5), c[1] + rng.uniform(-0.5, 0.5)), theme, rng)
    elif r < park_share + 0.06:
        rect(shapes, c, (inset, inset), "#8d9096", 0.1)
        for k in range(3):
            rect(shapes, (c[0] - 0.55 + 0.55 * k, c[1]), (0.05, inset * 0.7), "#e8e8e8")
    else:
        roof = rng.choice(theme["roofs"])
        bw, bh = inset * rng.uniform(0.75, 1.0), inset * rng.uniform(0.75, 1.0)
        rect(shapes, (c[0] + 0.06, c[1] - 0.06), (bw, bh), "#00000033", 0.08)
        rect(shapes, c, (bw, bh), roof, 0.08, {"color": "#00000040", "width": 0.06})
        rect(shapes, c, (bw * 0.55, bh * 0.55), "#ffffff22", 0.05)
        if rng.random() < 0.4:
            rect(shapes, (c[0] + bw * 0.2, c[1] + bh * 0.2), (0.3, 0.3), "#00000030", 0.04)


def tree(shapes, c, theme, rng, r=None):
    r = r or rng.uniform(0.3, 0.5)
    shapes.append({"type": "circle", "center": P((c[0] + 0.08, c[1] - 0.08)), "radius": rnd(r),
                   "fill": "#00000030"})
    shapes.append({"type": "circle", "center": P(c), "radius": rnd(r), "fill": theme["tree"],
                   "outline": {"color": "#00000030", "width": 0.05}})
    shapes.append({"type": "circle", "center": P((c[0] - r * 0.3, c[1] + r * 0.3)),
                   "radius": rnd(r * 0.45), "fill": "#ffffff25"})


def centre_marks(shapes, pts, junctions, kind):
    if kind == "none":
        return
    samples = resample(pts, 0.05)
    total = samples[-1][2]
    s = 0.3
    dash, gap = (0.8, 0.6) if kind == "dashed" else (0.3, 0.0)
    colour = MARK_YELLOW if kind == "solid" else MARK
    while s < total - 0.3:
        a = at_length(samples, s)
        b = at_length(samples, min(total, s + dash))
        if not in_junction(a[0], junctions, 0.5) and not in_junction(b[0], junctions, 0.5):
            shapes.append({"type": "polyline", "points": [P(a[0]), P(b[0])], "width": 0.1,
                           "fill": colour})
        s += dash + gap


def zebras(shapes, j, roads):
    c, h = tuple(j["at"]), j.get("size", 1.2)
    for d in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        probe = add(c, mul(d, h + 1.0))
        if not any(poly_dist(probe, [tuple(p) for p in r["points"]]) < 0.3 for r in roads.values()
                   if not r.get("bridge")):
            continue
        mid = add(c, mul(d, h + 0.5))
        n = left(d)
        for k in range(6):
            off = -1.0 + 0.4 * k
            quad(shapes, add(mid, mul(n, off)), d, 0.7, 0.22, MARK)


def stop_line(shapes, lp, ld, theme):
    # the stop line sits at the light's stop marker, across the light's lane
    quad(shapes, add(lp, mul(ld, -0.9)), ld, 0.14, 1.1, MARK)


def paint_bridge(shapes, r, junctions):
    pts = [tuple(p) for p in r["points"]]
    a, b = tuple(r["bridge"][0]), tuple(r["bridge"][1])
    samples = resample(pts, 0.05)
    sa = min(samples, key=lambda smp: length(sub(smp[0], a)))[2]
    sb = min(samples, key=lambda smp: length(sub(smp[0], b)))[2]
    if sa > sb:
        sa, sb = sb, sa
    span = [smp[0] for smp in samples if sa <= smp[2] <= sb]
    span = dedupe(span[::8] + [span[-1]])

    def deck(pts, half):
        # a band with square ends: the left edge out, the right edge back
        return offset_polyline(pts, half) + offset_polyline(pts, -half)[::-1]

    shadow = [add(p, (0.35, -0.35)) for p in span]
    shapes.append({"type": "polygon", "points": [P(p) for p in deck(shadow, ROAD_WIDTH / 2 + 0.3)],
                   "fill": "#00000055"})
    shapes.append({"type": "polygon", "points": [P(p) for p in deck(span, ROAD_WIDTH / 2 + 0.25)],
                   "fill": "#8a8f96"})
    shapes.append({"type": "polygon", "points": [P(p) for p in deck(span, ROAD_WIDTH / 2)],
                   "fill": "#5a5f67"})
    for side in (1, -1):
        line(shapes, offset_polyline(span, side * (ROAD_WIDTH / 2 + 0.15)), 0.12, "#d9d9d9")
    # expansion joints where the deck meets the ground road
    for end, d in ((span[0], norm(sub(span[1], span[0]))), (span[-1], norm(sub(span[-1], span[-2])))):
        quad(shapes, end, d, 0.12, ROAD_WIDTH + 0.5, "#2f3237")
    centre_marks(shapes, span, [], r.get("marking", "dashed"))


def shape_bounds(sh):
    if sh["type"] in ("rect", "circle"):
        c = sh["center"]
        hx, hy = (sh["size"][0] / 2, sh["size"][1] / 2) if sh["type"] == "rect" else (sh["radius"],) * 2
        g = sh.get("outline", {}).get("width", 0)
        return c[0] - hx - g, c[1] - hy - g, c[0] + hx + g, c[1] + hy + g
    xs = [q[0] for q in sh["points"]]
    ys = [q[1] for q in sh["points"]]
    g = sh.get("width", 0) / 2 + sh.get("outline", {}).get("width", 0)
    return min(xs) - g, min(ys) - g, max(xs) + g, max(ys) + g


def shift(sh, dx, dy):
    sh = dict(sh)
    if "center" in sh:
        sh["center"] = [rnd(sh["center"][0] - dx), rnd(sh["center"][1] - dy)]
    if "points" in sh:
        sh["points"] = [[rnd(q[0] - dx), rnd(q[1] - dy)] for q in sh["points"]]
    return sh


def tiles(shapes):
    """Cuts a map-sized picture into tiles holding the shapes that reach into them."""
    out = {}
    nx, ny = int(round(2 * MAP_HALF[0] / TILE[0])), int(round(2 * MAP_HALF[1] / TILE[1]))
    for tx in range(nx):
        for ty in range(ny):
            x0, y0 = tx * TILE[0], ty * TILE[1]
            mine = []
            for sh in shapes:
                b = shape_bounds(sh)
                if b[2] < x0 - 0.1 or b[0] > x0 + TILE[0] + 0.1 or b[3] < y0 - 0.1 or b[1] > y0 + TILE[1] + 0.1:
                    continue
                mine.append(shift(sh, x0, y0))
            if mine:
                out[(tx, ty)] = mine
    return out


def write_sprite(path, shapes):
    data = {"size": list(TILE), "pivot": [0.5, 0.5], "pixelsPerUnit": PPU,
            "shapes": shapes}
    with open(path, "w") as f:
        json.dump(data, f, separators=(",", ":"))
        f.write("\n")


def main(argv):
    content = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "content")
    nums = []
    i = 0
    while i < len(argv):
        if argv[i] == "--content":
            content = argv[i + 1]
            i += 2
            continue
        nums.append(int(argv[i]))
        i += 1
    content = os.path.normpath(content)
    lvl_dir = os.path.join(content, "Levels")
    if not nums:
        nums = sorted(int(f.split(".")[0]) for f in os.listdir(lvl_dir) if f.endswith(".level.json"))
    failed = False
    for n in nums:
        src = os.path.join(lvl_dir, f"{n}.level.json")
        try:
            with open(src) as f:
                desc = json.load(f)
            scene, level = build(desc, content, n)
        except (OSError, ValueError, KeyError, LevelError) as e:
            print(f"levelgen: {src}: {e}", file=sys.stderr)
            failed = True
            continue
        with open(os.path.join(content, "Scenes", f"{n}.scene.json"), "w") as f:
            json.dump(scene, f, indent=1)
            f.write("\n")
        with open(os.path.join(content, "Data", "LevelData", f"Level{n}.json"), "w") as f:
            json.dump(level, f, indent=2)
            f.write("\n")
        print(f"levelgen: scene {n}: {len(scene['objects'])} objects")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
