#!/usr/bin/env bash
# Builds and runs every test: the regular build (the default compiler, GCC on
# Debian); the Windows build (MinGW-w64), whose tests run under Wine and whose
# programs the regular build's windows.same_bytes test compares with its own
# over every fixture, mode and platform; then the same tests built with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, so both compilers build
# every test; then a short run of each fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup.sh" "$root/build-tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The Windows build needs MinGW-w64 and Wine, which only root can install:
# without them (and not root) it is skipped, except under CI=true.
windows=1
if [ "$(id -u)" != 0 ] && ! { command -v x86_64-w64-mingw32-g++-posix && command -v wine; } >/dev/null; then
  if [ "${CI:-}" = true ]; then
    echo "The Windows build needs g++-mingw-w64-x86-64-posix and wine64 (run as root to install them)" >&2
    exit 1
  fi
  echo "Skipping the Windows build: no MinGW-w64 or Wine (run as root to install them)" >&2
  windows=0
fi
if [ $windows = 1 ]; then
  "$root/scripts/build-windows.sh" "$root/build-windows"
fi

ctest --test-dir "$root/build-tests" --output-on-failure -j "$jobs"
if [ $windows = 1 ]; then
  ctest --test-dir "$root/build-windows" --output-on-failure -j "$jobs"
fi

CC=clang CXX=clang++ "$root/scripts/setup.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DZENT_SANITIZE=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

if [ -f "$root/fuzz/CMakeLists.txt" ]; then
  "$root/scripts/fuzz-smoke.sh"
fi
