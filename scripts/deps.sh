#!/usr/bin/env bash
# The one list of Debian packages the project needs. Sourced by the build and test scripts;
# installs whatever is missing (as root, or through sudo when available).
set -euo pipefail

QLM_BUILD_PACKAGES=(
  cmake clang ninja-build pkg-config
  qt6-base-dev qt6-declarative-dev qt6-multimedia-dev qt6-websockets-dev qt6-httpserver-dev
  qcoro-qt6-dev qtkeychain-qt6-dev libsqlite3-dev libicu-dev
)
QLM_RUNTIME_PACKAGES=(
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-dialogs
  qml6-module-qtquick-shapes qml6-module-qtqml-workerscript qml6-module-qtqml-models
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  fonts-noto-cjk fonts-inter fonts-noto-color-emoji
)
QLM_TEST_PACKAGES=(
  qml6-module-qttest xvfb xauth dbus tzdata
)

# g++ 12 destroys some temporaries of a co_await expression twice (a lambda or braced value
# passed by value to a coroutine), which corrupts the heap; clang builds these correctly.
export CC="${CC:-clang}"
export CXX="${CXX:-clang++}"

qlm_install_missing() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}
