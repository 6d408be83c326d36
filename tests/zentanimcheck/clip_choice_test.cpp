// A clip compiled from one of several in a document is checked against that
// clip: -animation names it as the compile did.
#include <gtest/gtest.h>

#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/pipeline/compile_pipeline.h"
#include "support/check_runner.h"

namespace {

using CheckTest::Compiled;

// three_clips.gltf: hips x runs from 1 to 11 in "Survey" and to 21 in
// "Walk" over 1 s (tests/fixtures/gltf/make_fixtures.py).
TEST(CheckClipChoice, TheClipThatWasCompiled) {
  const std::string source = ZentTest::fixture("gltf/three_clips.gltf");
  Compiled compiled;
  Zent::CompileSettings settings;
  settings.compression = Zent::Compression::Raw;
  settings.animation = "Walk";
  Zent::Tools::HashList hashes;
  const std::vector<uint8_t> skeleton = Zent::Pipeline::compileSkeletonBytes(Zent::Source::file(source), settings, hashes);
  const Zent::Tools::CompiledAnimation clip = Zent::Pipeline::compileAnimationBytes(
      Zent::Source::file(source), Zent::Source::memory(skeleton.data(), skeleton.size()), settings, hashes);
  ZentTest::writeText(compiled.skeleton, std::string(skeleton.begin(), skeleton.end()));
  ZentTest::writeText(compiled.animation, std::string(clip.bytes.begin(), clip.bytes.end()));

  const ColladaTest::JsonValue walk = CheckTest::checkJson(compiled, source, {"-animation", "Walk"});
  EXPECT_LT(walk["clip"]["max_translation"].number, 1e-5);
  // Against the document's default clip ("Survey") the hips are 10 off at 1 s.
  const ColladaTest::JsonValue survey = CheckTest::checkJson(compiled, source);
  EXPECT_NEAR(survey["clip"]["max_translation"].number, 10.0, 1e-5);
}

}  // namespace
