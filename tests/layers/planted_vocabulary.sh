#!/usr/bin/env bash
# The vocabulary check refuses a standard object or filter bit defined outside the platform's
# NDIS header and accepts their uses: one planted line per case in a small tree.
#
#   bash tests/layers/planted_vocabulary.sh CHECK_SCRIPT
set -euo pipefail
check=$1
tree=$(mktemp -d "${TMPDIR:-/tmp}/w36x-vocabulary.XXXXXX")
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/platform/ndis" "$tree/lab" "$tree/tests/driver" "$tree/emulator/card"
echo 'constexpr NDIS_OID OID_GEN_LINK_SPEED = 0x00010107;' >"$tree/platform/ndis/ndis.h"

# A file, the line planted in it, and whether the check must refuse it.
cases=(
  "lab/readout.cpp|constexpr ULONG OID_GEN_LINK_SPEED = 0x00010107;|refused"
  "tests/driver/oids_test.cpp|constexpr ULONG OID_802_3_CURRENT_ADDRESS = 0x01010102;|refused"
  "lab/readout.cpp|#define NDIS_PACKET_TYPE_DIRECTED 1|refused"
  "lab/readout.cpp|constexpr uint32_t kFilter = NDIS_PACKET_TYPE_DIRECTED;|accepted"
  "lab/readout.cpp|constexpr ULONG kObjects[] = {OID_GEN_LINK_SPEED};|accepted"
  "emulator/card/names.h|constexpr uint32_t OID_GEN_LINK_SPEED = 0x00010107;|accepted"
)
failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$c"
  echo "$line" >"$tree/$file"
  if bash "$check" "$tree" 2>/dev/null; then got=accepted; else got=refused; fi
  rm "$tree/$file"
  if [[ $got != "$expected" ]]; then
    echo "FAIL: \"$line\" in $file was $got, expected $expected" >&2
    failures=1
  fi
done
exit $failures
