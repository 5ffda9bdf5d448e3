#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test program, then builds
# the tests again with address and undefined-behaviour sanitizers and runs them there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
# A short run of every fuzz target; the long runs are made by hand.
bash "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-10}"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

# The sanitizer build: tests only, no benchmarks. Leak checking is off because Qt and
# the browser engine keep process-lifetime allocations; new-delete size checking is off
# because the browser engine's own (uninstrumented) code frees with mismatched sizes.
asan="${ASAN_BUILD_DIR:-$root/build-asan}"
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$asan" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKORIN_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$asan" --parallel "$(nproc)"
ASAN_OPTIONS="detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=0" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  ctest --test-dir "$asan" --output-on-failure --parallel "$(nproc)"
