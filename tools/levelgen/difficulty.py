#!/usr/bin/env python3
"""Measures every city with the simulator's human-like bot and writes docs/levels.md.

    python3 tools/levelgen/difficulty.py [--sim PATH] [--seeds N] [--jobs J] [--out FILE] [--print]
                                         [N ...]

For each city (build index 3 up, or the given ones) it plays `veloran-sim run --bot human`
with seeds 1..N (default 10) and once without any input, and tabulates CarNeeded, the
features the level uses, the bot's win rate, its stars, the failure marks it used (angry cars
plus accidents) and the game seconds to the end. `--print` writes the table to stdout only;
`--jobs` is how many cities are played at once (default 8).
"""
import json
import math
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
FAILURE_BUDGET = 10  # marks on the HUD before the level is lost

FEATURES = [
    ("junctions", lambda d: len([j for j in d.get("junctions", []) if j.get("lights", True) and j.get("art", True)]) > 1),
    ("double-tap", lambda d: any(j.get("double") for j in d.get("junctions", []))
     or any(l.get("double") for l in d.get("lanes", []))),
    ("lane groups", lambda d: bool(d.get("groups"))),
    ("background", lambda d: any(l.get("count", True) is False for l in d.get("lanes", []))),
    ("bridge", lambda d: any(r.get("bridge") for r in d.get("roads", []))),
    ("stop-toggle", lambda d: bool(d.get("stopToggles"))),
    ("train", lambda d: bool(d.get("trains"))),
    ("tram", lambda d: bool(d.get("trams"))),
    ("plane", lambda d: bool(d.get("planes"))),
    ("scheduler", lambda d: bool(d.get("schedulers"))),
]


def features(desc, build_index):
    out = [name for name, test in FEATURES if test(desc)]
    others = desc.get("spawn", {}).get("others")
    if others is not None:
        out.append(f"{1 + len(others)} car types")
    if build_index - 2 >= 20:
        out.append("police")
    return out


def run(sim, scene, args):
    cmd = [sim, "run", "--scene", str(scene), "--until-end"] + args
    p = subprocess.run(cmd, capture_output=True, text=True, check=True)
    return json.loads(p.stdout.strip().splitlines()[-1])


def measure(sim, scene, seeds):
    games = [run(sim, scene, ["--bot", "human", "--seed", str(s)]) for s in range(1, seeds + 1)]
    idle = run(sim, scene, ["--start", "normal"])
    return games, idle


def main(argv):
    sim = os.path.join(ROOT, "build", "release", "app", "sim", "veloran-sim")
    seeds, out, to_stdout, scenes = 10, os.path.join(ROOT, "docs", "levels.md"), False, []
    jobs = min(8, os.cpu_count() or 4)
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--sim":
            sim, i = argv[i + 1], i + 2
        elif a == "--seeds":
            seeds, i = int(argv[i + 1]), i + 2
        elif a == "--out":
            out, i = argv[i + 1], i + 2
        elif a == "--jobs":
            jobs, i = max(1, int(argv[i + 1])), i + 2
        elif a == "--print":
            to_stdout, i = True, i + 1
        elif a in ("-h", "--help"):
            print(__doc__.strip())
            return 0
        elif a.startswith("-") or not a.isdigit():
            print(f"difficulty: unknown argument {a!r} (see --help)", file=sys.stderr)
            return 2
        else:
            scenes.append(int(a))
            i += 1
    with open(os.path.join(ROOT, "content", "build.json")) as f:
        count = len(json.load(f)["scenes"])
    scenes = scenes or list(range(3, count))
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda n: measure(sim, n, seeds), scenes))
    rows = []
    bad = []
    for n, (games, idle) in zip(scenes, results):
        with open(os.path.join(ROOT, "content", "Levels", f"{n}.level.json")) as f:
            desc = json.load(f)
        wins = [g for g in games if g["status"] == "Success"]
        stars = [g["stars"] for g in games]
        marks = [g["angry"] + g["accidents"] for g in games]
        secs = [g["sim_seconds"] for g in games]
        star_text = " ".join(str(stars.count(k)) for k in (3, 2, 1, 0))
        rows.append(f"| {n - 2} | {n} | {desc['city']} | {desc['carsNeeded']} | "
                    f"{', '.join(features(desc, n)) or 'one junction'} | {len(wins)}/{len(games)} | "
                    f"{star_text} | {sum(marks) / len(marks):.1f} ({max(marks)}) | "
                    f"{sum(secs) / len(secs):.0f} | {idle['status']} |")
        if len(wins) < math.ceil(0.7 * len(games)) or idle["status"] != "Failure":
            bad.append(n)
    table = "\n".join([
        f"| city | scene | name key | CarNeeded | features | human wins | stars 3/2/1/0 | "
        f"failure marks, mean (max) of {FAILURE_BUDGET} | game s | no input |",
        "|---|---|---|---|---|---|---|---|---|---|"] + rows)
    if to_stdout:
        print(table)
    else:
        with open(out) as f:
            text = f.read()
        start, end = "<!-- difficulty -->", "<!-- /difficulty -->"
        a, b = text.index(start) + len(start), text.index(end)
        with open(out, "w") as f:
            f.write(text[:a] + f"\n\nMeasured over seeds 1-{seeds} with `--bot human`.\n\n"
                    + table + "\n\n" + text[b:])
        print(f"difficulty: wrote {out}")
    if bad:
        print(f"difficulty: below 7 of {seeds} human wins, or won without input: {bad}",
              file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
