#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test Morvasso.
# Safe to run again: apt-get skips what is already installed.
#   scripts/install-deps.sh [--no-web]
# --no-web leaves out the browser build's compiler and the browser its tests drive.
set -euo pipefail

with_web=1
for arg in "$@"; do
  case "$arg" in
    --no-web) with_web=0 ;;
    *) echo "install-deps: unknown option $arg" >&2; exit 2 ;;
  esac
done

PACKAGES=(
  # toolchain
  build-essential cmake pkg-config git clang clang-14 libclang-rt-14-dev clang-format
  # engine and game
  libbox2d-dev libpng-dev zlib1g-dev libfreetype-dev fonts-liberation libplist-dev
  # fallback fonts for text the game's font lacks (Japanese and Chinese names, emoji),
  # found through fontconfig
  libfontconfig-dev fonts-droid-fallback fonts-dejavu-core fonts-symbola
  # drawing, window, sound
  libsdl2-dev libsdl2-mixer-dev libegl-dev libgles-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  libgbm-dev xvfb xauth
  # art build
  librsvg2-dev libcairo2-dev libstb-dev libmp3lame-dev
  # leaderboard
  libcurl4-openssl-dev libsqlite3-dev libcpp-httplib-dev nlohmann-json3-dev libhiredis-dev redis-server
  libssl-dev
  # leaderboard service: HTTP on Boost.Beast/Asio, name normalisation, compressed static files
  libboost1.81-dev libicu-dev libbrotli-dev
  # checks the service's systemd unit (systemd-analyze)
  systemd
  # android bridge (jni.h and a JVM for its tests)
  openjdk-17-jdk-headless
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev valgrind
  # packaging and its checks: man pages, desktop entry, AppStream metainfo, the .deb
  groff-base desktop-file-utils appstream dpkg-dev
  # sound checks: sox reads what SDL's disk audio driver writes
  sox libsox-fmt-all
)
# The browser build (scripts/build-web.sh): emscripten, dpkg-source to unpack the Debian
# sources of the libraries it compiles, node for emscripten and the page's tests, and
# Chromium to run the page headless in those tests.
WEB_PACKAGES=(emscripten dpkg-dev debian-archive-keyring nodejs chromium)
if [ "$with_web" -eq 1 ]; then
  PACKAGES+=("${WEB_PACKAGES[@]}")
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
