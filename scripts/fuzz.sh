#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build directory and runs each one
# for a bounded time, starting from the committed seeds in fuzz/corpus/<target>/ and the
# binary seeds the engine's encoders write at build time.
#
#   scripts/fuzz.sh                 every target, FUZZ_SECONDS (default 20) each
#   FUZZ_SECONDS=600 scripts/fuzz.sh fuzz_png   one target, longer, by hand
#
# A crash stops the run with the failing input saved under <build>/fuzz/artifacts/; copy it
# into fuzz/corpus/<target>/ as a regression input once the parser is fixed. Every committed
# input is replayed first, so a regression fails at once.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_EACH="${FUZZ_SECONDS:-20}"
JOBS="${FUZZ_JOBS:-$(nproc)}"
TARGETS=(fuzz_sprite_sheet_plist fuzz_pvr_ccz fuzz_png fuzz_saved_game
         fuzz_leaderboard_service fuzz_leaderboard_reply fuzz_replay fuzz_window_state
         fuzz_ghost_file fuzz_race_input)
if [ "$#" -gt 0 ]; then TARGETS=("$@"); fi

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMORVASSO_FUZZ=ON >/dev/null
fi
cmake --build "$BUILD" --target fuzz_all -j"$JOBS" >/dev/null

ARTIFACTS="$BUILD/fuzz/artifacts"
mkdir -p "$ARTIFACTS"
status=0
summary=()
for target in "${TARGETS[@]}"; do
  exe="$BUILD/fuzz/$target"
  if [ ! -x "$exe" ]; then
    status=1
    summary+=("$target: NOT BUILT (its library is missing from this tree)")
    continue
  fi
  seeds="$ROOT/fuzz/corpus/$target"
  generated="$BUILD/fuzz/seeds/$target"
  work="$BUILD/fuzz/work/$target"
  mkdir -p "$work"
  dirs=("$work")
  [ -d "$seeds" ] && dirs+=("$seeds")
  [ -d "$generated" ] && dirs+=("$generated")

  log="$BUILD/fuzz/$target.log"
  echo "fuzz: $target for ${SECONDS_EACH}s"
  if "$exe" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=10 -max_len=65536 \
       -artifact_prefix="$ARTIFACTS/$target-" -print_final_stats=1 "${dirs[@]}" >"$log" 2>&1; then
    runs="$(grep -Eo 'Done [0-9]+ runs' "$log" | grep -Eo '[0-9]+' | tail -1)"
    summary+=("$target: ${runs:-?} executions, no failure")
  else
    status=1
    summary+=("$target: FAILED (see $log and $ARTIFACTS)")
    tail -40 "$log" >&2
  fi
done
printf 'fuzz: %s\n' "${summary[@]}"
exit "$status"
