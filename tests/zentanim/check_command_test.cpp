// zentanim check: zentanimcheck's report through the library's check run,
// with its own exit code for a clip over the limit.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "zentanim/zentanim_test_support.h"

namespace {

using ZentanimTest::example;
using ZentanimTest::runZentanim;

class ZentanimCheck : public ::testing::Test {
 protected:
  void SetUp() override {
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
      runZentanim({"check", clip(), "--skeleton", skeleton(), "--source", example("walk.dae"), "--shell", "0.5",
                   "--json", folder.file("zentanim.json")});
  ASSERT_EQ(zentanim.exitCode, 0) << zentanim.err;
  EXPECT_EQ(zentanim.out, check.out);
  EXPECT_EQ(ZentTest::readText(folder.file("zentanim.json")), ZentTest::readText(folder.file("check.json")));
}

TEST_F(ZentanimCheck, AClipOverTheLimitHasAnExitCodeOfItsOwn) {
  const ZentTest::RunResult check = ZentTest::runProgram(
      ZENT_CHECK_PATH, {"-skel", skeleton(), "-anim", clip(), "-source", example("walk.dae"), "-maxerror", "0"});
  EXPECT_EQ(check.exitCode, 1);
  const ZentTest::RunResult over =
      runZentanim({"check", clip(), "-s", skeleton(), "--source", example("walk.dae"), "--max-error", "0"});
  EXPECT_EQ(over.exitCode, 3);
  EXPECT_EQ(over.out, check.out);
  EXPECT_NE(over.out.find("Failed: object-space error"), std::string::npos) << over.out;

  const ZentTest::RunResult unreadable =
      runZentanim({"check", folder.file("none.anim"), "-s", skeleton(), "--source", example("walk.dae")});
  EXPECT_EQ(unreadable.exitCode, 1);
  EXPECT_NE(unreadable.err.find("Failed: check(21)"), std::string::npos) << unreadable.err;
  // A report over an input is refused before anything is read.
  const ZentTest::RunResult overInput =
      runZentanim({"check", clip(), "-s", skeleton(), "--source", example("walk.dae"), "--json", clip()});
  EXPECT_EQ(overInput.exitCode, 1);
  EXPECT_NE(overInput.err.find("Failed: check(41)"), std::string::npos) << overInput.err;
  EXPECT_EQ(runZentanim({"check", clip(), "--source", example("walk.dae")}).exitCode, 2);
  EXPECT_EQ(runZentanim({"check", clip(), "-s", skeleton(), "--source", example("walk.dae"), "--shell", "0"}).exitCode,
            2);
}

}  // namespace
