#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one briefly on seeds made by
# the project itself (the example and the test fixtures, compiled by the
# compiler) plus the kept inputs of earlier findings (tests/fixtures/fuzz).
#   scripts/fuzz-smoke.sh [target...]     (default: every target)
# FUZZ_SECONDS sets the time per target (default 30), FUZZ_BUILD the build
# folder (default build-fuzz). A finding stops the script with exit status 1;
# its input is left in <build>/findings/<target>.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-30}
build=${FUZZ_BUILD:-$root/build-fuzz}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(skeleton_reader animation_reader user_channels collada bind_skeleton compile gltf sampler check manifest)

# The seed folder, dictionary and input size limit of each target.
corpusOf() {
  case $1 in
    skeleton_reader) echo skeleton;; animation_reader) echo animation;; user_channels) echo user_channels;;
    collada|compile) echo collada;; bind_skeleton) echo bind_skeleton;; gltf) echo gltf;;
    sampler) echo sampler;; check) echo check;; manifest) echo manifest;;
    *) echo "unknown fuzz target: $1" >&2; return 1;;
  esac
}
dictionaryOf() {
  case $1 in
    collada|compile) echo "-dict=$root/fuzz/collada.dict";; gltf) echo "-dict=$root/fuzz/gltf.dict";;
    manifest) echo "-dict=$root/fuzz/manifest.dict";;
  esac
}
maxLenOf() {
  case $1 in user_channels) echo 4096;; *) echo 65536;; esac
}

for target in "${targets[@]}"; do corpusOf "$target" >/dev/null || exit 2; done

CC=clang CXX=clang++ "$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZENT_BUILD_FUZZ=ON -DZENT_BUILD_TESTS=OFF

seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{skeleton,animation,user_channels,collada,bind_skeleton,gltf,sampler,check,manifest}
# The fuzz build's own compiler (instrumented, but an ordinary program).
compiler="$build/zentanimcompiler/zentanimcompiler64"
ex="$root/examples"
fx="$root/tests/fixtures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
compile() { "$compiler" "$@" >/dev/null; }

# Skeletons of every platform, with joint names, user channels and a locomotion joint.
for platform in pc bex kyte vemba; do
  compile -$platform -skel "$ex/humanoid.dae" "$seeds/skeleton/humanoid_$platform.skel" \
    -userchannels "$ex/humanoid_userchannels.txt" -jointnames -locojoint Hips
done
compile -pc -skel "$fx/compiler/segment_scale_compensate.dae" "$seeds/skeleton/compensated.skel"
compile -bex -skel "$fx/compiler/skeleton_hierarchy.dae" "$seeds/skeleton/hierarchy_be.skel"

# Animations of the example in every encoding and byte order. The animation
# target reads the bind skeleton's joint and user-channel counts from the
# first four bytes: the u16 pair at offset 16 of the little-endian skeleton.
counts="$work/counts"
head -c 20 "$seeds/skeleton/humanoid_pc.skel" | tail -c 4 > "$counts"
while read -r name flags; do
  skel="$seeds/skeleton/humanoid_pc.skel"
  case "$flags" in -bex*) skel="$seeds/skeleton/humanoid_bex.skel";; esac
  flags=${flags//WALK/$ex/walk.dae}
  flags=${flags//BASE/$ex/walk.dae}
  # shellcheck disable=SC2086
  compile $flags "$skel" "$work/$name.anim"
  cat "$counts" "$work/$name.anim" > "$seeds/animation/$name"
  # The sampler target: the skeleton's length (u32, little-endian), the
  # skeleton, the animation.
  size=$(wc -c < "$skel")
  printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $((size >> 8 & 255)))\\x$(printf %02x $((size >> 16 & 255)))\\x$(printf %02x $((size >> 24)))" \
    | cat - "$skel" "$work/$name.anim" > "$seeds/sampler/$name"
done <<'LIST'
pc -pc -anim WALK
bex -bex -anim WALK
raw -pc -raw -anim WALK
bitpacked -pc -bitpacked -anim WALK
bitpacked_be_frames -bex -bitpacked -buffersize 1024 -anim WALK
kyte_loco -kyte -locojoint Hips -anim WALK
vemba_self -vemba -selfadditiveanim WALK
additive_bitpacked -pc -bitpacked -tolerance 0.01 -additiveanim BASE WALK
LIST

cp "$ex/humanoid_userchannels.txt" "$fx/fuzz/bind_scene_userchannels.txt" "$seeds/user_channels/"
printf 'node.chan.w[clamp01,minmax]\n\nface . smile\r\nhead,blink.x[minmax]' > "$seeds/user_channels/mixed.txt"

cp "$ex"/*.dae "$fx/fuzz/bind_scene.dae" "$seeds/collada/"
find "$fx" -name '*.dae' -size -64k -exec cp {} "$seeds/collada/" \;

# glTF: the hand-made fixtures (external buffers stay out: their files are
# not beside the fuzzer's input) and the exporter files of the shared corpus.
cp "$fx"/gltf/*.glb "$seeds/gltf/"
for f in "$fx"/gltf/*.gltf; do grep -q '"uri": "data:' "$f" && cp "$f" "$seeds/gltf/"; done
cp "$root"/../shared/corpus/*.glb "$seeds/gltf/" 2>/dev/null || true

# Build manifests: the worked example and one of every fault the reader names.
cp "$ex"/*.build.json "$seeds/manifest/"
printf '{"schema": 1, "rigs": [{"name": "a", "skeleton": {"source": "a.dae"}, "clips": [{"name": "b", "source": "b.dae", "additive_base": "c"}, {"name": "c", "source": "c.dae", "additive_base": "b", "exclude": ["x", 3]}]}], "defaults": {"tolerance": null, "buffer_size": 4096.5}}' > "$seeds/manifest/faults.json"
printf '{"schema": 1,\n "rigs": [{"name": "a\\u00e9\\"", "skeleton": {"source": "a.dae"}, "clips": [], "clips": []}]}' > "$seeds/manifest/duplicate.json"

for platform in pc bex kyte; do
  compile -$platform -skel "$fx/fuzz/bind_scene.dae" "$seeds/bind_skeleton/bind_$platform.skel" \
    -userchannels "$fx/fuzz/bind_scene_userchannels.txt" -jointnames -locojoint root
done
compile -pc -skel "$fx/fuzz/bind_scene.dae" "$seeds/bind_skeleton/bind_plain.skel"

# The check target measures clips of bind_scene.dae against it, bound to
# its plain skeleton.
while read -r name mode flags; do
  # shellcheck disable=SC2086
  compile $flags $mode "$fx/fuzz/bind_scene.dae" "$seeds/bind_skeleton/bind_plain.skel" "$seeds/check/$name.anim"
done <<'LIST'
default -anim -pc
raw -anim -pc -raw
bitpacked -anim -pc -bitpacked
bex_frames -anim -bex -bitpacked -buffersize 512
self_additive -selfadditiveanim -pc
LIST

for target in "${targets[@]}"; do
  corpus=$(corpusOf "$target")
  kept="$fx/fuzz/$target"
  findings="$build/findings/$target"
  mkdir -p "$findings" "$work/corpus_$target"
  [ -d "$kept" ] && cp "$kept"/* "$work/corpus_$target/" 2>/dev/null || true
  echo "fuzz_$target: ${seconds}s"
  (cd "$findings" && "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(maxLenOf "$target")" $(dictionaryOf "$target") -print_final_stats=1 \
    "$work/corpus_$target" "$seeds/$corpus" \
    2>"$findings/log" >/dev/null) || {
    tail -n 40 "$findings/log"; echo "fuzz_$target found a failure; input kept in $findings"; exit 1; }
  grep -h "^Done" "$findings/log" || true
done
