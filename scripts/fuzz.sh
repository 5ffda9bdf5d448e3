#!/usr/bin/env bash
# Builds every fuzz target (each CMake target named fuzz_*) with Clang in its own directory
# and runs each for the given number of seconds (default 20). Seeds come from
# fuzz/seeds/<name>/ and a dictionary from fuzz/<name>.dict when there is one, where <name>
# is the target's name without "fuzz_"; new inputs go to the corpus in the build directory.
# Every target runs even when an earlier one fails; the script fails when any did.
# Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-20}"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${JOBS:-$(nproc)}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELKORIN_BUILD_FUZZ=ON -DVELKORIN_BUILD_TESTS=OFF -DVELKORIN_BUILD_BENCH=OFF >/dev/null
# The executables that Ninja would link, named fuzz_*, wherever they are defined.
mapfile -t targets < <(ninja -C "$build" -t targets all \
  | sed -nE 's#^(.*/)?(fuzz_[A-Za-z0-9_]+): CXX_EXECUTABLE_LINKER.*#\2#p' | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets found" >&2
  exit 1
fi
cmake --build "$build" --target "${targets[@]}" --parallel "$jobs"

export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
failed=()
for target in "${targets[@]}"; do
  name="${target#fuzz_}"
  binary="$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -max_len=300000 -timeout=10 -print_final_stats=1
        -artifact_prefix="$build/$target-")
  [ -f "$root/fuzz/$name.dict" ] && args+=(-dict="$root/fuzz/$name.dict")
  dirs=("$corpus")
  [ -d "$root/fuzz/seeds/$name" ] && dirs+=("$root/fuzz/seeds/$name")
  echo "== $target: $seconds s"
  if ! "$binary" "${args[@]}" "${dirs[@]}"; then
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]}" >&2
  exit 1
fi
