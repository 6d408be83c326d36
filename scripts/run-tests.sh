#!/usr/bin/env bash
# Builds and runs every test: the regular build (the default compiler, GCC on
# Debian), then the same tests built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, so both compilers build every test; then a short
# run of each fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup.sh" "$root/build-tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build-tests" --output-on-failure -j "$jobs"

CC=clang CXX=clang++ "$root/scripts/setup.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DZENT_SANITIZE=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

if [ -f "$root/fuzz/CMakeLists.txt" ]; then
  "$root/scripts/fuzz-smoke.sh"
fi
