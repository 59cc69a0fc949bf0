#!/usr/bin/env bash
# The service's systemd unit is valid (systemd-analyze verify, with the built binary in
# place of the installed one) and keeps its hardening (exposure at most 2.0 of 10; systemd counts it in tenths).
#   check-systemd-unit.sh UNIT BINARY WORKDIR
set -euo pipefail
unit="$1" binary="$2" work="$3"
if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze not found (Debian package systemd): unit not checked"
  exit 0
fi
mkdir -p "$work"
copy="$work/$(basename "$unit")"
sed "s|/usr/bin/morvasso-leaderboard|$binary|" "$unit" >"$copy"
systemd-analyze verify --man=no "$copy"
for setting in DynamicUser=yes ProtectSystem=strict StateDirectory= NoNewPrivileges=yes; do
  grep -q "^$setting" "$copy" || { echo "$unit: $setting missing"; exit 1; }
done
systemd-analyze security --offline=yes --threshold=20 "$copy" >/dev/null
