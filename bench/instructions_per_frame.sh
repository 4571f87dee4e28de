#!/usr/bin/env bash
# Instructions per frame of the driver's data path (host, driver and emulated card together),
# counted by callgrind over a run of frames each way. Usage: instructions_per_frame.sh [BUILD]
set -euo pipefail
build=${1:-build/default}
bench=$build/bin/data_path_bench
frames=2000
[ -x "$bench" ] || { echo "no $bench: build the default preset first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-8s %6s %12s\n' way bytes instr/frame
for way in send receive; do
  function=${way}One
  for size in 60 576 1500; do
    file=$out/$way-$size
    valgrind --tool=callgrind --callgrind-out-file="$file" --toggle-collect="*${function}*" \
      "$bench" --count "$way" "$size" "$frames" 2>/dev/null
    total=$(awk '/^(summary|totals):/ { print $2; exit }' "$file")
    printf '%-8s %6s %12d\n' "$way" "$size" $((total / frames))
  done
done
