// zentanimcheck's outputs follow the compiler's rules: a report never
// replaces an input or the other report, and a standard output that takes
// nothing fails the run.
#include <filesystem>

#include "support/check_runner.h"
#include "support/program_process.h"

namespace {

using namespace CheckTest;

// Every regular file of the folder with its bytes.
std::map<std::string, std::string> contents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().string()] = ZentTest::readText(entry.path().string());
  return files;
}

TEST(CheckReportOutputs, AReportOverAnInputOrTheOtherReportIsRefused) {
  Compiled compiled;
  const std::string source = compiled.folder.file("source.dae");
  std::filesystem::copy_file(checkFixture("removed_translation_key.dae"), source);
  compile(compiled, source, {"-anim", source}, {});
  const std::string& s = compiled.skeleton;
  const std::string& a = compiled.animation;
  const std::string report = compiled.folder.file("report.svg");
  ZentTest::writeText(report, "previous report");
  const std::vector<std::vector<std::string>> cases = {
      {"-json", s},
      {"-svg", a},
      {"-json", compiled.folder.file("sub/../source.dae")},
      {"-json", source, "-base", source},
      {"-json", report, "-svg", report},
  };
  std::filesystem::create_directory(compiled.folder.file("sub"));
  for (const std::vector<std::string>& extra : cases) {
    SCOPED_TRACE(extra[1]);
    std::vector<std::string> args = {"-skel", s, "-anim", a, "-source", source};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto before = contents(compiled.folder.path());
    ZentTest::RunResult result = runCheck(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "Failed: check(41)\n");
    EXPECT_NE(result.err.find("is the same file as the"), std::string::npos) << result.err;
    EXPECT_EQ(contents(compiled.folder.path()), before);
  }
}

// A glTF source reads its buffer files: a report over one is refused too.
TEST(CheckReportOutputs, AReportOverABufferFileOfTheSourceIsRefused) {
  Compiled compiled;
  const std::string source = compiled.folder.file("scene.gltf");
  std::filesystem::copy_file(ZentTest::fixture("gltf/external.gltf"), source);
  const std::string buffer = compiled.folder.file("external data.bin");
  std::filesystem::copy_file(ZentTest::fixture("gltf/external data.bin"), buffer);
  compile(compiled, source, {"-anim", source}, {});
  for (const char* report : {"-json", "-svg"}) {
    SCOPED_TRACE(report);
    const auto before = contents(compiled.folder.path());
    ZentTest::RunResult result =
        runCheck({"-skel", compiled.skeleton, "-anim", compiled.animation, "-source", source, report, buffer});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "Failed: check(41)\n");
    EXPECT_NE(result.err.find("is the same file as the input " + buffer), std::string::npos) << result.err;
    EXPECT_EQ(contents(compiled.folder.path()), before);
  }
}

TEST(CheckReportOutputs, AStandardOutputThatTakesNothingFailsTheRun) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  Compiled compiled;
  const std::string source = checkFixture("removed_translation_key.dae");
  compile(compiled, source, {"-anim", source}, {});
  ZentTest::ProgramProcess process = ZentTest::startProgram(
      ZENT_CHECK_PATH, {"-skel", compiled.skeleton, "-anim", compiled.animation, "-source", source}, "/dev/full");
  const ZentTest::ProcessEnd end = ZentTest::waitForProgram(process, std::chrono::seconds(10));
  ASSERT_TRUE(end.finished);
  EXPECT_EQ(end.exitCode, 2);
  EXPECT_EQ(end.err, "Cannot write standard output: " + std::generic_category().message(ENOSPC) +
                         "\nFailed: check(42)\n");
}

// Started with standard output closed, the check's text report cannot be
// printed (exit 1, as for any standard output that takes nothing), but it
// never lands in the JSON report, which is the one a normal run writes.
TEST(CheckReportOutputs, AClosedStandardOutputNeverBecomesAReport) {
  Compiled compiled;
  const std::string source = checkFixture("removed_translation_key.dae");
  compile(compiled, source, {"-anim", source}, {});
  const std::string reference = compiled.folder.file("reference.json");
  ZentTest::RunResult normal = runCheck(
      {"-skel", compiled.skeleton, "-anim", compiled.animation, "-source", source, "-json", reference});
  ASSERT_EQ(normal.exitCode, 0) << normal.err;
  ZentTest::Launch launch;
  launch.closed = {1};
  ZentTest::ProgramProcess process = ZentTest::startProgram(
      ZENT_CHECK_PATH,
      {"-skel", compiled.skeleton, "-anim", compiled.animation, "-source", source, "-json", compiled.json}, launch);
  const ZentTest::ProcessEnd end = ZentTest::waitForProgram(process, std::chrono::seconds(10));
  ASSERT_TRUE(end.finished);
  EXPECT_EQ(end.exitCode, 2);
  EXPECT_EQ(end.err, "Cannot write standard output: " + std::generic_category().message(EBADF) +
                         "\nFailed: check(42)\n");
  EXPECT_EQ(ZentTest::readText(compiled.json), ZentTest::readText(reference));
}

}  // namespace
