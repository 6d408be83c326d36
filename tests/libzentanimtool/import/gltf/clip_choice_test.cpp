// Which clip a document gives: glTF motions split over several animations
// are one clip, a document of several clips gives its first unless the
// caller names one (by name first, else by index), and COLLADA documents
// give one <animation_clip> when asked, over its span.
#include <gtest/gtest.h>

#include <cmath>

#include "support/gltf_test_support.h"
#include "libzentanimtool/pipeline/compile_pipeline.h"
#include "support/test_support.h"

namespace {

using GltfTest::compileClip;
using GltfTest::CompiledClip;
using GltfTest::fixture;
using Zent::Source;

constexpr double ROUNDING = 1e-5;

Zent::CompileSettings choosing(const std::string& animation) {
  Zent::CompileSettings settings;
  settings.compression = Zent::Compression::Raw;
  settings.animation = animation;
  return settings;
}

// split_motion.gltf: hips translation in one animation, spine rotation in
// the other (the LINEAR clip of sampler_linear.gltf, split by node).
TEST(SplitMotion, AnimationsOnDifferentValuesAreOneClip) {
  const CompiledClip split = compileClip(Source::file(fixture("split_motion.gltf")), choosing(""));
  const CompiledClip whole = compileClip(Source::file(fixture("sampler_linear.gltf")), choosing(""));
  for (float t : {0.0f, 0.5f, 1.25f, 2.0f}) {
    const auto a = split.at(t), b = whole.at(t);
    for (size_t j = 0; j < 2; ++j) {
      EXPECT_EQ(a.joints[j].translation, b.joints[j].translation) << t;
      EXPECT_EQ(a.joints[j].rotation, b.joints[j].rotation) << t;
    }
  }
  EXPECT_NE(split.errors.find("its 2 animations animate different values and are compiled together as one clip: "
                              "'hips_motion', 'spine_motion'"),
            std::string::npos)
      << split.errors;
  // Chosen by name, one part is compiled alone: the spine keeps its rest pose.
  const CompiledClip hipsOnly = compileClip(Source::file(fixture("split_motion.gltf")), choosing("hips_motion"));
  EXPECT_EQ(hipsOnly.at(1.0f).joints[hipsOnly.joint("spine")].rotation, (Zent::Sampling::Float4{0, 0, 0, 1}));
  EXPECT_NEAR(hipsOnly.at(1.0f).joints[hipsOnly.joint("hips")].translation[0], 3.0, ROUNDING);
}

struct Choice {
  const char* animation;
  double hipsXAtOne;  // 1 + 10 * (clip number + 1)
  bool spineTurns;    // only "Walk" turns the spine
};

class ThreeClips : public testing::TestWithParam<Choice> {};

// three_clips.gltf: "Survey", "Walk" and "1"; "1" is a name before it is an
// index, "0" and "2" are indices.
TEST_P(ThreeClips, ChosenByNameOrIndex) {
  const Choice& c = GetParam();
  const CompiledClip compiled = compileClip(Source::file(fixture("three_clips.gltf")), choosing(c.animation));
  const auto pose = compiled.at(1.0f);
  EXPECT_NEAR(pose.joints[compiled.joint("hips")].translation[0], c.hipsXAtOne, ROUNDING);
  const double spineZ = pose.joints[compiled.joint("spine")].rotation[2];
  EXPECT_NEAR(spineZ, c.spineTurns ? std::sqrt(0.5) : 0.0, ROUNDING);
  // The default names the clips it leaves out; a chosen clip says nothing.
  const bool byDefault = std::string(c.animation).empty();
  EXPECT_EQ(compiled.errors.find("only the first animation 'Survey' is read; ignored: 'Walk', '1'") != std::string::npos,
            byDefault)
      << compiled.errors;
}

INSTANTIATE_TEST_SUITE_P(Choices, ThreeClips,
                         testing::Values(Choice{"", 11, false}, Choice{"Survey", 11, false}, Choice{"Walk", 21, true},
                                         Choice{"1", 31, false}, Choice{"0", 11, false}, Choice{"2", 31, false}));

// A choice that names nothing fails the load with a line that lists the
// document's clips; a Source's own choice wins over the settings'.
TEST(ThreeClips, UnknownChoiceAndChoicePerSource) {
  EXPECT_THROW(compileClip(Source::file(fixture("three_clips.gltf")), choosing("Jump")), std::runtime_error);
  ZentTest::TempDir dir;
  auto run = ZentTest::runCompiler({"-pc", "-skel", fixture("three_clips.gltf"), dir.file("s.skel")});
  ASSERT_EQ(run.exitCode, 0);

  Zent::Scene::Document document;
  EXPECT_FALSE(Zent::Pipeline::loadDocument(document, Source::file(fixture("three_clips.gltf")).withAnimation("3")));
  EXPECT_NE(document.lastError().find("animations: no animation '3' (the document has 3: 'Survey', 'Walk', '1')"),
            std::string::npos)
      << document.lastError();

  const CompiledClip walk =
      compileClip(Source::file(fixture("three_clips.gltf")).withAnimation("Walk"), choosing("Survey"));
  EXPECT_NEAR(walk.at(1.0f).joints[walk.joint("hips")].translation[0], 21.0, ROUNDING);
}

// An additive clip between two clips of one file: "Walk" on "Survey" moves
// hips x by (1 + 20 t) - (1 + 10 t) = 10 t.
TEST(ThreeClips, AdditiveBetweenTwoClipsOfOneFile) {
  const Source survey = Source::file(fixture("three_clips.gltf")).withAnimation("Survey");
  const CompiledClip additive =
      compileClip(Source::file(fixture("three_clips.gltf")).withAnimation("Walk"), choosing(""), &survey);
  const size_t hips = additive.joint("hips");
  EXPECT_NEAR(additive.at(0.5f).joints[hips].translation[0], 5.0, ROUNDING);
  EXPECT_NEAR(additive.at(1.0f).joints[hips].translation[0], 10.0, ROUNDING);
}

struct ColladaClip {
  const char* animation;
  float time;        // seconds from the clip's first sample
  double rootX;      // root location.X
  double childX;     // child location.X
  double childY;     // child location.Y
  float duration;
};

class ColladaClips : public testing::TestWithParam<ColladaClip> {};

// collada/animation_clips.dae: every channel by default; a clip by its name,
// id or index reads only the animations it instances, over its span.
TEST_P(ColladaClips, ChosenClipAndItsSpan) {
  const ColladaClip& c = GetParam();
  const CompiledClip compiled =
      compileClip(Source::file(ZentTest::fixture("collada/animation_clips.dae")), choosing(c.animation));
  const auto pose = compiled.at(c.time);
  EXPECT_NEAR(pose.joints[compiled.joint("root")].translation[0], c.rootX, ROUNDING);
  EXPECT_NEAR(pose.joints[compiled.joint("child")].translation[0], c.childX, ROUNDING);
  EXPECT_NEAR(pose.joints[compiled.joint("child")].translation[1], c.childY, ROUNDING);
  EXPECT_NEAR(compiled.clip.duration, c.duration, ROUNDING);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, ColladaClips,
    testing::Values(ColladaClip{"", 1.0f, 1, 2, 3, 3.0f},            // everything
                    ColladaClip{"Walk", 1.0f, 1, 2, 1, 3.0f},        // child Y stays at rest
                    ColladaClip{"clip-wave", 1.0f, 0, 0, 3, 2.0f},   // root and child X at rest
                    ColladaClip{"Middle", 0.0f, 0.5, 0, 1, 2.0f},    // from 0.5 s
                    ColladaClip{"2", 2.0f, 2.5, 0, 1, 2.0f}));       // index 2 is Middle: up to 2.5 s

TEST(ColladaClips, UnknownClipNamesTheDocumentsClips) {
  Zent::Scene::Document document;
  EXPECT_FALSE(Zent::Pipeline::loadDocument(
      document, Source::file(ZentTest::fixture("collada/animation_clips.dae")).withAnimation("Run")));
  EXPECT_NE(document.lastError().find(
                "library_animation_clips: no animation clip 'Run' (the document has 3: 'Walk', 'Wave', 'Middle')"),
            std::string::npos)
      << document.lastError();
}

}  // namespace
