// zentanim check: zentanimcheck's options and report through the library's
// check command, with zentanim's exit code for a clip over its limit.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "zentanim/zentanim_test_support.h"

namespace {

using ZentanimTest::example;
using ZentanimTest::runZentanim;

// Compares zentanimcheck with zentanim check by running both on the same files with the same
// options. The skeleton and a bit-packed clip are compiled afresh for each test, and the clip is
// then measured against walk.dae, its source. Text and JSON must agree exactly; the exit code for
// a clip over its limit is where the two differ, 1 against 3.
class ZentanimCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skeleton has to come first, because the clip is bound to it.
    ASSERT_EQ(ZentTest::runCompiler({"-pc", "-skel", example("humanoid.dae"), skeleton(), "-userchannels",
                                     example("humanoid_userchannels.txt")})
                  .exitCode,
              0);
    ASSERT_EQ(ZentTest::runCompiler({"-pc", "-anim", example("walk.dae"), skeleton(), clip(), "-bitpacked"}).exitCode,
              0);
  }
  std::string skeleton() const { return folder.file("humanoid.skel"); }
  std::string clip() const { return folder.file("walk.anim"); }
  ZentTest::TempDir folder;
};

TEST_F(ZentanimCheck, GivesZentanimchecksReport) {
  const ZentTest::RunResult check =
      ZentTest::runProgram(ZENT_CHECK_PATH, {"-skel", skeleton(), "-anim", clip(), "-source", example("walk.dae"),
                                             "-shell", "0.5", "-json", folder.file("check.json")});
  ASSERT_EQ(check.exitCode, 0) << check.err;
  const ZentTest::RunResult zentanim =
      runZentanim({"check", "-skel", skeleton(), "-anim", clip(), "-source", example("walk.dae"), "-shell", "0.5",
                   "-json", folder.file("zentanim.json")});
  ASSERT_EQ(zentanim.exitCode, 0) << zentanim.err;
  // The two runs were given different names for the JSON file, so equal output also means that
  // neither prints that name.
  EXPECT_EQ(zentanim.out, check.out);
  EXPECT_EQ(zentanim.err, check.err);
  EXPECT_EQ(ZentTest::readText(folder.file("zentanim.json")), ZentTest::readText(folder.file("check.json")));
  // Its usage names the command as it is typed.
  const ZentTest::RunResult help = runZentanim({"check", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("zentanim check -skel <binaryskelfile>"), std::string::npos) << help.out;
}

TEST_F(ZentanimCheck, AClipOverTheLimitHasZentanimsExitCode) {
  // With a limit of 0, any measurable error is too much, and the bit-packed clip has some.
  const ZentTest::RunResult check = ZentTest::runProgram(
      ZENT_CHECK_PATH, {"-skel", skeleton(), "-anim", clip(), "-source", example("walk.dae"), "-maxerror", "0"});
  EXPECT_EQ(check.exitCode, 1);
  const ZentTest::RunResult over =
      runZentanim({"check", "-skel", skeleton(), "-anim", clip(), "-source", example("walk.dae"), "-maxerror", "0"});
  EXPECT_EQ(over.exitCode, 3);
  // Only the exit code is translated; the report still reads the same in both programs.
  EXPECT_EQ(over.out, check.out);
  EXPECT_NE(over.out.find("Failed: object-space error"), std::string::npos) << over.out;

  // Not checked at all: zentanimcheck's "refused", for an input that cannot be
  // read as for a bad command line.
  const ZentTest::RunResult unreadable =
      runZentanim({"check", "-skel", skeleton(), "-anim", folder.file("none.anim"), "-source", example("walk.dae")});
  EXPECT_EQ(unreadable.exitCode, 2);
  EXPECT_NE(unreadable.out.find("Failed: check(21)"), std::string::npos) << unreadable.out;
  // The first command leaves out the skeleton, the second gives a shell distance of 0. Both are
  // refused with 2, so 3 keeps its one meaning of a clip that was measured and found over its
  // limit.
  EXPECT_EQ(runZentanim({"check", "-anim", clip(), "-source", example("walk.dae")}).exitCode, 2);
  EXPECT_EQ(runZentanim({"check", "-skel", skeleton(), "-anim", clip(), "-source", example("walk.dae"), "-shell", "0"})
                .exitCode,
            2);
}

}  // namespace
