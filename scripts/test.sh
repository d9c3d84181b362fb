#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; tests that need a
# display run under a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build
./scripts/xrun.sh -- ctest --test-dir build --output-on-failure -j4
