// The shared corpus compiled without loss: the reported errors are at the
// level of single-precision rounding; compiled with the defaults they are
// not.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "support/check_runner.h"

namespace {

using namespace CheckTest;
using ColladaTest::JsonValue;

bool requireShared() {
  if (ZentTest::sharedAvailable()) return true;
  if (underCi()) ADD_FAILURE() << "the shared corpus is missing under CI";
  return false;
}

struct CorpusCase {
  const char* file;
  bool compressed;
  double objectRounding;  // largest object-space error at the source's keys expected from rounding (and
                          // from moving keys onto the frame grid) alone
  // Between the keys the document means more than the keys: a blend of
  // matrices that is not a rigid turn (matrix-sampled COLLADA), a BEZIER
  // curve with tangents in radians (Blender's decomposed export). The
  // lossless clip turns rigidly from key to key, so its error between the
  // keys lies in this range.
  double betweenAtLeast;
  double betweenAtMost;
};

class CheckCorpus : public testing::TestWithParam<CorpusCase> {};

TEST_P(CheckCorpus, LosslessCompileIsExactAtTheKeys) {
  if (!requireShared()) GTEST_SKIP() << "no shared corpus";
  const CorpusCase& c = GetParam();
  Compiled compiled;
  std::string source = ZentTest::sharedDir() + "/corpus/" + c.file;
  if (c.compressed) {
    const std::string unpacked = compiled.folder.file("take.dae");
    ASSERT_EQ(c.file, std::string("cmu_01_01_full_matrix.dae"));
    ASSERT_TRUE(ZentTest::unpackRealTake(unpacked));
    source = unpacked;
  }
  compile(compiled, source, {"-anim", source}, {"-raw", "-disableoptimization", "-optimizertolerance", "0"});
  const JsonValue lossless = checkJson(compiled, source);
  const JsonValue& clip = lossless["clip"];
  EXPECT_GT(clip["frames"].number, 1);
  EXPECT_LT(clip["max_object_error_at_keys"]["max"].number, c.objectRounding);
  const double between = clip["max_object_error_between_keys"]["max"].number;
  EXPECT_GE(between, c.betweenAtLeast);
  EXPECT_LE(between, c.betweenAtMost);
  EXPECT_EQ(clip["max_object_error"].number,
            std::max(clip["max_object_error_at_keys"]["max"].number, between));

  compile(compiled, source, {"-anim", source}, {});
  const JsonValue defaults = checkJson(compiled, source);
  EXPECT_GT(defaults["clip"]["max_rotation_deg"].number, 1e-2);
  EXPECT_GT(defaults["clip"]["max_object_error_at_keys"]["max"].number,
            10 * clip["max_object_error_at_keys"]["max"].number);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, CheckCorpus,
    testing::Values(CorpusCase{"fbx_huesitos_matrix.dae", false, 1e-4, 0.01, 0.1},
                    CorpusCase{"fbx_huesitos_decomposed.dae", false, 1e-4, 1.0, 100.0},
                    CorpusCase{"fbx_huesitos.glb", false, 1e-4, 0.0, 1e-4},
                    // glTF CUBICSPLINE and STEP: the compiler follows the curves between
                    // their keys (to 0.0001 of each curve) and holds the steps.
                    CorpusCase{"bk_huesitos_BEZIER.glb", false, 1e-4, 0.0, 0.005},
                    CorpusCase{"bk_huesitos_CONSTANT.glb", false, 1e-4, 0.0, 1e-4},
                    // The take's key times stray up to 7e-5 s (under a hundredth of a
                    // frame) from the clip's frame grid, where the compiler puts the keys:
                    // at the keys a fast hand is up to 0.005 off. Its first frame is a
                    // reference pose far from the second: the blend of their matrices
                    // between the two is far from a rigid turn.
                    CorpusCase{"cmu_01_01_full_matrix.dae", true, 0.01, 1.0, 10.0}),
    [](const testing::TestParamInfo<CorpusCase>& info) { return ZentTest::caseName(info.param.file); });

// The decomposed Blender export is read by the COLLADA rule; the check says
// so, as the compiler does.
TEST(CheckCorpusWarnings, BlenderDecomposedExportIsNamed) {
  if (!requireShared()) GTEST_SKIP() << "no shared corpus";
  Compiled compiled;
  const std::string source = ZentTest::sharedDir() + "/corpus/fbx_huesitos_decomposed.dae";
  compile(compiled, source, {"-anim", source}, {});
  ZentTest::RunResult run = runCheck({"-skel", compiled.skeleton, "-anim", compiled.animation, "-source", source});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.err.find("Warning: " + source + ": joints with Blender's decomposed transforms"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("keys in degrees but their tangents in radians"), std::string::npos) << run.err;
}

}  // namespace
