#!/usr/bin/env bash
# The layering check fails on each planted break and passes the tree without it: a small tree
# of the project's folders, one include planted per case.
#
#   bash tests/layers/planted_breaks.sh CHECK_SCRIPT
set -euo pipefail
check=$1
tree=$(mktemp -d "${TMPDIR:-/tmp}/w36x-layers.XXXXXX")
trap 'rm -rf "$tree"' EXIT

for header in driver/adapter/adapter.h emulator/card/card.h outside/kranman/kranman.h \
              interface/kranman/binding.h platform/ndis/ndis.h platform/ndis/port_device.h \
              platform/win32/windows.h chipcard/session.h lab/lab_world.h tests/driver/fixture.h; do
  mkdir -p "$tree/$(dirname "$header")"
  echo '#pragma once' >"$tree/$header"
done

# A file, the include planted in it, and whether the check must refuse it.
cases=(
  "driver/adapter/initialize.cpp emulator/card/card.h refused"
  "driver/adapter/initialize.cpp outside/kranman/kranman.h refused"
  "driver/adapter/initialize.cpp platform/win32/windows.h refused"
  "driver/adapter/initialize.cpp interface/kranman/binding.h accepted"
  "driver/adapter/initialize.cpp platform/ndis/ndis.h accepted"
  "emulator/card/registers.cpp driver/adapter/adapter.h refused"
  "emulator/card/registers.cpp interface/kranman/binding.h refused"
  "emulator/card/registers.cpp platform/ndis/port_device.h accepted"
  "outside/devlink/kran_comm.cpp driver/adapter/adapter.h refused"
  "outside/devlink/kran_comm.cpp interface/kranman/binding.h accepted"
  "chipcard/session.cpp emulator/card/card.h refused"
  "chipcard/session.cpp outside/kranman/kranman.h accepted"
  "interface/kranman/request_codes.h driver/adapter/adapter.h refused"
  "platform/ndis/host.cpp outside/kranman/kranman.h refused"
  "lab/kranlab.cpp driver/adapter/adapter.h refused"
  "lab/kranlab.cpp emulator/card/card.h accepted"
  "tests/driver/initialize_test.cpp driver/adapter/adapter.h accepted"
  "driver/adapter/initialize.cpp ../emulator/card/card.h refused"
)

failures=0
for c in "${cases[@]}"; do
  read -r file include expected <<<"$c"
  mkdir -p "$tree/$(dirname "$file")"
  printf '#include <vector>\n#include "%s"\n' "$include" >"$tree/$file"
  if bash "$check" "$tree" 2>/dev/null; then got=accepted; else got=refused; fi
  rm "$tree/$file"
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $file including $include was $got, expected $expected" >&2
    failures=1
  fi
done
bash "$check" "$tree" || { echo "FAIL: the tree without a planted include was refused" >&2; exit 1; }
exit $failures
