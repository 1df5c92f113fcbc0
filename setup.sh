#!/usr/bin/env bash
# Sets up a Debian 12 machine for Veloran, builds it, and then either starts the game or runs every test.
#   bash setup.sh play    install, build (release) and start the game in a window
#   bash setup.sh test    install, check the formatting, build (release) and run every test (unit,
#                         scenario, golden log hashes, content check, the level generator reproducing
#                         content/), then every test again built with the sanitizers
#   bash setup.sh build   install and build only
#   bash setup.sh fuzz [SECONDS]   also install clang 14, build the fuzz preset and run every
#                         fuzz target for SECONDS (default 20) on its seed corpus (fuzz/run.sh)
#   bash setup.sh web     install, build the browser version (build/web/) and serve it on
#                         http://127.0.0.1:8080/ (the libraries are built once, into build/web-deps)
#   bash setup.sh web-test  build the browser version and drive it in a headless Chromium
set -euo pipefail
cd "$(dirname "$0")"
mode="${1:-build}"
case "$mode" in play|test|build|fuzz|web|web-test) ;; *) echo "setup.sh: unknown mode '$mode' (use play, test, build, fuzz, web or web-test)" >&2; exit 2;; esac

packages=(build-essential cmake ninja-build ccache pkg-config
          libsdl2-dev libbox2d-dev nlohmann-json3-dev libfmt-dev libstb-dev
          libfreetype-dev libharfbuzz-dev libfribidi-dev libfontconfig-dev
          libgtest-dev libgmock-dev libbenchmark-dev fonts-noto-core fonts-noto-cjk fonts-dejavu-core
          clang-format)
# Building and checking the Debian package (tests/install, .ci/run); its fonts come with it.
packages+=(dpkg-dev file lintian desktop-file-utils appstream)
case "$mode" in
  # The fuzz targets and the clang preset: the compiler and its libFuzzer and sanitizer runtimes.
  fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
  # emscripten with its clang; the libraries' source packages; the font subsetter; Chromium.
  web|web-test) packages+=(emscripten xz-utils make fonttools python3) ;;&
  web-test) packages+=(chromium) ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js and npm from Debian only where they do not work already (a Node.js from elsewhere
# conflicts with Debian's npm package).
if [ "$mode" = web ] || [ "$mode" = web-test ]; then
  node --version >/dev/null 2>&1 || missing+=(nodejs)
  [ "$mode" = web ] || npm --version >/dev/null 2>&1 || missing+=(npm)
fi
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup.sh: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$mode" = test ]; then
  # Every tracked C++ source formatted with the repository's .clang-format (a diff fails).
  git ls-files -z '*.cpp' '*.h' '*.hpp' '*.cc' | xargs -0 clang-format --dry-run --Werror
  echo "setup.sh: every C++ source is formatted"
  # The include graph reads one way: app -> game (each wing reaching down only) -> engine.
  python3 tools/check-layers.py
fi

if [ "$mode" = fuzz ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  # Four targets at a time: the 20 s each of CI take a quarter of the wall time.
  exec bash fuzz/run.sh -j 4 "${2:-20}"
fi

if [ "$mode" = web ] || [ "$mode" = web-test ]; then
  export NODE_PATH=/usr/share/nodejs   # emscripten's JS optimizer needs Debian's acorn
  web/build-deps.sh build/web-deps
  cmake --preset web >/dev/null
  cmake --build --preset web
  if [ "$mode" = web ]; then
    echo "setup.sh: Veloran is at http://127.0.0.1:8080/ (Ctrl+C stops the server)"
    exec python3 -m http.server 8080 --bind 127.0.0.1 --directory build/web
  fi
  exec bash tests/web/run.sh build/web
fi

cmake --preset release -DVELORAN_ALLOW_MISSING_SOURCES=OFF >/dev/null
cmake --build --preset release

case "$mode" in
  play) exec ./build/release/app/game/veloran "${@:2}" ;;
  test)
    export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
    ctest --preset all
    ./build/release/app/sim/veloran-sim validate content
    # The level generator reproduces content/ exactly from the level descriptions.
    generated=$(mktemp -d)
    cp -r content "$generated/content"
    python3 tools/levelgen/levelgen.py --content "$generated/content" >/dev/null
    diff -r content "$generated/content" || {
      echo "setup.sh: tools/levelgen/levelgen.py no longer reproduces content/ (diff above)" >&2
      exit 1
    }
    rm -rf "$generated"
    echo "setup.sh: the level generator reproduces content/"
    # Every test again under AddressSanitizer and UndefinedBehaviorSanitizer.
    cmake --preset asan -DVELORAN_ALLOW_MISSING_SOURCES=OFF >/dev/null
    cmake --build --preset asan
    ctest --preset asan
    ;;
esac
