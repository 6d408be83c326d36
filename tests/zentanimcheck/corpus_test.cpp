// The shared corpus compiled without loss: the reported errors are at the
// level of single-precision rounding; compiled with the defaults they are
// not.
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
  double objectRounding;  // largest object-space error expected from rounding alone
};

class CheckCorpus : public testing::TestWithParam<CorpusCase> {};

TEST_P(CheckCorpus, LosslessCompileIsExactUpToRounding) {
  if (!requireShared()) GTEST_SKIP() << "no shared corpus";
  const CorpusCase& c = GetParam();
  Compiled compiled;
  std::string source = ZentTest::sharedDir() + "/corpus/" + c.file;
  if (c.compressed) {
    const std::string unpacked = compiled.folder.file("take.dae");
    ASSERT_EQ(std::system(("xz -dc '" + source + ".xz' > '" + unpacked + "'").c_str()), 0);
    source = unpacked;
  }
  compile(compiled, source, {"-anim", source}, {"-raw", "-disableoptimization", "-optimizertolerance", "0"});
  const JsonValue lossless = checkJson(compiled, source);
  const JsonValue& clip = lossless["clip"];
  EXPECT_GT(clip["frames"].number, 1);
  // Rotations are normalised by the compiler (a few float ulps); nothing else
  // changes a value.
  EXPECT_LT(clip["max_rotation_deg"].number, 1e-4);
  EXPECT_EQ(clip["max_translation"].number, 0.0);
  EXPECT_LT(clip["max_scale"].number, 1e-6);
  EXPECT_LT(clip["max_object_error"].number, c.objectRounding);

  compile(compiled, source, {"-anim", source}, {});
  const JsonValue defaults = checkJson(compiled, source);
  EXPECT_GT(defaults["clip"]["max_rotation_deg"].number, 1e-2);
  EXPECT_GT(defaults["clip"]["max_object_error"].number, 100 * clip["max_object_error"].number);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CheckCorpus,
                         testing::Values(CorpusCase{"fbx_huesitos_matrix.dae", false, 1e-5},
                                         CorpusCase{"fbx_huesitos_decomposed.dae", false, 1e-5},
                                         CorpusCase{"cmu_01_01_full_matrix.dae", true, 1e-4}),
                         [](const testing::TestParamInfo<CorpusCase>& info) {
                           return ZentTest::caseName(info.param.file);
                         });

}  // namespace
