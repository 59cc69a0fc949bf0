#!/usr/bin/env bash
# sound_clipping.sh [EXE] [RACE_FRAMES]: plays the windowed game under a virtual X server
# with SDL's disk audio driver (everything the mixer outputs goes to a file) through the
# menus, music and clicks included, and a juice race with the engine held on, then
# measures the recording with sox: peak level, and how many samples sit on full scale.
set -euo pipefail
exe=${1:-build/host/desktop/morvasso}
race=${2:-1800}
tmp=$(mktemp -d /tmp/morvasso-sound-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/play.txt" << SCRIPT
wait 660
key Return
wait 30
key Down
wait 10
key Down
wait 10
key Up
wait 10
key Up
wait 10
key Return
wait 60
keydown Up
wait $race
keyup Up
wait 30
key Space
wait 30
key Escape
wait 30
quit
SCRIPT
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/out.raw" XDG_STATE_HOME="$tmp/state" \
  xvfb-run -a -s '-screen 0 1024x768x24' "$exe" --size 800x480 --data-dir "$tmp/data" \
  --script "$tmp/play.txt" > "$tmp/terminal.txt" 2>&1 || { cat "$tmp/terminal.txt"; exit 1; }
raw=(-t raw -r 44100 -e signed -b 16 -c 2)
sox "${raw[@]}" "$tmp/out.raw" -n stats 2>&1 | grep -E 'Pk lev dB|RMS lev dB|Length s' | sed 's/  */ /g'
# Samples on full scale (-32768 or 32767), counted exactly.
clipped=$(od -An -v -td2 -w2 "$tmp/out.raw" | awk '$1 == -32768 || $1 == 32767 { n++ } END { print n + 0 }')
echo "clipped samples: $clipped"
