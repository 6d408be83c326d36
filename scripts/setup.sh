#!/usr/bin/env bash
# Installs missing Debian build packages (when run as root), then configures
# and builds the project in the given build folder with the given CMake options.
#   scripts/setup.sh [--windows] <build-dir> [cmake options...]
#
# --windows cross-compiles for Windows x86-64 instead: it also installs MinGW-w64
# and Wine, fetches the expat sources of Debian's source package into
# build-deps/ (see fetch_expat_source below) with copies of the other sources
# a Windows build needs, and configures with the mingw-x86_64 preset of
# CMakePresets.json (the MinGW toolchain file).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
windows=0
if [ "${1:-}" = --windows ]; then
  windows=1
  shift
fi
build=${1:?build folder}
shift

packages=(cmake ninja-build pkg-config g++ libxml2-utils libexpat1-dev libtinygltf-dev nlohmann-json3-dev libcli11-dev librsvg2-bin libgtest-dev libgmock-dev libbenchmark-dev python3 clang xz-utils chromium fonts-dejavu-core)
# The Windows build: the cross compiler (POSIX thread model), Wine to run its
# programs and tests, GoogleTest's sources (/usr/src/googletest, from the
# googletest package) and dpkg-source, which apt-get source unpacks with.
windows_packages=(g++-mingw-w64-x86-64-posix wine64 googletest dpkg-dev)
[ $windows = 1 ] && packages+=("${windows_packages[@]}")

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

# Source entries (deb-src) for the release this machine runs, copied from its
# own binary entries, so that apt-get source finds Debian's source packages.
# Only added, as root, when the machine has none.
add_source_entries() {
  local release list=/etc/apt/sources.list.d/zentanim-deb-src.sources
  release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$release" ] || { echo "cannot tell this machine's Debian release" >&2; return 1; }
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && [ "$f" != "$list" ] || continue
      # deb822 stanzas of type deb whose suites are this release.
      awk -v release="$release" '
        BEGIN { RS = ""; ORS = "\n\n" }
        /(^|\n)Types:([^\n]* )?deb( |\n|$)/ && $0 ~ ("(^|\n)Suites:[^\n]*" release) {
          sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f"
    done
    if [ -f /etc/apt/sources.list ]; then
      # One-line entries: "deb [options] uri release components".
      grep -E "^deb[[:space:]].*[[:space:]]$release([-/][a-z]+)?[[:space:]]" /etc/apt/sources.list |
        sed -E 's/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+)[[:space:]]+([^[:space:]]+)[[:space:]]+(.*)$/Types: deb-src\nURIs: \2\nSuites: \3\nComponents: \4\n/'
    fi
  } > "$list.new"
  if [ -s "$list.new" ]; then
    mv "$list.new" "$list"
    echo "Added Debian source entries for $release in $list"
    apt-get update -qq
  else
    rm -f "$list.new"
    echo "no Debian entries for $release to copy into source entries" >&2
    return 1
  fi
}

# expat for the Windows build, built from Debian's source package with
# Debian's own tools: apt-get source fetches the .dsc and the tarballs it
# names, checks each against the checksums of the archive's Sources index
# (itself verified through the archive's signed Release file), and dpkg-source
# unpacks them with Debian's patches applied. The version is the one installed
# for the Linux build when the archive still has it, else the newest there.
# Running as root, the download goes through apt's unprivileged _apt user, as
# every apt download does; nothing downloaded is run.
fetch_expat_source() {
  local deps=$root/build-deps wanted version download
  [ -f "$deps/expat/expat/CMakeLists.txt" ] && return 0
  if ! apt-cache showsrc expat >/dev/null 2>&1 || [ -z "$(apt-cache showsrc expat 2>/dev/null)" ]; then
    if [ "$(id -u)" = 0 ]; then
      add_source_entries
    else
      echo "No Debian source entries (deb-src): run this script as root once to add them" >&2
      return 1
    fi
  fi
  wanted=$(dpkg-query -W -f='${source:Version}' libexpat1-dev 2>/dev/null || true)
  if [ -n "$wanted" ] && apt-cache showsrc expat | grep -qx "Version: $wanted"; then
    version=$wanted
  else
    version=$(apt-cache showsrc expat | sed -n 's/^Version: //p' | sort -V | tail -1)
    echo "expat $wanted (installed) is no longer in the archive: the Windows build uses $version" >&2
  fi
  mkdir -p "$deps"
  download=$(mktemp -d "$deps/download.XXXXXX")
  [ "$(id -u)" = 0 ] && chown _apt "$download"
  (cd "$download" && apt-get source -qq --download-only "expat=$version")
  rm -rf "$deps/expat"
  # The .dsc's own signature cannot be checked without debian-keyring (the
  # archive's signature already covered it): that warning goes to the log.
  if ! dpkg-source -x "$download"/expat_*.dsc "$deps/expat" > "$deps/dpkg-source.log" 2>&1; then
    cat "$deps/dpkg-source.log" >&2
    return 1
  fi
  rm -rf "$download" "$deps"/expat_*.orig.tar.*
  echo "expat $version sources in $deps/expat"
}

# Everything a Windows build takes from Debian besides expat, copied beside it
# in build-deps/ (a native Windows build, which has no /usr, takes the folder
# as it is): GoogleTest's sources and the tinygltf, nlohmann-json and CLI11
# headers.
stage_windows_sources() {
  local deps=$root/build-deps
  mkdir -p "$deps/include"
  rm -rf "$deps/googletest" "$deps/include/nlohmann"
  cp -r /usr/src/googletest "$deps/googletest"
  cp /usr/include/tiny_gltf.h "$deps/include/"
  cp -r /usr/include/nlohmann "$deps/include/nlohmann"
  rm -rf "$deps/include/CLI"
  cp -r /usr/include/CLI "$deps/include/CLI"
}

if [ $windows = 1 ]; then
  fetch_expat_source
  stage_windows_sources
  # The MinGW preset of CMakePresets.json, in the given folder.
  cmake -S "$root" -B "$build" --preset mingw-x86_64 "$@" >/dev/null
else
  cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
fi
cmake --build "$build" -j "$(nproc)"
