#!/usr/bin/env bash
# Installs what is missing, builds, lays out the program directory and starts Corvanta.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The build type the tests use, so that a run after the tests rebuilds nothing.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
cd build/program
exec ./Corvanta "$@"
