// zentanim compile against zentanimcompiler64: the same bytes (and report
// and hash log) for the same inputs and options in every mode; the clip
// chosen by name or index; joints left out with their subtrees; the result
// as JSON; refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/reader/animation_reader.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "support/test_support.h"
#include "zentanim/zentanim_test_support.h"

namespace {

using ZentanimTest::example;
using ZentanimTest::fixture;
using ZentanimTest::runZentanim;

// Bind skeletons every case may use, compiled once by the fixed compiler.
class BindSkeletons : public ::testing::Environment {
 public:
  // GoogleTest calls this once before the first test runs, but after the parameter lists have been
  // built. For that reason the cases below cannot hold these paths and use placeholders.
  void SetUp() override {
    folder = std::make_unique<ZentTest::TempDir>();
    // Compiled with the user channels, which add 2 values to each frame of the clips bound to it;
    // the JSON test counts on them.
    ASSERT_EQ(ZentTest::runCompiler({"-pc", "-skel", example("humanoid.dae"), humanoid(), "-userchannels",
                                     example("humanoid_userchannels.txt"), "-locojoint", "Hips"})
                  .exitCode,
              0);
    ASSERT_EQ(ZentTest::runCompiler({"-pc", "-skel", fixture("two_clips.gltf"), rig()}).exitCode, 0);
  }
  // Deletes the folder after the last test instead of leaving it to the destruction of static
  // objects at exit.
  void TearDown() override { folder.reset(); }
  // Valid only between SetUp() and TearDown(), like rig(): outside that time folder is null.
  static std::string humanoid() { return folder->file("humanoid.skel"); }
  static std::string rig() { return folder->file("rig.skel"); }
  // Static, so that tests can reach the skeletons without the environment object, which belongs to
  // GoogleTest.
  static std::unique_ptr<ZentTest::TempDir> folder;
};
std::unique_ptr<ZentTest::TempDir> BindSkeletons::folder;
// The variable exists for its initializer, which registers the environment before main() starts.
// GoogleTest takes ownership of the object and deletes it, so nothing here may do so.
[[maybe_unused]] ::testing::Environment* const bindSkeletons = ::testing::AddGlobalTestEnvironment(new BindSkeletons);

// One compile both ways. In the argument lists "OUT" stands for the output
// and "LOG" for the hash log, each program getting files of its own, and
// "BIND" and "RIG" for the bind skeletons of the humanoid and of the glTF rig.
struct SameBytesCase {
  // Names the case in failure messages, as the generated test name has only its number.
  const char* what;
  std::vector<std::string> compiler;
  std::vector<std::string> zentanim;
  // Whether a statistics report is expected next to the output. False demands that there is none.
  bool stats = false;
  // Whether both commands write a hash log that is to be compared.
  bool hashLog = false;
};

class CompileBothWays : public ::testing::TestWithParam<SameBytesCase> {
 protected:
  // Replaces placeholders when the test runs, by which time the bind skeletons exist. An argument
  // must match as a whole, so a path that merely contains OUT or RIG stays as it is.
  static std::vector<std::string> substituted(const std::vector<std::string>& args, const std::string& output,
                                              const std::string& log) {
    std::vector<std::string> result;
    for (const std::string& arg : args) {
      result.push_back(arg == "OUT"    ? output
                       : arg == "LOG"  ? log
                       : arg == "BIND" ? BindSkeletons::humanoid()
                       : arg == "RIG"  ? BindSkeletons::rig()
                                       : arg);
    }
    return result;
  }
};

TEST_P(CompileBothWays, GivesTheCompilersBytes) {
  const SameBytesCase& c = GetParam();
  ZentTest::TempDir folder;
  // Both outputs end in .bin for skeletons and clips alike, since each command line states the
  // mode and the name need not.
  const std::string compilerOut = folder.file("compiler.bin"), zentanimOut = folder.file("zentanim.bin");
  const ZentTest::RunResult compiler =
      ZentTest::runCompiler(substituted(c.compiler, compilerOut, folder.file("compiler.log")));
  // If the compiler itself refuses the case, there are no bytes to compare with, so the test stops
  // and prints what the compiler said.
  ASSERT_EQ(compiler.exitCode, 0) << c.what << "\n" << compiler.out << compiler.err;
  const ZentTest::RunResult zentanim = runZentanim(substituted(c.zentanim, zentanimOut, folder.file("zentanim.log")));
  ASSERT_EQ(zentanim.exitCode, 0) << c.what << "\n" << zentanim.out << zentanim.err;
  EXPECT_EQ(ZentTest::readBytes(zentanimOut), ZentTest::readBytes(compilerOut)) << c.what;
  // Checked in both directions: a report that was asked for must be there, and one that was not
  // must not appear.
  EXPECT_EQ(std::filesystem::exists(zentanimOut + ".txt"), c.stats) << c.what;
  if (c.stats) {
    EXPECT_EQ(ZentTest::readText(zentanimOut + ".txt"), ZentTest::readText(compilerOut + ".txt")) << c.what;
  }
  // Without the option there may be no log files to read, so they are compared only for the cases
  // that ask for them.
  if (c.hashLog) {
    EXPECT_EQ(ZentTest::readText(folder.file("zentanim.log")), ZentTest::readText(folder.file("compiler.log")))
        << c.what;
  }
}

std::vector<SameBytesCase> sameBytesCases() {
  const std::string humanoid = example("humanoid.dae"), walk = example("walk.dae");
  const std::string channels = example("humanoid_userchannels.txt"), gltf = fixture("two_clips.gltf");
  const std::string bind = "BIND", rig = "RIG";
  // Each row gives the compiler's arguments and then zentanim's for the same job. The closing
  // booleans are stats and hashLog and may be left out when false. The additive row shows a change
  // of order to watch: the compiler takes the base document before the clip, while zentanim takes
  // the clip first and the base after -b.
  return {
      {"skeleton", {"-pc", "-skel", humanoid, "OUT"}, {"compile", "skeleton", humanoid, "-o", "OUT"}},
      {"skeleton for bex with everything",
       {"-bex", "-skel", humanoid, "OUT", "-userchannels", channels, "-locojoint", "Hips", "-jointnames"},
       {"compile", "skeleton", humanoid, "-o", "OUT", "--platform", "bex", "--user-channels", channels,
        "--locomotion-joint", "Hips", "--joint-names"}},
      {"skeleton for kyte at a base pose time, with its hash log",
       {"-kyte", "-skel", walk, "OUT", "-baseposetime", "0.5", "-hashlog", "LOG"},
       {"compile", "skeleton", walk, "-o", "OUT", "--platform", "kyte", "--base-pose-time", "0.5", "--hash-log", "LOG"},
       false,
       true},
      {"glTF skeleton for vemba",
       {"-vemba", "-skel", gltf, "OUT"},
       {"compile", "skeleton", gltf, "--platform", "vemba", "-o", "OUT"}},
      {"animation", {"-pc", "-anim", walk, bind, "OUT"}, {"compile", "animation", walk, "-s", bind, "-o", "OUT"}},
      {"bit-packed animation with its report and hash log",
       {"-pc", "-anim", walk, bind, "OUT", "-bitpacked", "-tolerance", "0.0005", "-locojoint", "Hips", "-stats",
        "-hashlog", "LOG"},
       {"compile", "animation", walk, "-s", bind, "-o", "OUT", "--compression", "bitpacked", "--tolerance", "0.0005",
        "--locomotion-joint", "Hips", "--stats", "--hash-log", "LOG"},
       true,
       true},
      {"raw animation for bex with a buffer size",
       {"-bex", "-anim", walk, bind, "OUT", "-raw", "-buffersize", "4096"},
       {"compile", "animation", walk, "-s", bind, "-o", "OUT", "--platform", "bex", "--compression", "raw",
        "--buffer-size", "4096"}},
      {"animation without key optimization",
       {"-pc", "-anim", walk, bind, "OUT", "-disableoptimization"},
       {"compile", "animation", walk, "-s", bind, "-o", "OUT", "--no-optimization"}},
      {"animation for kyte, another optimizer tolerance, a buffer size it ignores",
       {"-kyte", "-anim", walk, bind, "OUT", "-optimizertolerance", "0.01", "-buffersize", "1024"},
       {"compile", "animation", walk, "-s", bind, "-o", "OUT", "--platform", "kyte", "--optimizer-tolerance", "0.01",
        "--buffer-size", "1024"}},
      {"additive animation",
       {"-pc", "-additiveanim", humanoid, walk, bind, "OUT", "-bitpacked"},
       {"compile", "additive", walk, "-b", humanoid, "-s", bind, "-o", "OUT", "--compression", "bitpacked"}},
      {"self-additive animation with its report",
       {"-vemba", "-selfadditiveanim", walk, bind, "OUT", "-stats"},
       {"compile", "self-additive", walk, "-s", bind, "-o", "OUT", "--platform", "vemba", "--stats"},
       true},
      {"glTF animation", {"-pc", "-anim", gltf, rig, "OUT"}, {"compile", "animation", gltf, "-s", rig, "-o", "OUT"}},
  };
}

// The 12 cases become tests numbered 0 to 11 in the order of the list, so a row inserted in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Modes, CompileBothWays, ::testing::ValuesIn(sameBytesCases()));

TEST(ZentanimCompile, ChoosesTheAnimationByNameOrIndex) {
  ZentTest::TempDir folder;
  const std::string rig = BindSkeletons::rig();
  // Run alone in a document is what the choice of Run in two_clips.gltf reads.
  ASSERT_EQ(runZentanim({"compile", "animation", fixture("run_only.gltf"), "-s", rig, "-o", folder.file("alone.anim")})
                .exitCode,
            0);
  const std::vector<uint8_t> alone = ZentTest::readBytes(folder.file("alone.anim"));
  // Indexes count from 0 and Walk comes first in the document, so 1 is Run.
  for (const char* choice : {"Run", "1"}) {
    const ZentTest::RunResult run = runZentanim({"compile", "animation", fixture("two_clips.gltf"), "-s", rig, "-o",
                                                 folder.file("run.anim"), "--animation", choice});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ZentTest::readBytes(folder.file("run.anim")), alone) << choice;
    // Chosen on purpose, the other animation is no warning.
    EXPECT_EQ(run.err.find("only the first animation"), std::string::npos) << run.err;
  }
  // By default both animations, which animate different values, are one clip: not the bytes of Run.
  ASSERT_EQ(runZentanim({"compile", "animation", fixture("two_clips.gltf"), "-s", rig, "-o", folder.file("walk.anim")})
                .exitCode,
            0);
  // This also proves the comparison above worth something: if both clips gave the same bytes, a
  // choice that was ignored would go unnoticed.
  EXPECT_NE(ZentTest::readBytes(folder.file("walk.anim")), alone);

  const ZentTest::RunResult missing = runZentanim({"compile", "animation", fixture("two_clips.gltf"), "-s", rig, "-o",
                                                   folder.file("jump.anim"), "--animation", "Jump"});
  // The command line is well formed and the mistake shows only once the document has been read,
  // hence 1, a failed compile, and not 2.
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("animations: no animation 'Jump' (the document has 2: 'Walk', 'Run')"), std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("Failed: animation(454)"), std::string::npos) << missing.err;
  // The refusal must come before the output is created, so no empty or partial file is left.
  EXPECT_FALSE(std::filesystem::exists(folder.file("jump.anim")));

  // A COLLADA document holds one animation: its clip's name or 0 chooses it.
  for (const char* choice : {"Idle", "0"}) {
    EXPECT_EQ(runZentanim({"compile", "skeleton", fixture("exported.dae"), "-o", folder.file("idle.skel"),
                           "--animation", choice})
                  .exitCode,
              0)
        << choice;
  }
  // With one animation, 0 is the only index in range, so 1 must fail rather than fall back to what
  // there is.
  EXPECT_EQ(
      runZentanim({"compile", "skeleton", fixture("exported.dae"), "-o", folder.file("idle.skel"), "--animation", "1"})
          .exitCode,
      1);
}

// Reads a compiled skeleton back through the library, so a test can look at its joints and parents
// instead of raw bytes.
Zent::Tools::Skeleton readSkeleton(const std::string& path) {
  const std::vector<uint8_t> bytes = ZentTest::readBytes(path);
  Zent::Tools::Skeleton skeleton;
  Zent::Tools::readSkeletonBinary(bytes.data(), bytes.size(), skeleton);
  return skeleton;
}

// A clip is read together with a skeleton, so pass the one it was compiled against.
Zent::Tools::LoadedAnimation readClip(const std::string& path, const Zent::Tools::Skeleton& skeleton) {
  const std::vector<uint8_t> bytes = ZentTest::readBytes(path);
  Zent::Tools::LoadedAnimation loaded;
  Zent::Tools::readAnimationBinary(bytes.data(), bytes.size(), skeleton, loaded);
  return loaded;
}

TEST(ZentanimCompile, AnExcludedJointLeavesWithItsSubtree) {
  ZentTest::TempDir folder;
  const std::string gltf = fixture("two_clips.gltf");
  // Only ik_leg is named. Its child must go without being asked for.
  ASSERT_EQ(runZentanim({"compile", "skeleton", gltf, "-o", folder.file("rig.skel"), "--exclude", "ik_leg"}).exitCode,
            0);
  const Zent::Tools::Skeleton skeleton = readSkeleton(folder.file("rig.skel"));
  // hips > spine > head stay; ik_leg and its child ik_leg_pole go.
  ASSERT_EQ(skeleton.numJoints, 3u);
  // The names are compared as hashes, in joint order, so this checks which joints stay and also
  // that their order is kept.
  EXPECT_EQ(skeleton.jointNameHashes,
            (std::vector<uint32_t>{Zent::Tools::nameHash("hips"), Zent::Tools::nameHash("spine"),
                                   Zent::Tools::nameHash("head")}));
  // Parents are indexes into the shortened joint list, with -1 for the root: spine hangs on hips
  // at 0, head on spine at 1.
  EXPECT_EQ(skeleton.parentIndices, (std::vector<int32_t>{-1, 0, 1}));

  // Walk's key times are those of hips (0, 0.5 and 1 s) and ik_leg (0, 0.1,
  // 0.3 and 1 s): every 0.1 s, 11 frames. Without ik_leg: every 0.5 s, 3.
  const Zent::Tools::Skeleton full = readSkeleton(BindSkeletons::rig());
  // The clip with nothing excluded gives the count to compare with. One second in steps of 0.1
  // makes 10 intervals and so 11 frames; steps of 0.5 make 2 intervals and 3 frames.
  ASSERT_EQ(runZentanim({"compile", "animation", gltf, "-s", BindSkeletons::rig(), "-o", folder.file("all.anim"),
                         "--animation", "Walk"})
                .exitCode,
            0);
  EXPECT_EQ(readClip(folder.file("all.anim"), full).numFrames, 11u);
  // The exclusion has to work against the whole rig, where the left out joints still have their
  // places, and against the skeleton that was itself compiled without them.
  for (const std::string& bind : {BindSkeletons::rig(), folder.file("rig.skel")}) {
    ASSERT_EQ(runZentanim({"compile", "animation", gltf, "-s", bind, "-o", folder.file("walk.anim"), "--exclude",
                           "ik_leg", "--animation", "Walk"})
                  .exitCode,
              0);
    const Zent::Tools::Skeleton bound = readSkeleton(bind);
    // Read against the skeleton of this round, because the two differ in their number of joints.
    const Zent::Tools::LoadedAnimation clip = readClip(folder.file("walk.anim"), bound);
    EXPECT_EQ(clip.numFrames, 3u) << bind;
    // The shortened skeleton has 3 joints and no places 3 and 4, so the weights are looked at for
    // the whole rig alone.
    if (bound.numJoints == 5) {
      // Bound to the whole rig, the excluded joints are not driven.
      ASSERT_TRUE(clip.hasPartialWeights);
      // hips, at index 0, is still driven, while the excluded ik_leg and ik_leg_pole at 3 and 4
      // have weight 0.
      EXPECT_NE(clip.jointWeights[0], 0);
      EXPECT_EQ(clip.jointWeights[3], 0);
      EXPECT_EQ(clip.jointWeights[4], 0);
    }
  }

  // A name that leaves out nothing is a warning, never silence.
  const ZentTest::RunResult typo =
      runZentanim({"compile", "skeleton", gltf, "-o", folder.file("typo.skel"), "--exclude", "IK_leg"});
  EXPECT_EQ(typo.exitCode, 0);
  EXPECT_NE(typo.err.find("Warning: no node named 'IK_leg' to exclude"), std::string::npos) << typo.err;
  // Names are matched with regard to case, so IK_leg is not ik_leg and all 5 joints remain.
  EXPECT_EQ(readSkeleton(folder.file("typo.skel")).numJoints, 5u);
}

TEST(ZentanimCompile, PrintsTheResultAsJson) {
  ZentTest::TempDir folder;
  const ZentTest::RunResult run =
      runZentanim({"compile", "animation", example("walk.dae"), "-s", BindSkeletons::humanoid(), "-o",
                   folder.file("walk.anim"), "--compression", "bitpacked", "--tolerance", "0.0005", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The whole standard output must parse as one JSON document, so no progress or warning line may
  // be mixed into it.
  const nlohmann::json result = ZentanimTest::parseJson(run.out);
  const uint64_t bytes = ZentTest::readBytes(folder.file("walk.anim")).size();
  EXPECT_EQ(result["succeeded"], true);
  EXPECT_EQ(result["mode"], "animation");
  EXPECT_EQ(result["bytes"].get<uint64_t>(), bytes);
  // 22 joints and 2 user channels over 31 frames: (22 x 10 + 2) x 31 x 4 bytes.
  EXPECT_EQ(result["frames"], 31);
  EXPECT_EQ(result["raw_bytes"], 27528);
  // The ratio is worked out from the size of the file on disk, which ties the reported numbers to
  // what was really written.
  EXPECT_DOUBLE_EQ(result["ratio"].get<double>(), 27528.0 / static_cast<double>(bytes));
  EXPECT_EQ(result["settings"]["compression"], "bitpacked");
  EXPECT_EQ(result["settings"]["tolerance"], 0.0005);
  // This option was not given: the settings list the default values in force too, not just what
  // was typed.
  EXPECT_EQ(result["settings"]["optimizer_tolerance"], 0.001);
  EXPECT_TRUE(result["error"].is_null());
  // The compiler's own lines, and what it notes about the document and the skeleton.
  ASSERT_EQ(result["warnings"].size(), 2u);
  EXPECT_EQ(result["warnings"][0],
            "Warning: Intermediate Node ShoulderL_Offset added to joint hierarchy as it is parent to required joints.");
  // The skeleton has two user channels and walk.dae animates one of them, so the other is named in
  // the warning.
  EXPECT_EQ(result["warnings"][1], "Warning: " + example("walk.dae") +
                                       ": user channels of the skeleton that nothing in the document animates (they "
                                       "stay 0): 1 of 2 (FaceMorph.Blink)");

  // A failed compile still answers in JSON on standard output. A caller can read the reason there,
  // with exit code 1 as the quick signal.
  const ZentTest::RunResult failed = runZentanim({"compile", "animation", folder.file("none.dae"), "-s",
                                                  BindSkeletons::humanoid(), "-o", folder.file("none.anim"), "--json"});
  EXPECT_EQ(failed.exitCode, 1);
  const nlohmann::json failure = ZentanimTest::parseJson(failed.out);
  EXPECT_EQ(failure["succeeded"], false);
  EXPECT_EQ(failure["error"]["identifier"], "animation(454)");
  // The explanation keeps the line break at its end, so a caller that prints it need not add one.
  EXPECT_EQ(failure["error"]["explanation"], "Failed to load input animation file: " + folder.file("none.dae") + "\n");
  // Null and not 0, so that a missing result cannot be taken for an empty file.
  EXPECT_TRUE(failure["bytes"].is_null());
}

TEST(ZentanimCompile, AnErrorBudgetGivesAFileTheCheckFindsWithinIt) {
  ZentTest::TempDir folder;
  const std::string walk = example("walk.dae"), bind = BindSkeletons::humanoid(), out = folder.file("walk.anim");
  // The budget has a general limit of 0.004 and a stricter one of 0.001 for HandL, with the error
  // measured at a shell distance of 0.5.
  const ZentTest::RunResult run = runZentanim({"compile", "animation", walk, "-s", bind, "-o", out, "--max-error",
                                               "0.004", "--shell", "0.5", "--joint-error", "HandL=0.001", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json result = ZentanimTest::parseJson(run.out);
  // An upper bound is tested and not an exact value, since the compile may end up anywhere within
  // the budget.
  EXPECT_LE(result["budget"]["worst_error"].get<double>(), 0.004);
  EXPECT_EQ(result["settings"]["error_budget"]["max_error"], 0.004);
  EXPECT_EQ(result["settings"]["error_budget"]["shell"], 0.5);
  // The result lists joint limits as an array of objects, unlike the manifest, where joints is an
  // object keyed by name.
  EXPECT_EQ(result["settings"]["error_budget"]["joint_errors"][0]["joint"], "HandL");
  // Measured on its own by the check, at the same shell distance.
  const ZentTest::RunResult check =
      runZentanim({"check", "-skel", bind, "-anim", out, "-source", walk, "-shell", "0.5", "-maxerror", "0.004"});
  EXPECT_EQ(check.exitCode, 0) << check.out;
  // The budget and the compression options do not go together; a limit needs the budget.
  EXPECT_EQ(
      runZentanim({"compile", "animation", walk, "-s", bind, "-o", out, "--max-error", "0.01", "--compression", "raw"})
          .exitCode,
      2);
  // --joint-error only refines a budget, so without --max-error there is nothing for it to refine.
  EXPECT_EQ(runZentanim({"compile", "animation", walk, "-s", bind, "-o", out, "--joint-error", "HandL=0.1"}).exitCode,
            2);
  // A budget is about the error of a clip, and a skeleton has no frames to measure.
  EXPECT_EQ(runZentanim({"compile", "skeleton", walk, "-o", out, "--max-error", "0.01"}).exitCode, 2);
}

TEST(ZentanimCompile, RefusesWhatCannotBeRightBeforeWritingAnything) {
  ZentTest::TempDir folder;
  const std::string walk = example("walk.dae"), bind = BindSkeletons::humanoid(), out = folder.file("out.anim");
  struct Refusal {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // The exit code separates two kinds of refusal. 2 means that the command line contradicts itself
  // or has a bad value, which shows without opening a document; 1 means that the paths themselves
  // rule the compile out, here an output that is also the input and a folder that does not exist.
  // The value 1e999 is too large for a double and must be refused, not turned into infinity.
  const Refusal refusals[] = {
      {{"compile", "animation", walk, "-o", out}, 2, "the animation modes need --skeleton"},
      {{"compile", "skeleton", walk, "-o", out, "-s", bind}, 2, "--skeleton names the bind skeleton"},
      {{"compile", "additive", walk, "-s", bind, "-o", out}, 2, "the additive mode needs --base"},
      {{"compile", "animation", walk, "-s", bind, "-o", out, "--user-channels", "x.txt"},
       2,
       "--user-channels is for the skeleton mode only"},
      {{"compile", "skeleton", walk, "-o", out, "--compression", "raw"},
       2,
       "compression options are for the animation"},
      {{"compile", "animation", walk, "-s", bind, "-o", out, "--tolerance", "-1"},
       2,
       "--tolerance: needs a NUMBER >= 0"},
      {{"compile", "animation", walk, "-s", bind, "-o", out, "--tolerance", "1e999"}, 2, "--tolerance: needs a NUMBER"},
      {{"compile", "animation", walk, "-s", bind, "-o", out, "--platform", "ps5"}, 2, "--platform"},
      {{"compile", "move", walk, "-o", out}, 2, "mode"},
      {{"compile", "animation", walk, "-s", bind, "-o", walk},
       1,
       "The output " + walk + " is the same file as the input " + walk},
      {{"compile", "animation", walk, "-s", bind, "-o", folder.file("missing/out.anim")},
       1,
       "Cannot write " + folder.file("missing/out.anim")},
  };
  for (const Refusal& refusal : refusals) {
    const ZentTest::RunResult run = runZentanim(refusal.args);
    EXPECT_EQ(run.exitCode, refusal.exitCode) << refusal.message << "\n" << run.err;
    // Only part of the message is matched, so the wording around it may change, but it has to be
    // on the error stream.
    EXPECT_NE(run.err.find(refusal.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    // The rows with exit code 2 all name this output. They share the one path, so a file left by
    // one row would make the following rows fail as well.
    EXPECT_FALSE(std::filesystem::exists(out)) << refusal.message;
  }
}

}  // namespace
