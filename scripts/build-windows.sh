#!/usr/bin/env bash
# Cross-builds the Windows program, its thumbnailer, its test programs and its
# installer into build-windows/ with MinGW-w64.
#
#   scripts/build-windows.sh [--no-installer]
#
# The libraries Debian has no Windows build of (FLTK, Assimp, SQLite) are built
# once into a cache folder and reused: $DRAVENMOSS_WINDOWS_CACHE, else
# $XDG_CACHE_HOME/dravenmoss-windows (~/.cache/...). Their sources are the
# tarballs in $DRAVENMOSS_DEPS_SOURCES, else ../shared/deps/ beside the project
# when it is there, else their upstream releases; each must match its hash.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
./scripts/setup.sh --windows

installer=1
[ "${1:-}" = --no-installer ] && installer=0

sources=${DRAVENMOSS_DEPS_SOURCES:-}
if [ -z "$sources" ] && [ -f "$root/../shared/deps/SHA256SUMS" ]; then
  sources=$(cd "$root/../shared/deps" && pwd)
fi
cache=${DRAVENMOSS_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dravenmoss-windows}
toolchain=$root/cmake/windows/mingw-w64-x86_64.cmake
jobs=${BUILD_JOBS:-$(nproc)}

# The dependency build keeps its own stamps: a second run finds everything
# done and takes a second. A change of its recipe or of the compiler starts it
# anew in a folder of its own.
recipe=$(cat cmake/windows/deps/CMakeLists.txt cmake/windows/deps/sqlite/CMakeLists.txt "$toolchain" \
         <(x86_64-w64-mingw32-g++-posix --version) | sha256sum | cut -c1-12)
deps=$cache/$recipe
echo "== Windows dependencies ($deps)"
cmake -S cmake/windows/deps -B "$deps/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_INSTALL_PREFIX="$deps/prefix" -DDRAVENMOSS_DEPS_SOURCES="$sources" >/dev/null
if ! cmake --build "$deps/build" -j"$jobs" >"$deps/build.log" 2>&1; then
  tail -40 "$deps/build.log" >&2
  echo "build-windows.sh: the dependency build failed; its log: $deps/build.log" >&2
  exit 1
fi

echo "== Windows program"
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DDRAVENMOSS_WINDOWS_DEPS="$deps/prefix" -DBUILD_TESTING=ON >/dev/null
cmake --build build-windows -j"$jobs"

if [ "$installer" = 1 ]; then
  echo "== Windows installer"
  (cd build-windows && cpack -G NSIS >/dev/null)
  ls build-windows/dravenmoss-*-win64.exe
fi
