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
# Leaks of libraries that keep process-long state on purpose and never free it: the art
# builder's font lookup goes through fontconfig, and a Java VM, once created for the JNI
# tests, lives until the process ends. Our own code is never suppressed.
mkdir -p "$BUILD"
cat >"$BUILD/lsan.supp" <<'SUPP'
leak:libfontconfig.so
leak:libjvm.so
SUPP
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$BUILD/lsan.supp:print_suppressions=0}"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVASSO_SANITIZE=ON >/dev/null

# Only what the tests run is built (every test executable and the programs the tests start),
# not the benchmarks or the desktop game: that keeps the instrumented build short enough for
# a two-core CI machine. A target is wanted when it is a test or fuzz-corpus executable
# (test_*, fuzz_*) or its name appears in CTest's list of tests (programs a test runs).
all_targets="$(cmake --build "$BUILD" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p' | sort -u)"
mentioned="$( (ctest --test-dir "$BUILD" --show-only=json-v1 | grep -oE '[A-Za-z0-9_.+-]+' |
                sed 's/_NOT_BUILT$//'; echo "$all_targets" | grep -E '^(test|fuzz)_') | sort -u)"
wanted="$(comm -12 <(echo "$all_targets") <(echo "$mentioned") | tr '\n' ' ')"
echo "sanitize: building $wanted"
# shellcheck disable=SC2086
cmake --build "$BUILD" -j"$JOBS" --target morvasso_resources $wanted
ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS"
