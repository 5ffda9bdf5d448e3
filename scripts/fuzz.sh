#!/usr/bin/env bash
# Builds the fuzz target with Clang in its own directory and runs it for the given
# number of seconds (default 20). Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-20}"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELKORIN_BUILD_FUZZ=ON -DVELKORIN_BUILD_TESTS=OFF -DVELKORIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_calc --parallel "$(nproc)"
corpus="$build/corpus/calc"
mkdir -p "$corpus"
"$build/fuzz/fuzz_calc" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -dict="$root/fuzz/calc.dict" "$corpus"
