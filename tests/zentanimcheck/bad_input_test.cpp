// Inputs that do not belong together or cannot be read, and command lines
// the check does not take: one line on standard error, "Failed: ..." on
// standard output, exit code 2 (1 is kept for a clip over a limit).
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/check_runner.h"
#if !defined(_WIN32)
#include "support/program_process.h"
#endif

namespace {

using namespace CheckTest;

struct BadCase {
  const char* name;
  // Built from: s = the clip's skeleton, a = the clip, d = its document.
  std::vector<std::string> args;
  const char* failed;  // the "Failed: " line
  const char* error;   // part of the standard-error line
};

TEST(CheckBadInput, ClearLineAndExitTwo) {
  Compiled compiled;
  const std::string source = checkFixture("removed_translation_key.dae");
  compile(compiled, source, {"-anim", source}, {});
  const std::string otherSkeleton = compiled.folder.file("other.skel");
  ASSERT_EQ(ZentTest::runCompiler({"-pc", "-skel", checkFixture("other_skeleton.dae"), otherSkeleton}).exitCode, 0);
  const std::string& s = compiled.skeleton;
  const std::string& a = compiled.animation;
  const std::string missing = compiled.folder.file("missing");
  const std::string childClip = compiled.folder.file("child.anim");
  ASSERT_EQ(ZentTest::runCompiler({"-pc", "-anim", checkFixture("child_moves.dae"), s, childClip}).exitCode, 0);

  const BadCase cases[] = {
      {"joint counts differ", {"-skel", otherSkeleton, "-anim", a, "-source", source},
       "Failed: libzentanimtool_animation(1492)", "different joint count (2) to bind skeleton (3)"},
      {"source joints not in the skeleton", {"-skel", s, "-anim", a, "-source", checkFixture("other_skeleton.dae")},
       "Failed: check(30)", "the first: 'hips'"},
      {"another clip's frame count",
       {"-skel", s, "-anim", a, "-source", ZentTest::fixture("compiler/anim_ends_only.dae")}, "Failed: check(31)",
       "lasts 2 s (3 frames of 1 s) where the keys of"},
      {"keys for a joint the source does not have",
       {"-skel", s, "-anim", childClip, "-source", checkFixture("root_only.dae")}, "Failed: check(32)",
       "keys for joint 'joint 1 (0x"},
      {"skeleton missing", {"-skel", missing, "-anim", a, "-source", source}, "Failed: check(20)",
       "Failed to load input skeleton file"},
      {"animation missing", {"-skel", s, "-anim", missing, "-source", source}, "Failed: check(21)",
       "Failed to load input animation file"},
      {"source missing", {"-skel", s, "-anim", a, "-source", missing}, "Failed: check(22)",
       "Failed to load source animation file"},
      {"base missing", {"-skel", s, "-anim", a, "-source", source, "-base", missing}, "Failed: check(23)",
       "Failed to load base animation file"},
      {"an animation given as skeleton", {"-skel", a, "-anim", a, "-source", source},
       "Failed: libzentanimtool_skeleton(75)", "Invalid zent skeleton binary"},
      {"a skeleton given as animation", {"-skel", s, "-anim", s, "-source", source},
       "Failed: libzentanimtool_animation(1483)", "Invalid zent animation binary"},
      {"a folder as report", {"-skel", s, "-anim", a, "-source", source, "-json", compiled.folder.path().string()},
       "Failed: libzentanimtool_filewriter(80)", "Error: file error."},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ZentTest::RunResult run = runCheck(c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.out.find(std::string(c.failed) + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Accuracy of"), std::string::npos) << "a refused clip is not reported";
  }
}

// A skeleton that shares only some joints with the document: the check
// judges the joints in common and says which are not, as the compiler does.
TEST(CheckBadInput, PartlySharedJointsAreJudgedWithWarnings) {
  Compiled compiled;
  const std::string source = checkFixture("removed_translation_key.dae");
  compile(compiled, source, {"-anim", source}, {});
  const std::string renamedSkeleton = compiled.folder.file("renamed.skel");
  ASSERT_EQ(ZentTest::runCompiler({"-pc", "-skel", ZentTest::fixture("cli/two_joints.dae"), renamedSkeleton}).exitCode,
            0);
  ZentTest::RunResult run = runCheck({"-skel", renamedSkeleton, "-anim", compiled.animation, "-source", source});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.err.find("Warning: " + source + ": joints of the document that are not in the skeleton and not "
                         "compiled: 1 of 2 (child)\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("joints of the skeleton that are not in the document and keep the bind pose: 1 of 2 "
                         "(name hashes 0x"),
            std::string::npos)
      << run.err;
}

TEST(CheckBadInput, CommandLine) {
  const struct {
    std::vector<std::string> args;
    const char* failed;
    const char* reason;  // on standard error, or nullptr
  } cases[] = {
      {{"-skel", "a", "-anim", "b"}, "Failed: -source is required", nullptr},
      {{"-skel", "a", "-anim", "b", "-source", "c", "-shell", "0"}, "Failed: -shell needs a positive distance", nullptr},
      {{"-skel", "a", "-anim", "b", "-source", "c", "-maxerror", "x"}, "Failed: -maxerror needs a distance", nullptr},
      {{"-skel", "a", "-anim", "b", "-source", "c", "-maxusererror", "-1"}, "Failed: -maxusererror needs a value",
       nullptr},
      {{"-skel", "a", "-anim", "b", "-source", "c", "-svgscale", "0"}, "Failed: -svgscale needs a positive distance",
       nullptr},
      {{"-skel", "a", "-anim", "b", "-source", "c", "-base", "d", "-selfadditive"},
       "Failed: -base and -selfadditive exclude each other", nullptr},
      {{"-skel"}, "Failed: invalid arguments", "'-skel' needs 1 value, 0 given"},
      {{"-skell", "a"}, "Failed: invalid arguments", "unknown option '-skell'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failed);
    ZentTest::RunResult run = runCheck(c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.out.find(c.failed), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Usage: "), std::string::npos) << run.out;
    if (c.reason) {
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
  }
  ZentTest::RunResult usage = runCheck({});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_NE(usage.out.find("Usage: "), std::string::npos);
}

// -h, -help and --help print the usage with the exit codes; -version and
// --version print the version; both exit with 0 and check nothing.
TEST(CheckBadInput, HelpAndVersion) {
  for (const char* help : {"-h", "-help", "--help"}) {
    SCOPED_TRACE(help);
    ZentTest::RunResult run = runCheck({help});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.find("Usage: "), 0u) << run.out;
    for (const char* part : {"-selfadditive", "-maxusererror <value>", "-svgscale <distance>", "Exit codes:",
                             "over -maxerror or -maxusererror", "inputs that do not belong together"})
      EXPECT_NE(run.out.find(part), std::string::npos) << part;
    EXPECT_EQ(run.err, "");
  }
  for (const char* version : {"-version", "--version"}) {
    SCOPED_TRACE(version);
    ZentTest::RunResult run = runCheck({version});
    EXPECT_EQ(run.exitCode, 0);
    const std::string expected = std::string(ZENT_CHECK_PATH) + " " + ZENT_VERSION + "\n";
    EXPECT_EQ(run.out, expected);
  }
}

#if !defined(_WIN32)  // named pipes made with mkfifo
// Inputs that never end: a file of the wrong kind is refused by its magic
// and a skeleton by the size its header gives, without reading further.
TEST(CheckBadInput, EndlessInputsAreRefusedByTheirFirstBytes) {
  Compiled compiled;
  const std::string source = checkFixture("removed_translation_key.dae");
  compile(compiled, source, {"-anim", source}, {});
  const std::string skeletonMagic = ZentTest::readText(compiled.skeleton).substr(0, 4);
  const std::string animationMagic = ZentTest::readText(compiled.animation).substr(0, 4);
  // The magic of a little-endian skeleton and a size field of 100 bytes,
  // then more than that.
  const std::string longSkeleton = skeletonMagic + std::string("\x64\0\0\0", 4) + std::string(200, 'y');
  const struct {
    const char* name;
    bool skeletonPipe;  // else the animation is the pipe
    std::string bytes;  // what the pipe carries before it stalls
    std::string failed;
    std::string error;
  } cases[] = {
      {"text as skeleton", true, "y\ny\n", "Failed: libzentanimtool_skeleton(75)", "Invalid zent skeleton binary"},
      {"skeleton longer than its size field", true, longSkeleton, "Failed: libzentanimtool_filewriter(80)",
       "the file holds more than the 100 bytes its header gives\nError: file error.\n"},
      {"text as animation", false, "y\ny\n", "Failed: libzentanimtool_animation(1483)",
       "Invalid zent animation binary"},
      {"skeleton as animation", false, skeletonMagic + std::string(100, '\0'),
       "Failed: libzentanimtool_animation(1483)", "Invalid zent animation binary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pipe = compiled.folder.file("endless");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const int held = open(pipe.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(write(held, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    const std::string out = compiled.folder.file("out.txt");
    ZentTest::writeText(out, "");
    ZentTest::ProgramProcess process = ZentTest::startProgram(
        ZENT_CHECK_PATH, {"-skel", c.skeletonPipe ? pipe : compiled.skeleton, "-anim",
                          c.skeletonPipe ? compiled.animation : pipe, "-source", source},
        out);
    const ZentTest::ProcessEnd end = ZentTest::waitForProgram(process, std::chrono::seconds(5));
    close(held);
    std::filesystem::remove(pipe);
    ASSERT_TRUE(end.finished) << "the input was read on after its first bytes";
    EXPECT_EQ(end.exitCode, 2);
    EXPECT_EQ(ZentTest::readText(out), c.failed + "\n");
    EXPECT_NE(end.err.find(c.error), std::string::npos) << end.err;
  }
  // The same skeleton in a regular file.
  const std::string file = compiled.folder.file("long.skel");
  ZentTest::writeText(file, ZentTest::readText(compiled.skeleton) + "trailing");
  ZentTest::RunResult run = runCheck({"-skel", file, "-anim", compiled.animation, "-source", source});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "Failed: libzentanimtool_filewriter(80)\n");
  EXPECT_NE(run.err.find("Cannot read " + file + ": the file holds more than the "), std::string::npos) << run.err;
}
#endif

// A source whose JSON nests 20,000 arrays deep: the reader's line, not a crash.
TEST(CheckBadInput, ASourceTooDeepForTheReader) {
  Compiled compiled;
  const std::string source = checkFixture("removed_translation_key.dae");
  compile(compiled, source, {"-anim", source}, {});
  const std::string deep = compiled.folder.file("deep.gltf");
  ZentTest::writeText(deep, "{\"asset\":{\"version\":\"2.0\"},\"nodes\":[{\"name\":\"n\",\"extras\":" +
                                std::string(20000, '[') + std::string(20000, ']') + "}],\"scenes\":[{\"nodes\":[0]}]}");
  for (const std::vector<std::string>& extra : {std::vector<std::string>{"-source", deep},
                                                 std::vector<std::string>{"-source", source, "-base", deep}}) {
    std::vector<std::string> args = {"-skel", compiled.skeleton, "-anim", compiled.animation};
    args.insert(args.end(), extra.begin(), extra.end());
    ZentTest::RunResult run = runCheck(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, extra.size() == 2 ? "Failed: check(22)\n" : "Failed: check(23)\n");
    EXPECT_NE(run.err.find("nest 20003 levels deep"), std::string::npos) << run.err;
  }
}

}  // namespace
