#!/usr/bin/env bash
# The long comparisons of the tools' float functions and formatting with the
# C library they reproduce (GNU libc 2.36 on x86-64 with FMA): every one of the
# 2^32 float inputs of sinf, sincosf, acosf, atan2f and the double asin and
# atan2 rounded to float, the software fused multiply-add against the
# instruction, and every float printed with "% f", "%f", "%3.2f" and "%g".
# An hour or more on a few cores; prints the number of inputs that differ.
#   scripts/compare-float-math.sh [build-dir]    (default build-tests)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tests}
[ -x "$build/tests/test_core" ] || "$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
"$build/tests/test_core" --gtest_also_run_disabled_tests \
  --gtest_filter='FloatMath.DISABLED_EveryFloatMatchesTheCLibrary:PrintfText.DISABLED_EveryFloatPrintsAsGlibcPrintsIt'
