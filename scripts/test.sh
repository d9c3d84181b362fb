#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, the
# same suite under AddressSanitizer + UndefinedBehaviorSanitizer, and each fuzz
# target for a bounded time. Tests that need a display run under a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
./scripts/setup.sh --test

echo "== normal build"
./scripts/build.sh build -DBUILD_TESTING=ON
./scripts/xrun.sh -- ctest --test-dir build --output-on-failure -j4

echo "== sanitizer build"
./scripts/build.sh build-asan -DBUILD_TESTING=ON -DDRAVENMOSS_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0 \
LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ./scripts/xrun.sh -- ctest --test-dir build-asan --output-on-failure -j4 -LE fuzz

echo "== fuzz targets"
CC=clang CXX=clang++ ./scripts/build.sh build-fuzz -DBUILD_TESTING=ON -DDRAVENMOSS_FUZZ=ON -DDRAVENMOSS_FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
ctest --test-dir build-fuzz --output-on-failure -j4 -L fuzz

# The Windows build, under Wine, joins these once the fingerprints' and the
# archives' libraries build for Windows (README, "Windows"):
#   ./scripts/build-windows.sh
#   ./scripts/xrun.sh -- tests/windows/run-tests.sh build-windows
#   ./scripts/xrun.sh -- tests/windows/install-journey.sh build-windows
