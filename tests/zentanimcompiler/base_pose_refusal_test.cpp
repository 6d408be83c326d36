// -skel refuses a joint whose base pose decomposes to values a skeleton cannot
// carry (overflowing or zero scales, overflowing translations), naming the
// joint, and writes nothing; ordinary poses still compile.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

using ZentTest::runCompiler;
using ZentTest::TempDir;

// A root joint and its child "arm" whose transforms are `armTransforms`.
std::string document(const std::string& armTransforms) {
  // Joints are numbered from the root, so "arm" is joint 1, the number in the second error line.
  // The root's own pose is valid, which leaves the arm as the sole cause of a refusal.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
         "<library_visual_scenes><visual_scene id=\"Scene\">\n"
         "<node id=\"root\" name=\"root\" type=\"JOINT\"><translate sid=\"t\">0 0 0</translate>\n"
         "<node id=\"arm\" name=\"arm\" type=\"JOINT\">" +
         armTransforms +
         "</node>\n"
         "</node></visual_scene></library_visual_scenes>\n"
         "<scene><instance_visual_scene url=\"#Scene\"/></scene>\n</COLLADA>\n";
}

struct Case {
  const char* name;
  const char* transforms;
  const char* reason;  // nullptr: compiles
};

}  // namespace

TEST(BasePoseRefusal, SkelModeRefusesDegeneratePosesNamingTheJoint) {
  // The largest float is about 3.4e38. A scale is the length of a matrix column, so 3e38 and 1e30
  // overflow once squared, while 1e18 squared is 1e36 and still fits. Two translations of 3e38
  // overflow in their sum. A scale of 0.001 is small but not zero, so it compiles.
  const Case cases[] = {
      {"scale whose square overflows", "<scale>3e38 1 1</scale>",
       "Joint 'arm': base pose scale (inf, 1, 1, 1) is not finite\n"},
      {"matrix column that overflows", "<matrix>0 0 0 0 1e30 1 0 0 0 0 1 0 0 0 0 1</matrix>",
       "Joint 'arm': base pose scale (inf, 1, 1, 1) is not finite\n"},
      {"translations that add up past the float range", "<translate>3e38 0 0</translate><translate>3e38 0 0</translate>",
       "Joint 'arm': base pose translation (inf, 0, 0, 1) is not finite\n"},
      {"zero scale", "<scale>1 0 1</scale>", "Joint 'arm': base pose scale (1, 0, 1, 1) is zero on an axis\n"},
      {"all-zero matrix", "<matrix>0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1</matrix>",
       "Joint 'arm': base pose scale (0, 0, 0, 1) is zero on an axis\n"},
      {"small scale", "<scale>0.001 1 1</scale>", nullptr},
      {"large but finite scale and translation", "<translate>1e30 0 0</translate><scale>1e18 1 1</scale>", nullptr},
      {"rotation", "<rotate>0 1 0 90</rotate>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that a skeleton written by an earlier case cannot upset
    // the checks for existence.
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
    // Two lines are expected: the reason, which gives the joint's name and values, then the
    // general error with its index.
    EXPECT_EQ(run.err, std::string(c.reason) + "Error: joint 1 has a base pose that cannot be stored\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.skel")));
  }
}
