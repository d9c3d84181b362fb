#!/usr/bin/env bash
# Installs what is missing, builds, and starts Dravenmoss in build/, which
# holds a config.ini and the shaders beside the executable.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
# The program alone: the tests and their tools are the test command's.
./scripts/build.sh build -DBUILD_TESTING=OFF
cd build
exec ./dravenmoss
