#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Quick when everything is already there: apt is only touched for what is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache mold lld pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6svg6
  qcoro-qt6-dev qt6-httpserver-dev qt6-websockets-dev
  # Qt Charts' CMake package asks for Qt OpenGL's, which Debian ships apart.
  qt6-charts-dev libqt6opengl6-dev qt6-multimedia-dev qt6-connectivity-dev qtkeychain-qt6-dev
  libxlsxwriter-dev libqrencode-dev libzint-dev libgmp-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zbar-tools poppler-utils sqlite3 python3 python3-openpyxl xvfb xauth xdotool
  fonts-dejavu-core
  libzxing-dev fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
  libpocketsphinx-dev pocketsphinx-en-us pocketsphinx-testdata
  libssl-dev openssl zlib1g-dev
  qt6-image-formats-plugins
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
