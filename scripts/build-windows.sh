#!/usr/bin/env bash
# Builds the programs (zentanimcompiler64.exe, zentanimdecompiler.exe,
# zentanimcheck.exe), the libraries and the tests for Windows x86-64 with
# MinGW-w64, in build-windows/ (or the given folder). Run as root once, it
# installs MinGW-w64 and Wine and adds Debian source entries; expat comes
# from Debian's source package, the rest from Debian's packages (build-deps/).
# Then: ctest --test-dir build-windows (the tests run under Wine).
#   scripts/build-windows.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --windows "${1:-$root/build-windows}"
