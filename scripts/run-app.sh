#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
qlm_install_missing "${QLM_BUILD_PACKAGES[@]}" "${QLM_RUNTIME_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QLM_CMAKE_ARGS:-}
cmake --build build --target quillmere -j"$(nproc)"
exec ./build/src/quillmere "$@"
