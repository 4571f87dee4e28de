#!/usr/bin/env bash
# The layering of docs/ARCHITECTURE.md, checked over every C and C++ file under ROOT (the
# checkout by default): the folders a folder's files may include. Prints each include that
# crosses a layer and exits 1 when there is one.
#
#   bash scripts/check_layers.sh [ROOT]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)

# A folder, then the paths its files may include (a trailing / allows the folder). Folders
# not named here (tests/) may include anything; the first matching folder rules.
rules=(
  # The miniport sees only what NDIS gives it and the records it shares with its peer.
  "driver/ driver/ interface/ platform/ndis/"
  # The records both sides of the driver's interfaces include, below both.
  "interface/ interface/ platform/ndis/kernel.h platform/ndis/ndis.h"
  "platform/ platform/"
  # The control application hosts the deliverables.
  "outside/wlconsole/ outside/ interface/ platform/win32/ modules/ chipcard/ simlogon/"
  "outside/ outside/ interface/ platform/"
  "chipcard/ chipcard/ outside/ interface/ platform/win32/"
  "simlogon/ simlogon/ chipcard/ outside/ interface/ platform/win32/"
  "modules/ modules/ chipcard/ outside/ interface/ platform/win32/"
  "setup/ setup/ outside/ interface/ platform/win32/"
  # The emulator plays the other side: it plugs into the port bus and nothing else; the agent
  # shares only the logon protocol's wire layout with its peer.
  "emulator/agent/ emulator/ interface/logon/"
  "emulator/ emulator/ platform/ndis/port_device.h"
  # The lab and the benchmarks reach the driver only as NDIS and the management driver do.
  "lab/ lab/ emulator/ outside/ interface/ platform/"
  "bench/ bench/ lab/ emulator/ outside/ interface/ platform/ chipcard/ simlogon/ modules/ setup/ tests/"
)

allowed() {  # file include
  local file=$1 include=$2 rule folder prefix
  for rule in "${rules[@]}"; do
    read -r folder prefixes <<<"$rule"
    [[ $file == "$folder"* ]] || continue
    for prefix in $prefixes; do
      if [[ $prefix == */ ]]; then
        [[ $include == "$prefix"* ]] && return 0
      else
        [[ $include == "$prefix" ]] && return 0
      fi
    done
    return 1
  done
  return 0
}

# Project includes name a path from the root; one beside the file names no folder.
project_root_include() {
  [[ $1 == */* ]] && [[ -e $root/$1 || -d $root/${1%%/*} ]]
}

broken=0
cd "$root"
while IFS= read -r -d '' file; do
  file=${file#./}
  while IFS=: read -r line include; do
    if [[ $include == *..* ]]; then
      echo "$file:$line: \"$include\" climbs out of its folder" >&2
      broken=1
    elif project_root_include "$include" && ! allowed "$file" "$include"; then
      echo "$file:$line: \"$include\" crosses the layers of docs/ARCHITECTURE.md" >&2
      broken=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" |
           sed -E 's/^([0-9]+):[^"<]*["<]([^">]+)[">].*/\1:\2/')
done < <(find . \( -path ./build -o -path ./.git \) -prune -o -type f \
           \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0)
exit $broken
