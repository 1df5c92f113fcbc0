#!/usr/bin/env python3
"""Writes the extra car types: a sprite (top view, nose along +x) and a car template each.

    python3 tools/levelgen/cars.py [--content DIR]

Each type has an outline of its own (a pickup's open bed, a coupe's long bonnet and short
cabin, a minibus's length and roof hatches, a round microcar), so the types stay apart without
their colours.
"""
import json
import os
import sys

PPU = 128
W = 0.5  # every car is half a unit wide


def r(c, size, fill, radius=0.0, outline=None):
    s = {"type": "rect", "center": [round(c[0], 4), round(c[1], 4)],
         "size": [round(size[0], 4), round(size[1], 4)], "fill": fill}
    if radius:
        s["radius"] = radius
    if outline:
        s["outline"] = outline
    return s


def poly(pts, fill):
    return {"type": "polygon", "points": [[round(x, 4), round(y, 4)] for x, y in pts], "fill": fill}


def circle(c, radius, fill, outline=None):
    s = {"type": "circle", "center": [round(c[0], 4), round(c[1], 4)], "radius": radius, "fill": fill}
    if outline:
        s["outline"] = outline
    return s


def body_fill(length, dark, light):
    return {"from": [length / 2, 0.0], "to": [length / 2, W], "colors": [dark, light, dark]}


EDGE = {"color": "#1b1d22", "width": 0.02}
GLASS = "#2b3440"
TYRE = "#15171a"


def wheels(length, front, back):
    out = []
    for x in (back, front):
        for y in (0.03, W - 0.03):
            out.append(r((x, y), (0.18, 0.07), TYRE, 0.02))
    return out


def lamps(length, inset=0.05):
    return [circle((length - inset, 0.1), 0.035, "#fff6c8"), circle((length - inset, 0.4), 0.035, "#fff6c8"),
            r((0.04, 0.1), (0.036, 0.07), "#c0262b"), r((0.04, 0.4), (0.036, 0.07), "#c0262b")]


def pickup():
    L = 1.1
    s = wheels(L, 0.86, 0.26)
    s.append(r((L / 2, W / 2), (L - 0.03, 0.44), body_fill(L, "#8c2f1f", "#d9583b"), 0.07, EDGE))
    # open bed with slats behind the cabin
    s.append(r((0.3, W / 2), (0.46, 0.34), "#5b3a2a", 0.03))
    for k in range(4):
        s.append(r((0.11 + 0.125 * k, W / 2), (0.035, 0.32), "#3f271b"))
    s.append(r((0.72, W / 2), (0.26, 0.38), "#c24a31", 0.05))
    s.append(poly([(0.84, 0.1), (0.95, 0.13), (0.95, 0.37), (0.84, 0.4)], GLASS))
    return L, s + lamps(L)


def coupe():
    L = 1.0
    s = wheels(L, 0.76, 0.22)
    # wedge nose: narrower at the front
    s.append(poly([(0.02, 0.04), (0.7, 0.02), (0.98, 0.1), (0.98, 0.4), (0.7, 0.48), (0.02, 0.46)],
                  body_fill(L, "#1f4d2b", "#3fa860")))
    s.append(poly([(0.32, 0.09), (0.55, 0.07), (0.62, 0.12), (0.62, 0.38), (0.55, 0.43), (0.32, 0.41)], GLASS))
    s.append(r((0.24, W / 2), (0.16, 0.3), "#2f7d45", 0.04))
    # twin racing stripes over bonnet and boot
    for y in (0.21, 0.29):
        s.append(r((0.83, y), (0.26, 0.035), "#f2f2f2"))
        s.append(r((0.12, y), (0.16, 0.035), "#f2f2f2"))
    return L, s + lamps(L, 0.06)


def minibus():
    L = 1.5
    s = wheels(L, 1.22, 0.3)
    s.append(r((L / 2, W / 2), (L - 0.03, 0.46), body_fill(L, "#b07a12", "#f2b632"), 0.08, EDGE))
    s.append(r((0.7, W / 2), (1.1, 0.34), "#f5d37a", 0.05))
    for k in range(3):
        s.append(r((0.35 + 0.3 * k, W / 2), (0.16, 0.2), "#c98f1b", 0.03))  # roof hatches
    s.append(poly([(1.3, 0.07), (1.45, 0.1), (1.45, 0.4), (1.3, 0.43)], GLASS))
    return L, s + lamps(L)


def microcar():
    L = 0.7
    s = wheels(L, 0.54, 0.16)
    s.append(r((L / 2, W / 2), (L - 0.02, 0.46), body_fill(L, "#6b2d7a", "#b565c9"), 0.2, EDGE))
    s.append(circle((0.38, W / 2), 0.15, GLASS))
    s.append(circle((0.34, 0.3), 0.05, "#ffffff40"))
    return L, s + lamps(L, 0.07)


CARS = [
    # name, sprite, builder, mass
    ("CarPickup", "Pickup_Red", pickup, 1.2),
    ("CarCoupe", "Coupe_Green", coupe, 0.9),
    ("CarMinibus", "Minibus_Yellow", minibus, 1.6),
    ("CarMicro", "Micro_Purple", microcar, 0.7),
]


def template(name, sprite, length, mass):
    return {"name": name, "objects": [
        {"id": 1, "name": name, "tag": "Vehicle", "layer": "CarCollisionLayer1", "components": [
            {"type": "Rigidbody2D", "bodyType": "Dynamic", "mass": mass, "linearDrag": 0.0,
             "angularDrag": 0.8},
            {"type": "BoxCollider2D", "size": [round(length * 0.96, 3), 0.45]},
            {"type": "SpriteRenderer", "sprite": f"Sprites/Cars/{sprite}", "sortingOrder": 6},
            {"type": "Cars", "enabled": False}]},
        {"id": 2, "name": "Status", "parent": 1,
         "transform": {"position": [0, 0, 0], "scale": [3, 3, 3]},
         "components": [{"type": "SpriteRenderer", "sprite": "Sprites/Cars/Status_None", "sortingOrder": 7},
                        {"type": "Animator", "controller": "Animations/CarStatus"}]},
        {"id": 3, "name": "Shadow", "parent": 1,
         "components": [{"type": "MeshRenderer", "sortingOrder": 5}, {"type": "Shadow"}]}]}


def main(argv):
    content = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "content")
    if len(argv) == 2 and argv[0] == "--content":
        content = argv[1]
    elif argv:
        print("usage: cars.py [--content DIR]", file=sys.stderr)
        return 2
    content = os.path.normpath(content)
    for name, sprite, build, mass in CARS:
        length, shapes = build()
        with open(os.path.join(content, "Sprites", "Cars", sprite + ".json"), "w") as f:
            json.dump({"size": [length, W], "pivot": [0.5, 0.5], "pixelsPerUnit": PPU,
                       "shapes": shapes}, f, indent=1)
            f.write("\n")
        with open(os.path.join(content, "Templates", name + ".json"), "w") as f:
            json.dump(template(name, sprite, length, mass), f, indent=1)
            f.write("\n")
        print(f"cars: {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
