// -skel refuses a joint whose base pose decomposes to values a skeleton cannot
// carry (overflowing scales or translations), naming the joint, and writes
// nothing; ordinary poses and joints scaled to zero on an axis compile.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libzentanimtool/core/skeleton.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "support/collada_builder.h"
#include "support/test_support.h"

namespace {

using ZentTest::runCompiler;
using ZentTest::TempDir;

// A root joint and its child "arm" whose transforms are `armTransforms`.
std::string document(const std::string& armTransforms) {
  return ColladaTest::colladaText(
      "",
      "<node id=\"root\" name=\"root\" type=\"JOINT\"><translate sid=\"t\">0 0 0</translate>\n"
      "<node id=\"arm\" name=\"arm\" type=\"JOINT\">" +
          armTransforms + "</node></node>");
}

struct Case {
  const char* name;
  const char* transforms;
  const char* reason;  // nullptr: compiles
};

}  // namespace

TEST(BasePoseRefusal, SkelModeRefusesDegeneratePosesNamingTheJoint) {
  const Case cases[] = {
      {"scale whose square overflows", "<scale>3e38 1 1</scale>",
       "Joint 'arm': base pose scale (inf, 1, 1, 1) is not finite\n"},
      {"matrix column that overflows", "<matrix>0 0 0 0 1e30 1 0 0 0 0 1 0 0 0 0 1</matrix>",
       "Joint 'arm': base pose scale (inf, 1, 1, 1) is not finite\n"},
      {"translations that add up past the float range",
       "<translate>3e38 0 0</translate><translate>3e38 0 0</translate>",
       "Joint 'arm': base pose translation (inf, 0, 0, 1) is not finite\n"},
      {"small scale", "<scale>0.001 1 1</scale>", nullptr},
      {"large but finite scale and translation", "<translate>1e30 0 0</translate><scale>1e18 1 1</scale>", nullptr},
      {"rotation", "<rotate>0 1 0 90</rotate>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ZentTest::writeText(dir.file("a.dae"), document(c.transforms));
    ZentTest::RunResult run = runCompiler({"-pc", "-skel", dir.file("a.dae"), dir.file("a.skel")});
    if (c.reason == nullptr) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_TRUE(std::filesystem::exists(dir.file("a.skel")));
      continue;
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "Failed: skeleton(231)\n");
    EXPECT_EQ(run.err, std::string(c.reason) + "Error: joint 1 has a base pose that cannot be stored\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.skel")));
  }
}

// A joint hidden by scaling it flat is stored with its zero scale: the scale
// is the length of each matrix column, and the lost axis is rebuilt from the
// others, so the rotation stays the identity of these diagonal matrices. A
// scale whose square underflows in single precision has length 0 as well.
// The animation modes take the skeleton.
TEST(BasePoseRefusal, SkelModeStoresZeroScales) {
  struct ZeroCase {
    const char* name;
    const char* transforms;
    std::vector<float> scale;
  };
  const ZeroCase cases[] = {
      {"zero scale on y", "<scale>1 0 1</scale>", {1, 0, 1, 1}},
      {"zero scale on x", "<scale>0 2 1</scale>", {0, 2, 1, 1}},
      {"zero scale on z", "<scale>1 1 0</scale>", {1, 1, 0, 1}},
      {"all-zero matrix", "<matrix>0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1</matrix>", {0, 0, 0, 1}},
      // (1e-23)^2 = 1e-46 is below half the smallest subnormal float.
      {"scale whose square underflows", "<scale>1e-23 1 1</scale>", {0, 1, 1, 1}},
      {"another one on z", "<scale>1 1 2e-23</scale>", {1, 1, 0, 1}},
  };
  for (const ZeroCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ZentTest::writeText(dir.file("a.dae"), document(c.transforms));
    ZentTest::RunResult run = runCompiler({"-pc", "-skel", dir.file("a.dae"), dir.file("a.skel")});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const std::vector<uint8_t> bytes = ZentTest::readBytes(dir.file("a.skel"));
    Zent::Tools::Skeleton skeleton;
    Zent::Tools::readSkeletonBinary(bytes.data(), bytes.size(), skeleton);
    ASSERT_EQ(skeleton.numJoints, 2u);
    const Zent::Tools::JointTransform& arm = skeleton.basePose[1];
    EXPECT_EQ(std::vector<float>(arm.scale, arm.scale + 4), c.scale);
    EXPECT_EQ(std::vector<float>(arm.rotation, arm.rotation + 4), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(arm.translation, arm.translation + 4), (std::vector<float>{0, 0, 0, 1}));

    ZentTest::RunResult anim = runCompiler({"-pc", "-anim", dir.file("a.dae"), dir.file("a.skel"), dir.file("a.anim")});
    EXPECT_EQ(anim.exitCode, 0) << anim.out << anim.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("a.anim")));
  }
}
