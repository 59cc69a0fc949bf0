#!/usr/bin/env bash
# check-deb.sh BUILD: CPack makes the .deb and its contents list holds the programs, the
# data, the desktop entry, the metainfo, the icons and the man pages under /usr, with the
# package fields a Debian system needs.
set -euo pipefail
build=$1
tmp=$(mktemp -d /tmp/morvasso-deb-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" > "$tmp/cpack.txt" 2>&1) ||
  { cat "$tmp/cpack.txt"; fail "cpack failed"; }
mapfile -t debs < <(find "$tmp/out" -maxdepth 1 -name 'morvasso_*.deb')
[ "${#debs[@]}" = 1 ] || fail "expected one morvasso_*.deb, found ${#debs[@]}"
deb=${debs[0]}
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' > "$tmp/contents.txt"

id=com.ondrava.morvasso
expected=(/usr/bin/morvasso /usr/bin/morvasso-leaderboard /usr/bin/morvasso-verifier
  /usr/share/morvasso/physics_build /usr/share/man/man1/morvasso-verifier.1
  /usr/share/morvasso/fonts/arial.ttf /usr/share/morvasso/window_icon.png /usr/share/morvasso/bg_01.wav
  /usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/$id.svg
  /usr/share/man/man6/morvasso.6 /usr/share/man/man8/morvasso-leaderboard.8)
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for file in "${expected[@]}"; do
  grep -qxF "$file" "$tmp/contents.txt" || fail "$file is not in the package"
done
outside=$(grep -v '^/usr/' "$tmp/contents.txt" | grep -v '^/$' || true)
if [ -n "$outside" ]; then
  fail "files outside /usr: $(head -3 <<<"$outside")"
fi
grep -q '/share/morvasso/\(contact\|icons\)/' "$tmp/contents.txt" && fail "art contact sheets or a second icon tree are packaged"
[ "$(dpkg-deb -f "$deb" Package)" = morvasso ] || fail "wrong package name"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "wrong section"
# The shared-library dependencies were worked out (SDL, Box2D and the rest).
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libbox2d; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
echo "$(basename "$deb"): $(wc -l < "$tmp/contents.txt") entries, $(stat -c %s "$deb") bytes"
