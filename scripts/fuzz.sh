#!/usr/bin/env bash
# Builds the fuzz targets as libFuzzer programs with clang (build/fuzz) and runs them, each
# from its corpus, which starts with the target's own seeds.
# Usage: scripts/fuzz.sh [target|all] [seconds] [libFuzzer options...]
#   target: one of the w36x_add_fuzz_target names of tests/fuzz/CMakeLists.txt, or all (the
#   default), each for the seconds given (default 60).
# The corpus grows in build/fuzz/corpus/<target>; crashes land in build/fuzz/crashes.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t targets < <(sed -n 's/^w36x_add_fuzz_target(\([a-z_0-9]*\) .*/\1/p' tests/fuzz/CMakeLists.txt)
chosen=${1:-all}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
if [[ $chosen != all ]]; then
    if [[ " ${targets[*]} " != *" $chosen "* ]]; then
        echo "unknown target $chosen; one of: ${targets[*]} all" >&2
        exit 1
    fi
    targets=("$chosen")
fi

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
build_targets=()
for target in "${targets[@]}"; do
    build_targets+=("$target" "${target}_seeds")
done
cmake --build build/fuzz --target "${build_targets[@]}"

mkdir -p build/fuzz/crashes
for target in "${targets[@]}"; do
    corpus=build/fuzz/corpus/$target
    mkdir -p "$corpus"
    build/fuzz/bin/"${target}_seeds" --write-seeds "$corpus"
    echo "== $target: $seconds s from $(find "$corpus" -type f | wc -l) inputs"
    build/fuzz/bin/"$target" -max_total_time="$seconds" -artifact_prefix=build/fuzz/crashes/ \
        "$@" "$corpus"
done
