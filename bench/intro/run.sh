#!/usr/bin/env bash
# Builds the openings benchmark and runs it on the demo course under a virtual X server.
#   bench/intro/run.sh [build dir] [openings]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
OPENINGS=${2:-20}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j 6 --target intro_openings_bench demo_course corvanta_webview
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD/bench/intro/intro_openings_bench" "$BUILD/program" "$OPENINGS"
