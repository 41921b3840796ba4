#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(nproc)

bash scripts/setup.sh

WERROR=OFF
if [ "${CI:-}" = "true" ]; then WERROR=ON; fi

# Main build: programs, program directory, every test.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTA_WERROR=$WERROR >/dev/null
cmake --build build -j "$JOBS"

# The storage engine once more under AddressSanitizer and UBSan: corrupt-input bugs hide there.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANTA_JET_ONLY=ON -DCORVANTA_SANITIZE=ON \
      -DCORVANTA_WERROR=$WERROR >/dev/null
cmake --build build-asan -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
# The web engine refuses to run as root with its sandbox on.
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
export CORVANTA_SOURCE_DIR="$ROOT"

status=0
(cd build-asan && ctest --output-on-failure -j "$JOBS") || status=1
(cd build && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$JOBS") || status=1
exit $status
