#!/usr/bin/env bash
# Installs what is missing, builds and runs the lab. Arguments go to the lab.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/bootstrap.sh
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
exec build/default/bin/kranlab "$@"
