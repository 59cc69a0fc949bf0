#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer in
# its own build directory and runs the whole test suite there. Any report fails the run:
# UBSan and ASan stop at the first error, LSan checks every test process at its exit.
#
#   scripts/sanitize.sh              build and test (SANITIZE_JOBS parallel jobs, default nproc)
#   SANITIZE_BUILD_DIR=DIR scripts/sanitize.sh
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}"
JOBS="${SANITIZE_JOBS:-$(nproc)}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Leaks of libraries that keep process-long caches on purpose and never free them (the
# art builder's font lookup goes through fontconfig). Our own code is never suppressed.
mkdir -p "$BUILD"
cat >"$BUILD/lsan.supp" <<'SUPP'
leak:libfontconfig.so
SUPP
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$BUILD/lsan.supp:print_suppressions=0}"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVASSO_SANITIZE=ON >/dev/null
cmake --build "$BUILD" -j"$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS"
