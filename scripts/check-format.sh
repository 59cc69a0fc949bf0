#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it with the
# project's .clang-format; prints the files to run `clang-format -i` on.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed"; exit 1; }
bad=()
while IFS= read -r f; do
  [ -f "$f" ] || continue
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    bad+=("$f")
  fi
done < <(git ls-files '*.cpp' '*.h' '*.cc' '*.hpp' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
if [ "${#bad[@]}" -gt 0 ]; then
  printf 'check-format: not formatted (run clang-format -i on them):\n'
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "check-format: every C++ file matches .clang-format"
