#!/usr/bin/env bash
# Installs missing Debian build packages (when run as root), then configures
# and builds the project in the given build folder with the given CMake options.
#   scripts/setup.sh <build-dir> [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
shift

packages=(cmake ninja-build pkg-config g++ libxml2-utils libexpat1-dev libtinygltf-dev nlohmann-json3-dev librsvg2-bin libgtest-dev libgmock-dev libbenchmark-dev python3 clang xz-utils chromium fonts-dejavu-core)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Missing packages (run as root to install them): ${missing[*]}" >&2
  fi
fi

cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
