#!/usr/bin/env bash
# Builds the game for the browser into build-web/dist/: index.html, morvasso.js,
# morvasso.wasm and the packed resources: morvasso-shared.data (with the browser build's own
# physics_build, named at build time from the reference races run under node), one
# morvasso-art-W.data per screen profile, and morvasso-packs.json, their index.
#   scripts/build-web.sh [--no-install]
# Uses Debian's emscripten. The C libraries the game needs are compiled to WebAssembly from
# their Debian source packages, fetched by scripts/web-sources.sh into build-web/src through
# an apt configuration of the build's own. The art is built by the native art builder.
# Everything lands under build-web/ (or $MORVASSO_WEB_BUILD); nothing there is committed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MORVASSO_WEB_BUILD:-$root/build-web}"
jobs="${MORVASSO_WEB_JOBS:-$(nproc)}"

if [ "${1:-}" != "--no-install" ]; then
  "$root/scripts/install-deps.sh"
fi

# emcc loads acorn and its other JavaScript helpers from Debian's node module folder.
export NODE_PATH=/usr/share/nodejs
# Debian's emscripten keeps a read-only, pre-built cache; nothing may be added to it.
export EM_FROZEN_CACHE=1

prefix="$build/prefix"
mkdir -p "$build" "$prefix"
start=$(date +%s)

"$root/scripts/web-sources.sh" "$build" box2d:libbox2d-dev libsdl2:libsdl2-dev zlib:zlib1g-dev \
  libpng1.6:libpng-dev freetype:libfreetype-dev libplist:libplist-dev nlohmann-json3:nlohmann-json3-dev

# No fused multiply-add and no fast-math, as on the native build: the physics must round the
# same way in every build.
web_cflags="-O2 -ffp-contract=off"
common=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_C_FLAGS="$web_cflags" -DCMAKE_CXX_FLAGS="$web_cflags"
  -DBUILD_SHARED_LIBS=OFF -Wno-dev)

# library source_dir stamp_input cmake-args...: configures, builds and installs one library
# into the prefix, once; again only when its arguments change.
library() {
  local name="$1" src="$2"
  shift 2
  local stamp="$build/lib/$name.stamp" want
  want="$(printf '%s\n' "$src" "$web_cflags" "$@")"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    return
  fi
  echo "build-web: building $name for WebAssembly"
  rm -rf "$build/lib/$name"
  emcmake cmake -S "$src" -B "$build/lib/$name" "${common[@]}" "$@" >"$build/lib/$name.log" 2>&1 ||
    { tail -40 "$build/lib/$name.log"; exit 1; }
  cmake --build "$build/lib/$name" -j"$jobs" >>"$build/lib/$name.log" 2>&1 &&
    cmake --install "$build/lib/$name" >>"$build/lib/$name.log" 2>&1 ||
    { tail -40 "$build/lib/$name.log"; exit 1; }
  echo "$want" >"$stamp"
}
mkdir -p "$build/lib"
src="$build/src"
# zlib's CMake file wants Windows resources the Debian source leaves out; its own configure
# script builds the static library, in a copy so the fetched tree stays as fetched.
if [ ! -f "$build/lib/zlib.stamp" ]; then
  echo "build-web: building zlib for WebAssembly"
  rm -rf "$build/lib/zlib"
  cp -a "$src/zlib" "$build/lib/zlib"
  (cd "$build/lib/zlib" && CFLAGS="$web_cflags" emconfigure ./configure --static --prefix="$prefix" &&
    emmake make -j"$jobs" libz.a && emmake make install) >"$build/lib/zlib.log" 2>&1 ||
    { tail -40 "$build/lib/zlib.log"; exit 1; }
  touch "$build/lib/zlib.stamp"
fi
library libpng "$src/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF -Dld-version-script=OFF
library freetype "$src/freetype" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
  -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON
library box2d "$src/box2d" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
library sdl2 "$src/libsdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF \
  -DSDL_THREADS=OFF
library libplist "$root/host/web/deps/libplist" -DPLIST_SOURCE_DIR="$src/libplist"
library nlohmann-json "$src/nlohmann-json3" -DJSON_BuildTests=OFF -DJSON_Install=ON

libs_done=$(date +%s)
echo "build-web: libraries ready after $((libs_done - start)) s"

# The art: the native art builder writes the same resource folder the native game reads.
native="${MORVASSO_WEB_NATIVE_BUILD:-$build/native}"
if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/native.log" 2>&1 ||
    { tail -40 "$build/native.log"; exit 1; }
fi
echo "build-web: building the art and the profile table"
cmake --build "$native" -j"$jobs" --target morvasso_resources morvasso_profiletable >>"$build/native.log" 2>&1 ||
  { tail -40 "$build/native.log"; exit 1; }
mkdir -p "$build/generated"
"$native/tools/profiletable/morvasso_profiletable" "$root/resources/manifest.json" \
  "$build/generated/ProfileAssetsTable.cpp.new" "$build/generated/art-files.txt"
if ! cmp -s "$build/generated/ProfileAssetsTable.cpp.new" "$build/generated/ProfileAssetsTable.cpp"; then
  mv "$build/generated/ProfileAssetsTable.cpp.new" "$build/generated/ProfileAssetsTable.cpp"
else
  rm "$build/generated/ProfileAssetsTable.cpp.new"
fi
art_done=$(date +%s)

echo "build-web: building the game for WebAssembly"
game="$build/game"
export EM_PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
emcmake cmake -S "$root" -B "$game" "${common[@]}" -DMORVASSO_WEB_NATIVE_BUILD="$native" \
  -DMORVASSO_WEB_PROFILE_TABLE="$build/generated/ProfileAssetsTable.cpp" \
  -DMORVASSO_WEB_ART_FILES="$build/generated/art-files.txt" \
  >"$build/game.log" 2>&1 || { tail -40 "$build/game.log"; exit 1; }
cmake --build "$game" -j"$jobs" --target morvasso_web morvasso_web_verifier >>"$build/game.log" 2>&1 ||
  { grep -E "error|Error" "$build/game.log" | head -40; exit 1; }

dist="$build/dist"
rm -rf "$dist.new"
mkdir -p "$dist.new"
for f in index.html morvasso.js morvasso.wasm; do
  cp "$game/host/web/$f" "$dist.new/$f"
done
cp "$game/host/web/packs/"morvasso-* "$dist.new/"
rm -rf "$dist"
mv "$dist.new" "$dist"
# The verifier of the page's races, for the service (not served to browsers).
mkdir -p "$build/verifier"
cp "$game/host/verifier/morvasso-verifier.js" "$build/verifier/morvasso-verifier.js.new"
mv "$build/verifier/morvasso-verifier.js.new" "$build/verifier/morvasso-verifier.js"
cp "$game/host/web/web-physics-build.txt" "$build/verifier/physics_build"
end=$(date +%s)
echo "build-web: libraries $((libs_done - start)) s, art $((art_done - libs_done)) s, game $((end - art_done)) s"
echo "build-web: the page is in $dist"
ls -l "$dist"
