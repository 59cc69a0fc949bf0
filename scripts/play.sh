#!/usr/bin/env bash
# Installs what the build needs, builds Morvasso and starts it: the desktop window when
# the desktop host is built and a display is there, else the headless host on a short
# demonstration script that prints what the game shows.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

if [ -x build/host/desktop/morvasso ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec build/host/desktop/morvasso "$@"
fi

if [ ! -x build/host/desktop/morvasso ]; then
  echo "play: the desktop host is not built; running the headless host instead." >&2
else
  echo "play: no display (DISPLAY/WAYLAND_DISPLAY unset); running the headless host instead." >&2
fi
echo "play: each line below is the game's state as JSON (see README, 'Headless host');" >&2
echo "play: the game's own log (a line every race frame) goes to build/play-headless.log." >&2
status=0
build/host/headless/morvasso-headless --script - "$@" 2>build/play-headless.log <<'SCRIPT' || status=$?
# Through both splashes to the main menu, then a juice race with the throttle held.
wait 600
dump
race juice
wait 2
tap 240 160
wait 30
touch 432 160
wait 1
move 432 220
wait 240
dump
release
wait 60
dump
SCRIPT
if [ "$status" -ne 0 ]; then
  echo "play: the headless host stopped with exit code $status; the end of its log:" >&2
  tail -n 40 build/play-headless.log >&2
fi
exit "$status"
