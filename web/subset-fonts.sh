#!/usr/bin/env bash
# Writes the browser build's fonts: the fonts the game draws with, cut down to the characters
# its content uses, and their list (fonts.json) for the page's font provider. Latin, Cyrillic,
# Greek and Arabic keep every character of every text table and of the scenes and templates;
# each CJK face keeps the characters of its own language's table (the others fall back to it
# or to each other). A few hundred kilobytes instead of tens of megabytes.
#   web/subset-fonts.sh CONTENT_DIR OUT_DIR
set -euo pipefail
content=$1 out=$2
noto=/usr/share/fonts/truetype/noto cjk=/usr/share/fonts/opentype/noto
for f in "$noto/NotoSans-Regular.ttf" "$noto/NotoSans-Bold.ttf" "$noto/NotoSansArabic-Regular.ttf" \
         "$noto/NotoSansArabic-Bold.ttf" "$cjk/NotoSansCJK-Regular.ttc" "$cjk/NotoSansCJK-Bold.ttc"; do
  [ -f "$f" ] || { echo "subset-fonts: $f is missing (packages fonts-noto-core, fonts-noto-cjk)" >&2; exit 1; }
done
rm -rf "$out" && mkdir -p "$out"
# Character files: all.txt (every text), ja.txt, ko.txt, zh.txt (one table each).
python3 - "$content" "$out" <<'PY'
import pathlib, sys
root, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
def chars(paths):
    seen = set(chr(c) for c in range(0x20, 0x7f)) | set("\u00a0\u2026\u2013\u2014\u00d7\u2022\u00b7")
    for p in paths:
        seen.update(p.read_text(encoding="utf-8", errors="replace"))
    return "".join(sorted(c for c in seen if c.isprintable()))
texts = [p for p in sorted(root.rglob("*")) if p.is_file() and p.suffix in (".txt", ".json")]
(out / "all.txt").write_text(chars(texts), encoding="utf-8")
for lang in ("ja", "ko", "zh"):
    (out / f"{lang}.txt").write_text(chars([root / "Localization" / f"{lang}.txt"]), encoding="utf-8")
PY
subset() {  # source face-number characters output
  # Every layout feature stays (Arabic joining, ligatures, locale forms); hinting goes
  # (FreeType's autohinter draws these sizes well).
  pyftsubset "$1" --font-number="$2" --text-file="$out/$3" --layout-features='*' --no-hinting \
    --desubroutinize --output-file="$out/$4"
}
subset "$noto/NotoSans-Regular.ttf" 0 all.txt NotoSans-Regular.ttf
subset "$noto/NotoSans-Bold.ttf" 0 all.txt NotoSans-Bold.ttf
subset "$noto/NotoSansArabic-Regular.ttf" 0 all.txt NotoSansArabic-Regular.ttf
subset "$noto/NotoSansArabic-Bold.ttf" 0 all.txt NotoSansArabic-Bold.ttf
# Faces of the collections: 0 Japanese, 1 Korean, 2 Simplified Chinese.
for weight in Regular Bold; do
  subset "$cjk/NotoSansCJK-$weight.ttc" 0 ja.txt "NotoSansCJKjp-$weight.otf"
  subset "$cjk/NotoSansCJK-$weight.ttc" 1 ko.txt "NotoSansCJKkr-$weight.otf"
  subset "$cjk/NotoSansCJK-$weight.ttc" 2 zh.txt "NotoSansCJKsc-$weight.otf"
done
rm -f "$out"/*.txt
cat > "$out/fonts.json" <<'JSON'
[
  {"file": "NotoSans-Regular.ttf", "family": "Noto Sans", "bold": false},
  {"file": "NotoSans-Bold.ttf", "family": "Noto Sans", "bold": true},
  {"file": "NotoSansArabic-Regular.ttf", "family": "Noto Sans Arabic", "bold": false, "languages": ["ar"]},
  {"file": "NotoSansArabic-Bold.ttf", "family": "Noto Sans Arabic", "bold": true, "languages": ["ar"]},
  {"file": "NotoSansCJKjp-Regular.otf", "family": "Noto Sans CJK JP", "bold": false, "languages": ["ja"]},
  {"file": "NotoSansCJKjp-Bold.otf", "family": "Noto Sans CJK JP", "bold": true, "languages": ["ja"]},
  {"file": "NotoSansCJKkr-Regular.otf", "family": "Noto Sans CJK KR", "bold": false, "languages": ["ko"]},
  {"file": "NotoSansCJKkr-Bold.otf", "family": "Noto Sans CJK KR", "bold": true, "languages": ["ko"]},
  {"file": "NotoSansCJKsc-Regular.otf", "family": "Noto Sans CJK SC", "bold": false, "languages": ["zh"]},
  {"file": "NotoSansCJKsc-Bold.otf", "family": "Noto Sans CJK SC", "bold": true, "languages": ["zh"]}
]
JSON
touch "$out/fonts.stamp"
