// Uses the installed headers and libraries as a studio tool would: prints the
// version, compiles a two-joint skeleton and a clip held in memory
// (zentanim/compile.h), then plays the clip (zentanim/sampler.h). Exits with
// 1 unless the version macros and function agree, the compile gives a
// little-endian binary skeleton and the clip moves the tip where the
// document puts it.
#include <zentanim/compile.h>
#include <zentanim/sampler.h>
#include <zentanim/version.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// root moves along X from 0 to 2 over a second; tip sits 1 above it.
const char document[] = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <library_animations>
    <animation id="root-x">
      <source id="root-x-input"><float_array id="root-x-input-array" count="2">0 1</float_array></source>
      <source id="root-x-output"><float_array id="root-x-output-array" count="2">0 2</float_array></source>
      <sampler id="root-x-sampler"><input semantic="INPUT" source="#root-x-input"/><input semantic="OUTPUT" source="#root-x-output"/></sampler>
      <channel source="#root-x-sampler" target="root/location.X"/>
    </animation>
  </library_animations>
  <library_visual_scenes>
    <visual_scene id="Scene">
      <node id="root" name="root" type="JOINT">
        <translate sid="location">0 0 0</translate>
        <node id="tip" name="tip" type="JOINT"><translate>0 1 0</translate></node>
      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#Scene"/></scene>
</COLLADA>
)";

}  // namespace

int main() {
  const std::string fromMacros = std::to_string(ZENTANIM_VERSION_MAJOR) + "." + std::to_string(ZENTANIM_VERSION_MINOR) +
                                 "." + std::to_string(ZENTANIM_VERSION_PATCH) + "." +
                                 std::to_string(ZENTANIM_VERSION_TWEAK);
  std::printf("zentanim %s\n", Zent::versionString());
  if (fromMacros != Zent::versionString() || std::strcmp(ZENTANIM_VERSION_STRING, Zent::versionString()) != 0) return 1;

  const Zent::Source source = Zent::Source::memory(document, sizeof document - 1, "two_joints.dae");
  const Zent::CompileResult skeleton = Zent::compileSkeleton(source, {});
  if (!skeleton) {
    std::printf("%s%s\n%s\n", skeleton.explanation.c_str(), skeleton.reason.c_str(), skeleton.identifier.c_str());
    return 1;
  }
  const unsigned char magic[] = {0x36, 0x30, 0x53, 0x5A};
  std::printf("skeleton %zu bytes\n", skeleton.bytes.size());
  if (skeleton.bytes.size() < 64 || std::memcmp(skeleton.bytes.data(), magic, 4) != 0) return 1;

  const Zent::CompileResult clip = Zent::compileAnimation(
      source, Zent::Source::memory(skeleton.bytes.data(), skeleton.bytes.size(), "two_joints.skel"), {});
  if (!clip) {
    std::printf("%s%s\n%s\n", clip.explanation.c_str(), clip.reason.c_str(), clip.identifier.c_str());
    return 1;
  }

  // Played as the runtime plays it.
  const Zent::Sampling::SkeletonResult loadedSkeleton = Zent::Sampling::loadSkeleton(skeleton.bytes.data(), skeleton.bytes.size());
  if (!loadedSkeleton.ok()) return 1;
  const Zent::Sampling::ClipResult loadedClip =
      Zent::Sampling::loadClip(clip.bytes.data(), clip.bytes.size(), loadedSkeleton.skeleton);
  if (!loadedClip.ok()) return 1;
  Zent::Sampling::Pose pose;
  Zent::Sampling::samplePose(loadedClip.clip, loadedSkeleton.skeleton, 0.5f, pose);
  std::vector<Zent::Sampling::Matrix4> model;
  Zent::Sampling::modelSpace(loadedSkeleton.skeleton, pose, model);
  if (model.size() != 2) return 1;
  std::printf("tip at 0.5 s: %g %g %g\n", model[1][12], model[1][13], model[1][14]);
  return std::fabs(model[1][12] - 1.0f) < 1e-6f && std::fabs(model[1][13] - 1.0f) < 1e-6f && model[1][14] == 0.0f ? 0 : 1;
}
