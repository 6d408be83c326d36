// Uses the installed headers and libraries as a studio tool would: prints the
// version and compiles a two-joint skeleton held in memory. Exits with 1
// unless the version macros and function agree and the compile gives a
// little-endian binary skeleton.
#include <zentanim/compile.h>
#include <zentanim/version.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char document[] = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <library_visual_scenes>
    <visual_scene id="Scene">
      <node id="root" name="root" type="JOINT">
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

  const Zent::CompileResult skeleton =
      Zent::compileSkeleton(Zent::Source::memory(document, sizeof document - 1, "two_joints.dae"), {});
  if (!skeleton) {
    std::printf("%s%s\n%s\n", skeleton.explanation.c_str(), skeleton.reason.c_str(), skeleton.identifier.c_str());
    return 1;
  }
  const unsigned char magic[] = {0x36, 0x30, 0x53, 0x5A};
  std::printf("skeleton %zu bytes\n", skeleton.bytes.size());
  return skeleton.bytes.size() >= 64 && std::memcmp(skeleton.bytes.data(), magic, 4) == 0 ? 0 : 1;
}
