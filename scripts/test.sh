#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
qlm_install_missing "${QLM_BUILD_PACKAGES[@]}" "${QLM_RUNTIME_PACKAGES[@]}" "${QLM_TEST_PACKAGES[@]}"
builddir="${QLM_BUILD_DIR:-build}"
cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE=Debug ${QLM_CMAKE_ARGS:-}
cmake --build "$builddir" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd "$builddir"
ctest --output-on-failure -j"$(nproc)" --timeout 300
