#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
# Its build directory is its own (build-app/, or "$QLM_BUILD_DIR-app"), apart from the Debug tree of
# scripts/test.sh, so that neither command rebuilds the other's.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
qlm_install_missing "${QLM_BUILD_PACKAGES[@]}" "${QLM_RUNTIME_PACKAGES[@]}"
builddir="${QLM_BUILD_DIR:-build}-app"
cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QLM_CMAKE_ARGS:-}
cmake --build "$builddir" --target quillmere -j"$(nproc)"
exec "./$builddir/src/quillmere" "$@"
