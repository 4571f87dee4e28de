#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizer preset and runs every test. The lab's own
# build (the default preset) is built too, since the compiler warns differently without the
# sanitizers and the lab must build.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
preset=${1:-asan}
bash scripts/bootstrap.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
if [[ $preset != default ]]; then
    cmake --preset default >/dev/null
    cmake --build --preset default
fi
ctest --preset "$preset" -j"$(nproc)"
