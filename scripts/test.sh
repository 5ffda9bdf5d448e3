#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test program, then builds
# the tests again with address and undefined-behaviour sanitizers and runs them there.
# Run as root, the sanitizer build is made and run by an unprivileged user without a home
# folder under a comma-decimal locale (de_DE.UTF-8), so that neither root's rights nor the
# point as decimal separator can hide a fault.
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
sanitizer_tests() {
  local source="$1" asan="$2"
  local sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$source" -B "$asan" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKORIN_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  cmake --build "$asan" --parallel "$(nproc)"
  ASAN_OPTIONS="detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=0" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    ctest --test-dir "$asan" --output-on-failure --parallel "$(nproc)"
}

if [ "$(id -u)" -ne 0 ]; then
  sanitizer_tests "$root" "${ASAN_BUILD_DIR:-$root/build-asan}"
  exit 0
fi

# The user owns a copy of the sources and its build, in a folder of its own: the clone may
# lie where only root can reach it.
user=velkorin-ci
id -u "$user" >/dev/null 2>&1 \
  || useradd --system --no-create-home --home-dir "/nonexistent/$user" --shell /usr/sbin/nologin "$user"
work="${ASAN_WORK_DIR:-/var/tmp/velkorin-asan}"
install -d -o "$user" -g "$user" -m 0700 "$work"
rm -rf "$work/source"
as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups
         env -i PATH="$PATH" HOME="/nonexistent/$user" LANG=de_DE.UTF-8 TERM="${TERM:-dumb}")
"${as_user[@]}" mkdir "$work/source"
tar -C "$root" --exclude=./.git --exclude='./build*' -c . | "${as_user[@]}" tar -x -C "$work/source"
"${as_user[@]}" bash -c "$(declare -f sanitizer_tests); sanitizer_tests '$work/source' '$work/build'"
