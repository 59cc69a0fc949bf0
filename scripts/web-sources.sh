#!/usr/bin/env bash
# Fetches the Debian source packages of the C libraries the web build compiles to
# WebAssembly, through an apt configuration of its own under the web build folder: its own
# sources list (deb-src lines for the suites this machine runs), lists and cache. The
# system's apt set-up is read, never changed, and nothing here needs root.
#   web-sources.sh BUILD_DIR SOURCE[:BINARY]...
# A source is fetched at the version of its installed BINARY package where there is one, so
# the browser runs the same library code as the native game; else at the newest version.
# Each is unpacked once into BUILD_DIR/src/<source>; a second run reuses it.
set -euo pipefail
build="$1"
shift
apt_dir="$build/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/etc/sources.list.d" \
  "$apt_dir/etc/preferences.d" "$apt_dir/state" "$build/src"

# The suites and keyring of the system's own Debian sources, as deb-src lines.
codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
{
  echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename main"
  echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename-updates main"
  echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $codename-security main"
} >"$apt_dir/etc/sources.list"

apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/etc/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/etc/sources.list.d"
  -o "Dir::Etc::Preferences=$apt_dir/etc/preferences"
  -o "Dir::Etc::PreferencesParts=$apt_dir/etc/preferences.d"
  -o "Dir::State=$apt_dir/state"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::State::status=/var/lib/dpkg/status"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Cache::pkgcache=$apt_dir/cache/pkgcache.bin"
  -o "Dir::Cache::srcpkgcache=$apt_dir/cache/srcpkgcache.bin"
  -o "APT::Sandbox::User=$(id -un)"
)

need_update=0
for spec in "$@"; do
  [ -f "$build/src/${spec%%:*}/.unpacked" ] || need_update=1
done
[ "$need_update" -eq 1 ] || exit 0

# Lists older than a day are fetched again; otherwise the run works offline.
if [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mtime -1 2>/dev/null)" ]; then
  echo "web-sources: updating the private source lists"
  apt-get "${apt_opts[@]}" -qq update
fi

for spec in "$@"; do
  p="${spec%%:*}"
  binary="${spec#*:}"
  dest="$build/src/$p"
  [ -f "$dest/.unpacked" ] && continue
  version=""
  if [ "$binary" != "$spec" ]; then
    version="$(dpkg-query -W -f='${source:Version}' "$binary" 2>/dev/null || true)"
  fi
  rm -rf "$dest" "$build/src/.fetch-$p"
  mkdir -p "$build/src/.fetch-$p"
  # The installed version first, then every version the lists know, newest first: a mirror
  # may list a version whose files it no longer (or not yet) serves.
  candidates=()
  [ -n "$version" ] && candidates+=("$version")
  while read -r v; do
    [ -n "$v" ] && [ "$v" != "$version" ] && candidates+=("$v")
  done < <(apt-cache "${apt_opts[@]}" showsrc "$p" 2>/dev/null | sed -n 's/^Version: //p' |
    sort -u | while read -r v; do echo "$v"; done | sort -r -V)
  fetched=0
  for v in "${candidates[@]}"; do
    rm -rf "$build/src/.fetch-$p" && mkdir -p "$build/src/.fetch-$p"
    echo "web-sources: fetching the Debian source of $p $v"
    if (cd "$build/src/.fetch-$p" && apt-get "${apt_opts[@]}" -qq source "$p=$v" >/dev/null 2>&1); then
      fetched=1
      break
    fi
  done
  if [ "$fetched" -eq 0 ]; then
    echo "web-sources: no version of $p could be fetched (tried: ${candidates[*]:-none})" >&2
    exit 1
  fi
  unpacked="$(find "$build/src/.fetch-$p" -mindepth 1 -maxdepth 1 -type d | head -n1)"
  if [ -z "$unpacked" ]; then
    echo "web-sources: apt-get source $p left no source tree" >&2
    exit 1
  fi
  mv "$unpacked" "$dest"
  rm -rf "$build/src/.fetch-$p"
  touch "$dest/.unpacked"
done
