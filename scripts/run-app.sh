#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
#   QLM_JOBS       parallel build jobs (default: the number of processors)
# Its build directory is its own (build-app/, or "$QLM_BUILD_DIR-app"), apart from the Debug tree of
# scripts/test.sh, so that neither command rebuilds the other's.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
qlm_install_missing "${QLM_BUILD_PACKAGES[@]}" "${QLM_RUNTIME_PACKAGES[@]}"
builddir="${QLM_BUILD_DIR:-build}-app"
jobs="${QLM_JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "QLM_JOBS must be a positive whole number, not '$jobs'" >&2
  exit 2
fi
cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QLM_CMAKE_ARGS:-}
cmake --build "$builddir" --target quillmere -j"$jobs"
exec "./$builddir/src/quillmere" "$@"
