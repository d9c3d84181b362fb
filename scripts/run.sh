#!/usr/bin/env bash
# Installs what is missing, builds, and starts Dravenmoss in build/, which
# holds a config.ini and the shaders beside the executable.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build
cd build
exec ./dravenmoss
