#!/usr/bin/env bash
# check-install.sh BUILD: installs the build into a temporary prefix, moves that prefix
# elsewhere and checks that the moved game still finds its data, starts in a virtual X
# window with a quiet terminal and its log in the state folder, and that without its data
# it names the folder it looked in and exits 1.
set -euo pipefail
build=$1
tmp=$(mktemp -d /tmp/morvasso-install-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$tmp/first" > "$tmp/install.txt"
mv "$tmp/first" "$tmp/moved"
prefix=$tmp/moved
id=com.ondrava.morvasso

for file in bin/morvasso bin/morvasso-leaderboard bin/morvasso-verifier share/morvasso/physics_build \
    share/man/man1/morvasso-verifier.1 share/morvasso/fonts/arial.ttf share/morvasso/click.mp3 share/morvasso/window_icon.png \
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$id.svg \
    share/man/man6/morvasso.6 share/man/man8/morvasso-leaderboard.8; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/morvasso" ] || fail "bin/morvasso is not executable"
# The installed verifier finds the installed data and names the build the game records with.
[ "$("$prefix/bin/morvasso-verifier" --build-id)" = "$(cat "$prefix/share/morvasso/physics_build")" ] ||
  fail "the installed morvasso-verifier names another physics build than share/morvasso/physics_build"
[ ! -e "$prefix/share/morvasso/contact" ] || fail "the art contact sheets are installed"
# Each theme icon is a PNG of its folder's size: width and height from the IHDR chunk.
for size in 16 22 24 32 48 64 128 256 512; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "${size}x${size} icon is ${w}x${h}"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is no SVG"
if grep -q '\${' "$prefix/share/icons/hicolor/scalable/apps/$id.svg"; then
  fail "the scalable icon has unfilled variables"
fi

# --version: the version, then the moved data folder.
version=$("$prefix/bin/morvasso" --version)
[ "$(sed -n 1p <<<"$version")" = "morvasso $(sed -n 's/^project(Morvasso VERSION \([0-9.]*\).*/\1/p' \
  "$(dirname "$0")/../../CMakeLists.txt")" ] || fail "--version said: $version"
[ "$(sed -n 2p <<<"$version")" = "$prefix/share/morvasso" ] || fail "--version found data at: $version"

# A short run in a window: exit 0, nothing from the game on the terminal, the log kept.
if command -v xvfb-run > /dev/null 2>&1; then
  mkdir -p "$tmp/state"
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" SDL_AUDIODRIVER=dummy XDG_STATE_HOME="$tmp/state" \
    xvfb-run -a -s '-screen 0 1024x768x24' "$prefix/bin/morvasso" --data-dir "$tmp/data" \
    --quit-after 120 --screenshot-after 110 "$tmp/shot.png" > "$tmp/terminal.txt" 2>&1 ||
    { cat "$tmp/terminal.txt"; fail "the moved game did not run"; }
  [ -s "$tmp/shot.png" ] || fail "no screenshot"
  log=$tmp/state/morvasso/morvasso.log
  [ -s "$log" ] || fail "no log in $tmp/state/morvasso"
  grep -q 'GameApp :: applicationDidFinishLaunching' "$log" || fail "the log lacks the game's lines"
  if grep -q 'morvasso: ' "$tmp/terminal.txt"; then
    cat "$tmp/terminal.txt"; fail "the terminal got lines from the game"
  fi
  if grep -q 'warning' "$log"; then
    grep 'warning' "$log"; fail "the moved game logged warnings"
  fi
  # --verbose: the same lines reach the terminal as well.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" SDL_AUDIODRIVER=dummy XDG_STATE_HOME="$tmp/state" \
    xvfb-run -a -s '-screen 0 1024x768x24' "$prefix/bin/morvasso" --data-dir "$tmp/data" --verbose \
    --quit-after 30 > "$tmp/verbose.txt" 2>&1 || { cat "$tmp/verbose.txt"; fail "the verbose run failed"; }
  grep -q 'morvasso: GameApp :: applicationDidFinishLaunching' "$tmp/verbose.txt" ||
    fail "--verbose did not print the log: $(head -5 "$tmp/verbose.txt")"
else
  echo "xvfb-run is not installed: the window run is left out"
fi

# Without its data the game says where it looked and exits 1.
mv "$prefix/share/morvasso" "$tmp/data-elsewhere"
set +e
"$prefix/bin/morvasso" --size 320x240 > "$tmp/nodata.txt" 2>&1
code=$?
set -e
[ "$code" = 1 ] || fail "without data the game exited $code"
grep -qF "$prefix/share/morvasso" "$tmp/nodata.txt" || fail "the message does not name the folder: $(cat "$tmp/nodata.txt")"
# --resources still points it at data anywhere.
[ "$("$prefix/bin/morvasso" --resources "$tmp/data-elsewhere" --version | sed -n 2p)" = "$tmp/data-elsewhere" ] ||
  fail "--resources was not used"
echo "installed tree at $prefix works after the move"
