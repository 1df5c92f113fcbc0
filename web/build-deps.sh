#!/usr/bin/env bash
# Builds the libraries the game links (SDL2, FreeType, HarfBuzz, FriBidi, Box2D, fmt)
# for WebAssembly from Debian's source packages, and installs them with the header-only ones
# (nlohmann-json, stb) into one prefix.
#   web/build-deps.sh PREFIX_ROOT      (setup.sh web uses build/web-deps)
# apt-get source runs on a private apt state made from the machine's own apt sources, switched
# to deb-src; the system's apt configuration is left as it is. A finished prefix is reused: the
# stamp file names the recipe's hash, so a change here rebuilds it.
set -euo pipefail
root=$(realpath -m "${1:?usage: build-deps.sh PREFIX_ROOT}")
here=$(cd "$(dirname "$0")" && pwd)
prefix=$root/prefix src=$root/src bld=$root/build apt=$root/apt
stamp=$prefix/.recipe
recipe=$(sha256sum "$0" | cut -c1-16)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
  echo "build-deps: $prefix is up to date"; exit 0
fi
jobs=${JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}   # a shared machine: at most 8
export NODE_PATH=/usr/share/nodejs   # emscripten's JS optimizer needs Debian's acorn
rm -rf "$root"; mkdir -p "$prefix" "$src" "$bld" "$apt/lists/partial" "$apt/parts" "$apt/cache/archives/partial"

# The machine's own sources, as deb-src: deb822 files and one-line lists alike.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sed 's/^Types:.*$/Types: deb-src/' "$f" > "$apt/parts/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && sed -n 's/^deb \(.*\)$/deb-src \1/p' "$f" > "$apt/parts/$(basename "$f")"
done
aptopts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/parts"
         -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Debug::NoLocking=1)
echo "build-deps: fetching source packages"
apt-get "${aptopts[@]}" update -qq
packages=(libsdl2 freetype harfbuzz box2d fmtlib fribidi)
(cd "$src" && apt-get "${aptopts[@]}" source -qq --download-only "${packages[@]}") > "$root/apt-source.log" 2>&1 ||
  { cat "$root/apt-source.log" >&2; exit 1; }
(cd "$src" && for d in *.dsc; do dpkg-source -x --no-check "$d" >> "$root/apt-source.log" 2>&1; done)
dir() { local d; d=$(find "$src" -maxdepth 1 -type d -name "$1-[0-9]*" | head -n1); [ -n "$d" ] || { echo "build-deps: no source for $1" >&2; exit 1; }; echo "$d"; }

cmake_lib() {  # name source-dir cmake-args...
  local name=$1 dir=$2; shift 2
  local log=$bld/$name.log
  if ! { emcmake cmake -S "$dir" -B "$bld/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
           -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
           -DCMAKE_C_FLAGS=-O2 -DCMAKE_CXX_FLAGS=-O2 "$@" &&
         cmake --build "$bld/$name" -j "$jobs" && cmake --install "$bld/$name"; } > "$log" 2>&1; then
    tail -n 40 "$log" >&2; echo "build-deps: $name failed (log: $log)" >&2; return 1
  fi
  echo "build-deps: built $name"
}

# FriBidi: its autotools build, the library only (its tables come pre-generated). Its config.sub
# predates the emscripten triple; a 32-bit host triple stands in (emcc does the compiling).
fribidi() {
  local d; d=$(dir fribidi); local log=$bld/fribidi.log
  if ! { mkdir -p "$bld/fribidi" && cd "$bld/fribidi" &&
         emconfigure "$d/configure" --build=x86_64-pc-linux-gnu --host=i686-pc-linux-gnu --prefix="$prefix" --disable-shared --enable-static CFLAGS=-O2 &&
         emmake make -C lib -j "$jobs" install && make install-pkgconfigDATA; } > "$log" 2>&1; then
    tail -n 40 "$log" >&2; echo "build-deps: fribidi failed (log: $log)" >&2; return 1
  fi
  echo "build-deps: built fribidi"
}

mkdir -p "$prefix/lib" "$prefix/include"
# SDL2's configure runs a few hundred compiler checks, each a full emcc start: run it alongside.
cmake_lib sdl2 "$(dir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF & sdl=$!
cmake_lib box2d "$(dir box2d)" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF & b2=$!
cmake_lib fmt "$(dir fmtlib)" -DFMT_TEST=OFF -DFMT_DOC=OFF & fmt=$!
fribidi & fb=$!
cmake_lib freetype "$(dir freetype)" -DFT_DISABLE_ZLIB=TRUE -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE \
  -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE
cmake_lib harfbuzz "$(dir harfbuzz)" -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF
wait $sdl; wait $b2; wait $fmt; wait $fb

# Header-only libraries come from the machine's own packages (the same Debian versions).
cp -r /usr/include/nlohmann "$prefix/include/"
mkdir -p "$prefix/share/cmake" && cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
cp -r /usr/include/stb "$prefix/include/"
echo "$recipe" > "$stamp"
echo "build-deps: done, $(du -sh "$prefix" | cut -f1) in $prefix"
