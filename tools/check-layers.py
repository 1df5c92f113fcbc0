#!/usr/bin/env python3
"""Checks that the include graph reads one way: app -> game -> engine, and inside game/ each
wing includes only itself and the wings below it. SDL and Box2D are included only in engine/.

    python3 tools/check-layers.py        # prints every include that points up; exit 1 if any
"""
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# The game's wings from the bottom up: a file may include its own wing and the ones before it.
GAME_WINGS = [
    "ViruVeveva",          # the general helper library: no game types
    "Localization",
    "Audio",
    "Game",                # the level's shared vocabulary (Constant)
    "Game/ExtraVehicles",  # trains, trams and the other vehicles that cross on their own
    "Game/Traffic",        # lanes, cars, lights, layers, shadows
    "Game/Level",          # the level controller, scene flow, saved progress
    "UI",
    "Tutorial",
    "Process",             # what the game keeps for the whole run, reset as one
]
# Plain data any wing may include: the result of a finished level.
SHARED_DATA = {"game/UI/EndGameInfo.h"}
LAYERS = ["engine", "game", "app"]  # bottom up; tests and bench sit on top of everything
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def wing(path):
    """The wing of a file under game/, as named in GAME_WINGS."""
    parts = Path(path).parts[1:]
    if parts[0] == "Game" and len(parts) > 2 and f"Game/{parts[1]}" in GAME_WINGS:
        return f"Game/{parts[1]}"
    return parts[0]


def resolve(name):
    """The repository path an include of the game's or the engine's names, or None."""
    for candidate in (name, f"game/{name}"):
        if (ROOT / candidate).is_file():
            return candidate
    return None


def main():
    files = subprocess.check_output(
        ["git", "ls-files", "engine", "game", "app"], cwd=ROOT, text=True).split()
    problems = []
    for f in files:
        if not f.endswith((".h", ".hpp", ".cpp", ".cc")):
            continue
        layer = f.split("/")[0]
        text = (ROOT / f).read_text(encoding="utf-8")
        for kind, name in INCLUDE.findall(text):
            if layer != "engine" and re.match(r"(SDL2?/|SDL[_.]|box2d/)", name):
                problems.append(f"{f}: includes <{name}>; SDL and Box2D stay inside engine/")
                continue
            if kind != '"':
                continue
            target = resolve(name)
            if target is None:
                continue
            tlayer = target.split("/")[0]
            if tlayer not in LAYERS:
                continue
            if LAYERS.index(tlayer) > LAYERS.index(layer):
                problems.append(f"{f}: includes {name} from {tlayer}/, above {layer}/")
            elif layer == tlayer == "game" and target not in SHARED_DATA:
                own, their = wing(f), wing(target)
                if GAME_WINGS.index(their) > GAME_WINGS.index(own):
                    problems.append(f"{f}: includes {name}; {their} is above {own}")
    for p in problems:
        print(p)
    if problems:
        print(f"check-layers: {len(problems)} include(s) point up (order: "
              f"{' < '.join(GAME_WINGS)})", file=sys.stderr)
        return 1
    print("check-layers: app -> game -> engine, every game wing includes only itself and below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
