#!/usr/bin/env bash
# Installs every Debian package the build, the program and its tests need.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libfltk1.3-dev libsqlite3-dev libassimp-dev libglm-dev libstb-dev libepoxy-dev
  libgtest-dev googletest
  libgl1-mesa-dri mesa-utils libgtk2.0-0
  xdg-utils
  xvfb xdotool x11-utils x11-apps imagemagick xclip fonts-wqy-microhei
  sqlite3 python3
  g++-mingw-w64-x86-64
  clang clang-format libclang-rt-14-dev git
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
