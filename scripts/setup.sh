#!/usr/bin/env bash
# Installs every package the build, the two programs and the tests need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

DEB_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-svg-dev
  libqt6svg6 qt6-image-formats-plugins qt6-qpa-plugins
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav
  gstreamer1.0-tools libgstreamer1.0-dev
  fonts-noto-cjk
  libgtest-dev libgmock-dev googletest libbenchmark-dev libx11-dev libxcb1-dev
  mdbtools sqlite3 libsqlite3-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-utils imagemagick
  openbox desktop-file-utils appstream libxtst-dev
  espeak-ng lame sox libsox-fmt-mp3
)
# node and npm: the machine image may carry its own build, which conflicts with
# Debian's npm package, so Debian's are installed only when none is present.
command -v node >/dev/null 2>&1 || DEB_PACKAGES+=(nodejs)
command -v npm >/dev/null 2>&1 || DEB_PACKAGES+=(npm)

missing=()
for p in "${DEB_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages are pinned in package.json / package-lock.json.
if [ -f package.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
fi
