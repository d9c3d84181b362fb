#!/usr/bin/env bash
# Installs the Debian packages Dravenmoss needs: to build and run it, and with
# --test also the tools its tests use (GoogleTest, Xvfb and the desktop
# drivers, clang for fuzzing, the MinGW cross compiler, clang-format, the
# validators of the menu entry and its metadata).
# Safe to run again: only what is missing is installed.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libfltk1.3-dev libsqlite3-dev libassimp-dev libglm-dev libstb-dev libepoxy-dev
  libegl-dev libegl-mesa0 libpng-dev
  libgl1-mesa-dri libgtk2.0-0
  xdg-utils fonts-wqy-microhei
)
if [ "${1:-}" = --test ]; then
  packages+=(
    libgtest-dev googletest zlib1g-dev
    mesa-utils xvfb xdotool x11-utils x11-apps imagemagick xclip
    sqlite3 python3
    desktop-file-utils appstream
    g++-mingw-w64-x86-64
    clang clang-format libclang-rt-14-dev git
  )
fi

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
