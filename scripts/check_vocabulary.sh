#!/usr/bin/env bash
# One vocabulary for the wire, checked over every C and C++ file under ROOT (the checkout by
# default): the standard NDIS objects and packet-filter bits are defined only in the
# platform's NDIS header (the emulator, which plays the other side, keeps its own names).
# Prints each definition found elsewhere and exits 1 when there is one.
#
#   bash scripts/check_vocabulary.sh [ROOT]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"

# What is defined, where alone it may be, and the pattern of a definition.
checks=(
  "the standard objects|platform/ndis/ndis.h|(constexpr|#define)[^=(]*\b(OID_GEN_|OID_802_3_)[A-Z0-9_]+\b"
  "the packet-filter bits|platform/ndis/ndis.h|(constexpr|#define)[^=(]*\bNDIS_PACKET_TYPE_[A-Z_]+\b"
)

files=$(find . \( -path ./build -o -path ./.git -o -path ./emulator \) -prune -o -type f \
          \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
broken=0
for check in "${checks[@]}"; do
  IFS='|' read -r what home pattern <<<"$check"
  for file in $files; do
    [[ $file == "$home" ]] && continue
    while IFS= read -r hit; do
      echo "$file:${hit%%:*}: $what are defined in $home alone" >&2
      broken=1
    done < <(grep -nE "$pattern" "$file" || true)
  done
done
exit $broken
