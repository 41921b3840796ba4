#!/usr/bin/env bash
# Builds the start-up probes and measures them under a virtual X server.
#   bench/startup/run.sh [build dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
RUNS=${2:-15}
# The real start reads the course: the demo course is laid out beside the
# programs first, and a start without its lesson database is not measured.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANTA_BUILD_DEMO=ON >/dev/null
cmake --build "$BUILD" -j 6 --target Corvanta corvanta_startup_probe bare_startup_probe startup_bench demo_course
if [ ! -f "$BUILD/program/pic/lianxi/dc.bmp" ]; then
  echo "run.sh: no lesson database in $BUILD/program after building the demo course" >&2
  exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$BUILD/bench/startup/startup_bench" "$BUILD/program" \
  "$BUILD/bench/startup/corvanta_startup_probe" "$BUILD/bench/startup/bare_startup_probe" "$RUNS"
