#!/usr/bin/env bash
# Installs the Debian packages Dravenmoss needs: to build and run it, and with
# --test also the tools its tests use (GoogleTest, Xvfb and the desktop
# drivers, clang for fuzzing, the MinGW cross compiler, clang-format, the
# validators of the menu entry and its metadata, the desktop's thumbnail
# consumers and the package's checker, and for the Windows build NSIS and
# Wine). --windows installs only what the Windows build needs.
# Safe to run again: only what is missing is installed.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libfltk1.3-dev libsqlite3-dev libpq-dev libassimp-dev libglm-dev libstb-dev libepoxy-dev
  libegl-dev libegl-mesa0 libpng-dev libarchive-dev libexpat1-dev
  libgl1-mesa-dri libgtk2.0-0
  xdg-utils fonts-wqy-microhei
)
windows_packages=(
  cmake g++-mingw-w64-x86-64-posix googletest libglm-dev libstb-dev nsis wine64 wine
)
if [ "${1:-}" = --windows ]; then
  packages=("${windows_packages[@]}")
fi
if [ "${1:-}" = --test ]; then
  packages+=(
    libgtest-dev googletest zlib1g-dev
    mesa-utils xvfb xdotool x11-utils x11-apps imagemagick xclip
    sqlite3 python3 python3-jsonschema
    postgresql
    desktop-file-utils appstream
    tumbler dbus python3-gi gir1.2-gnomedesktop-3.0 bubblewrap shared-mime-info libglib2.0-bin
    lintian man-db
    g++-mingw-w64-x86-64
    clang clang-format libclang-rt-14-dev git
    "${windows_packages[@]}"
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

# The PostgreSQL server is only a test tool here: its tests start a private
# one (tests/pg/test-server.sh). So the package must create no cluster, and
# nothing may start as a service while it installs.
policy_added=0
installing_server=0
if printf '%s\n' "${missing[@]}" | grep -q '^postgresql'; then
  installing_server=1
  "${sudo_cmd[@]}" mkdir -p /etc/postgresql-common
  if ! grep -qs '^create_main_cluster *= *false' /etc/postgresql-common/createcluster.conf; then
    echo 'create_main_cluster = false' | "${sudo_cmd[@]}" tee -a /etc/postgresql-common/createcluster.conf >/dev/null
  fi
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee /usr/sbin/policy-rc.d >/dev/null
    "${sudo_cmd[@]}" chmod 755 /usr/sbin/policy-rc.d
    policy_added=1
  fi
fi
remove_policy() { [ "$policy_added" = 0 ] || "${sudo_cmd[@]}" rm -f /usr/sbin/policy-rc.d; }
trap remove_policy EXIT

"${sudo_cmd[@]}" apt-get update -qq
# --force-confold: a createcluster.conf written above is kept, not asked about.
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
  -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}"
# Nor is it left to start at the next boot.
if [ "$installing_server" = 1 ] && command -v systemctl >/dev/null; then
  "${sudo_cmd[@]}" systemctl disable --quiet postgresql 2>/dev/null || true
fi
