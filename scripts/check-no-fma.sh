#!/usr/bin/env bash
# Fails when the simulation's object code holds a fused multiply-add instruction: a fused
# multiply-add rounds once where the plain pair rounds twice, so a build that contracts
# some products ends races differently from one that does not, and the leaderboard's
# re-simulation could no longer agree with the player's machine.
#
# usage: scripts/check-no-fma.sh BUILD_DIR
#        scripts/check-no-fma.sh --files OBJECT...
# Checks the engine, the game, the hosts' race tools and the verifier as built there, and
# the Box2D library the verifier runs with; or just the files named.
set -euo pipefail
build="${1:?usage: check-no-fma.sh BUILD_DIR | --files OBJECT...}"
objects=()
if [ "$build" = "--files" ]; then
  shift
  objects=("$@")
else

libs=(
  engine/libmorvasso_engine.a
  Classes/libmorvasso_game.a
  host/common/libmorvasso_host_tools.a
  host/headless/libmorvasso_headless_core.a
  host/verifier/libmorvasso_verifier_core.a
)
verifier="$build/host/verifier/morvasso-verifier"

for lib in "${libs[@]}"; do
  if [ ! -f "$build/$lib" ]; then
    echo "check-no-fma: $build/$lib is missing; build first" >&2
    exit 2
  fi
  objects+=("$build/$lib")
done
box2d="$(ldd "$verifier" 2>/dev/null | awk '/libbox2d/ {print $3}')"
if [ -n "$box2d" ]; then
  objects+=("$box2d")
fi
fi

# x86-64: vfmadd*/vfmsub*/vfnmadd*/vfnmsub* (FMA3), vfmaddsub*, FMA4 forms;
# AArch64: fmadd/fmsub/fnmadd/fnmsub and the vector fmla/fmls.
pattern='\s(v?f(n)?m(add|sub)(sub|add)?[0-9]*[a-z]*|fmla|fmls)\s'
found=0
for obj in "${objects[@]}"; do
  hits="$(objdump -d --no-show-raw-insn "$obj" | grep -E "$pattern" || true)"
  if [ -n "$hits" ]; then
    echo "check-no-fma: fused multiply-add in $obj:" >&2
    echo "$hits" | head -5 >&2
    found=1
  fi
done
if [ "$found" -ne 0 ]; then
  exit 1
fi
echo "check-no-fma: no fused multiply-add in ${#objects[@]} libraries"
