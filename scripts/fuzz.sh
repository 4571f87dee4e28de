#!/usr/bin/env bash
# Builds the fuzz targets as libFuzzer programs with clang (build/fuzz) and runs one of them.
# Usage: scripts/fuzz.sh [target] [seconds] [libFuzzer options...]
#   target: a fuzz target of tests/fuzz (default scan_entry_fuzz; also info_event_fuzz,
#   scan_response_fuzz, wep_key_file_fuzz, card_file_fuzz, card_command_fuzz, card_answer_fuzz);
#   seconds: 60.
# The corpus grows in build/fuzz/corpus/<target>; crashes land in build/fuzz/crashes.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
target=${1:-scan_entry_fuzz}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))

if ! command -v clang++ >/dev/null; then
    echo "clang++ is missing: apt-get install clang libclang-rt-14-dev" >&2
    exit 1
fi
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined -o /dev/null - 2>/dev/null; then
    echo "clang++ cannot link libFuzzer: apt-get install libclang-rt-14-dev" >&2
    exit 1
fi

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DW36X_SANITIZE=ON -DW36X_LIBFUZZER=ON >/dev/null
cmake --build build/fuzz --target "$target"

corpus=build/fuzz/corpus/$target
mkdir -p "$corpus" build/fuzz/crashes
build/fuzz/bin/"$target" -max_total_time="$seconds" -artifact_prefix=build/fuzz/crashes/ \
    "$@" "$corpus"
