#!/usr/bin/env bash
# desktop_window.sh [EXE] [IDLE_SECONDS] [RACE_FRAMES]: the windowed game under a virtual X
# server, measured from outside as a player would run it.
#  - idle main menu: CPU of the game process (and of the X server) over IDLE_SECONDS
#    while the menu sits untouched after the splashes;
#  - a juice race driven with the Up key for RACE_FRAMES frames: main-thread CPU per frame
#    (p50, p99) as the game's log reports it, and how many frames were drawn;
#  - heap allocations are counted by tests/race (ctest -R SteadyRace), not here.
set -euo pipefail
exe=${1:-build/host/desktop/morvasso}
idle=${2:-10}
race=${3:-1200}
tmp=$(mktemp -d /tmp/morvasso-bench-XXXXXX)
cleanup() {
  [ -n "${game:-}" ] && kill "$game" 2> /dev/null || true
  [ -n "${xserver:-}" ] && kill "$xserver" 2> /dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$tmp/display" 2> /dev/null &
xserver=$!
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
display=:$(cat "$tmp/display")

# Splashes (about 11 s), answer the name question, sit on the menu, then race (the first
# Enter shows the focus ring on the juice button, the second presses it).
idleFrames=$((idle * 60 + 240))
cat > "$tmp/play.txt" << SCRIPT
wait 660
key Return
wait $idleFrames
key Return
wait 5
key Return
wait 60
keydown Up
wait $race
keyup Up
quit
SCRIPT
DISPLAY=$display SDL_AUDIODRIVER=dummy XDG_STATE_HOME="$tmp/state" \
  "$exe" --size 800x480 --data-dir "$tmp/data" --script "$tmp/play.txt" > "$tmp/terminal.txt" 2>&1 &
game=$!
sleep 15 # past the splashes and the name question: the menu is up and untouched
g0=$(ticks "$game") x0=$(ticks "$xserver")
sleep "$idle"
g1=$(ticks "$game") x1=$(ticks "$xserver")
wait "$game" || { cat "$tmp/terminal.txt"; echo "the game failed"; exit 1; }
game=""
awk -v g=$((g1 - g0)) -v x=$((x1 - x0)) -v hz="$hz" -v s="$idle" 'BEGIN {
  printf "idle main menu: game %.1f %% of a core, X server %.1f %% (over %d s)\n", 100 * g / hz / s, 100 * x / hz / s, s }'
grep -o 'race frames.*' "$tmp/state/morvasso/morvasso.log" | tail -1
