#!/usr/bin/env bash
# The fused multiply-add check finds a contracted multiply-add, and passes the same code
# compiled with contraction off: a check that could not fail would prove nothing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
check="$here/../../scripts/check-no-fma.sh"
cc="${CC:-cc}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
case "$(uname -m)" in
  x86_64) fma=(-mfma) ;;
  *) fma=() ;;
esac
"$cc" -O2 "${fma[@]}" -ffp-contract=fast -c "$here/fma_fixture.c" -o "$work/fused.o"
"$cc" -O2 "${fma[@]}" -ffp-contract=off -c "$here/fma_fixture.c" -o "$work/plain.o"
if "$check" --files "$work/fused.o" >/dev/null 2>&1; then
  echo "the check passed an object that holds a fused multiply-add" >&2
  exit 1
fi
"$check" --files "$work/plain.o"
