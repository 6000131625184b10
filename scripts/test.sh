#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless.
#   QLM_BUILD_DIR  build directory (default build/; scripts/run-app.sh keeps its own beside it)
#   QLM_JOBS       parallel build jobs and tests (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
qlm_install_missing "${QLM_BUILD_PACKAGES[@]}" "${QLM_RUNTIME_PACKAGES[@]}" "${QLM_TEST_PACKAGES[@]}"
builddir="${QLM_BUILD_DIR:-build}"
jobs="${QLM_JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "QLM_JOBS must be a positive whole number, not '$jobs'" >&2
  exit 2
fi
cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE=Debug ${QLM_CMAKE_ARGS:-}
cmake --build "$builddir" -j"$jobs"
export QT_QPA_PLATFORM=offscreen
cd "$builddir"
ctest --output-on-failure -j"$jobs" --timeout 300
