#!/usr/bin/env bash
# check-man-pages.sh PROGRAM PAGE [PROGRAM PAGE ...]: every option a program's --help names
# is documented in its man page, every option the page documents is one the program takes,
# and groff formats the page without a warning.
set -euo pipefail
status=0
while [ $# -ge 2 ]; do
  program=$1 page=$2
  shift 2
  help=$("$program" --help)
  # Options named in the help text, and the option headings of the page (.TP then .B/.BI).
  mapfile -t offered < <(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
  mapfile -t documented < <(awk 'prev == ".TP" { print } { prev = $1 }' "$page" |
    grep -o -- '\\-\\-[a-z][a-z\\-]*' | sed 's/\\-/-/g' | sort -u)
  if [ "${#offered[@]}" -eq 0 ]; then
    echo "$program --help names no options"; status=1
  fi
  for option in "${offered[@]}"; do
    if ! grep -qx -- "$option" <<<"$(printf '%s\n' "${documented[@]}")"; then
      echo "$page: $option (from $(basename "$program") --help) is not documented"; status=1
    fi
  done
  for option in "${documented[@]}"; do
    if ! grep -qx -- "$option" <<<"$(printf '%s\n' "${offered[@]}")"; then
      echo "$page: documents $option, which $(basename "$program") --help does not name"; status=1
    fi
  done
  warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z "$page" 2>&1 || true)
  if [ -n "$warnings" ]; then
    echo "$page: groff warns:"; echo "$warnings"; status=1
  fi
done
exit $status
