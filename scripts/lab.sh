#!/usr/bin/env bash
# Installs what is missing, builds and runs the lab. Arguments go to the lab; without any the
# whole product runs: the lab with its adapters as TAP interfaces (root: through sudo when not
# root), the SIM logon over the first adapter, and the control application beside it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/bootstrap.sh
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
args=("$@")
((${#args[@]})) || args=(--tap --console)
lab=(build/default/bin/kranlab "${args[@]}")
if ((EUID != 0)) && [[ " ${args[*]} " == *" --tap "* ]]; then
    exec sudo "${lab[@]}"
fi
exec "${lab[@]}"
