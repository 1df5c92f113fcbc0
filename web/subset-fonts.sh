#!/usr/bin/env bash
# Writes the browser build's fonts: the fonts the game draws with, cut down to the characters
# its content uses (every text table and every text in the scenes and templates), so the page
# downloads a few hundred kilobytes of fonts instead of tens of megabytes.
#   web/subset-fonts.sh CONTENT_DIR OUT_DIR
set -euo pipefail
content=$1 out=$2
mkdir -p "$out"
chars=$out/characters.txt
# Every character of the content's text files, plus printable ASCII for typed names and numbers.
python3 - "$content" "$chars" <<'PY'
import pathlib, sys
root, target = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
seen = set(chr(c) for c in range(0x20, 0x7f)) | {"\u00a0", "\u2026", "\u2013", "\u2014", "\u00d7", "\u2022"}
for p in sorted(root.rglob("*")):
    if p.suffix in (".txt", ".json") and p.is_file():
        seen.update(p.read_text(encoding="utf-8", errors="replace"))
seen = sorted(c for c in seen if c.isprintable() or c == " ")
target.write_text("".join(seen), encoding="utf-8")
PY
fonts=(/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf
       /usr/share/fonts/truetype/noto/NotoSans-Bold.ttf
       /usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf
       /usr/share/fonts/truetype/noto/NotoSansArabic-Bold.ttf
       /usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf
       /usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf)
for f in "${fonts[@]}"; do
  [ -f "$f" ] || { echo "subset-fonts: $f is missing (packages fonts-noto-core, fonts-droid-fallback)" >&2; exit 1; }
  # Every layout feature stays (Arabic joining, ligatures); hinting goes (FreeType's own
  # autohinter draws these sizes well).
  pyftsubset "$f" --text-file="$chars" --layout-features='*' --no-hinting --desubroutinize \
    --output-file="$out/$(basename "$f")"
done
rm -f "$chars"
touch "$out/fonts.stamp"
