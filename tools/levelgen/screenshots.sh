#!/usr/bin/env bash
# Takes a picture of every city 20 seconds into a game of the player-like bot and lays them out
# as one contact sheet (docs/screenshots/levels/), for the README.
#   tools/levelgen/screenshots.sh [BUILD_DIR]      (default build/release; needs ImageMagick)
set -euo pipefail
cd "$(dirname "$0")/../.."
sim=${1:-build/release}/app/sim/veloran-sim
out=docs/screenshots/levels
[ -x "$sim" ] || { echo "screenshots.sh: $sim not built" >&2; exit 1; }
command -v montage >/dev/null || { echo "screenshots.sh: needs ImageMagick (montage)" >&2; exit 1; }
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tiles=()
for scene in $(seq 3 27); do
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$sim" run --scene "$scene" --seed 1 --bot human \
    --seconds 21 --size 960x540 --screenshot "20:$tmp/$scene.png" > /dev/null
  convert "$tmp/$scene.png" -resize 480x270 -strip "$out/scene-$scene.png"
  tiles+=(-label "$((scene - 2)) ($scene)" "$out/scene-$scene.png")
done
montage "${tiles[@]}" -tile 5x -geometry 240x135+4+4 -pointsize 12 -strip "$out/contact-sheet.png"
echo "screenshots.sh: 25 cities and the contact sheet in $out"
