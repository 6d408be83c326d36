// The library's compile functions: the same bytes, report and hash log as the
// program, compiles on several threads at once, inputs in memory, and
// failures returned with their identifier, explanation and reason.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/collada_builder.h"
#include "support/test_support.h"
#include "zentanim/compile.h"

namespace {

using ZentTest::readBytes;
using ZentTest::readText;
using ZentTest::runCompiler;
using ZentTest::TempDir;

bool underCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// One clip with the options it is compiled with: skeleton first, then the
// animation against it.
struct Clip {
  std::string document;
  std::vector<std::string> skeletonOptions;
  std::vector<std::string> animationOptions;
  Zent::CompileSettings skeletonSettings;
  Zent::CompileSettings animationSettings;
};

Zent::CompileSettings settings(Zent::Platform platform, Zent::Compression compression, bool stats) {
  Zent::CompileSettings s;
  s.platform = platform;
  s.compression = compression;
  s.stats = stats;
  return s;
}

// What the program wrote for one clip.
struct ProgramOutput {
  std::vector<uint8_t> skeleton, animation;
  std::string statsReport, skeletonHashLog, animationHashLog;
};

ProgramOutput runProgram(const Clip& clip, const TempDir& dir, const std::string& name) {
  ProgramOutput out;
  const std::string skeleton = dir.file(name + ".skel");
  const std::string animation = dir.file(name + ".anim");
  std::vector<std::string> args = clip.skeletonOptions;
  for (const std::string& a : {std::string("-skel"), clip.document, skeleton, std::string("-hashlog"),
                               dir.file(name + ".skel.log")})
    args.push_back(a);
  ZentTest::RunResult run = runCompiler(args);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  args = clip.animationOptions;
  for (const std::string& a : {std::string("-anim"), clip.document, skeleton, animation, std::string("-hashlog"),
                               dir.file(name + ".anim.log")})
    args.push_back(a);
  run = runCompiler(args);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  out.skeleton = readBytes(skeleton);
  out.animation = readBytes(animation);
  if (clip.animationSettings.stats) out.statsReport = readText(animation + ".txt");
  out.skeletonHashLog = readText(dir.file(name + ".skel.log"));
  out.animationHashLog = readText(dir.file(name + ".anim.log"));
  return out;
}

std::vector<Clip> clips() {
  using Zent::Compression;
  using Zent::Platform;
  std::vector<Clip> list;
  auto add = [&list](const std::string& document, Platform platform, const char* platformWord,
                     Compression compression, const char* compressionWord) {
    Clip clip;
    clip.document = document;
    clip.skeletonOptions = {platformWord};
    clip.skeletonSettings = settings(platform, Compression::Default, false);
    clip.animationOptions = {platformWord, "-stats"};
    if (compressionWord[0]) clip.animationOptions.push_back(compressionWord);
    clip.animationSettings = settings(platform, compression, true);
    list.push_back(clip);
  };
  add(ZentTest::fixture("compiler/anim_irregular.dae"), Platform::Pc, "-pc", Compression::Default, "");
  add(ZentTest::fixture("compiler/locomotion.dae"), Platform::Bex, "-bex", Compression::Bitpacked, "-bitpacked");
  add(ZentTest::fixture("compiler/additive_anim.dae"), Platform::Kyte, "-kyte", Compression::Raw, "-raw");
  add(std::string(ZENT_EXAMPLES_DIR) + "/humanoid.dae", Platform::Vemba, "-vemba", Compression::Bitpacked,
      "-bitpacked");
  add(std::string(ZENT_EXAMPLES_DIR) + "/walk.dae", Platform::Pc, "-pc", Compression::Bitpacked, "-bitpacked");
  // The walk with the example's own options: joint names, user channels and
  // the locomotion joint.
  Clip& walk = list.back();
  const std::string channels = std::string(ZENT_EXAMPLES_DIR) + "/humanoid_userchannels.txt";
  for (const char* word : {"-jointnames", "-locojoint", "Hips", "-userchannels"}) walk.skeletonOptions.push_back(word);
  walk.skeletonOptions.push_back(channels);
  walk.skeletonSettings.jointNames = true;
  walk.skeletonSettings.locomotionJoint = "Hips";
  walk.skeletonSettings.userChannelFile = channels;
  walk.animationOptions.push_back("-locojoint");
  walk.animationOptions.push_back("Hips");
  walk.animationSettings.locomotionJoint = "Hips";
  if (ZentTest::sharedAvailable()) {
    const std::string corpus = ZentTest::sharedDir() + "/corpus/";
    add(corpus + "fbx_huesitos_matrix.dae", Platform::Bex, "-bex", Compression::Default, "");
    add(corpus + "fbx_huesitos_decomposed.dae", Platform::Pc, "-pc", Compression::Bitpacked, "-bitpacked");
    add(corpus + "morph_rig_matrix_weights_handmade.dae", Platform::Kyte, "-kyte", Compression::Raw, "-raw");
  }
  return list;
}

TEST(CompileApi, ClipsCompiledOnFourThreadsAtOnceMatchTheProgram) {
  if (!ZentTest::sharedAvailable() && underCi()) FAIL() << "the shared corpus is missing under CI";
  const std::vector<Clip> list = clips();
  ASSERT_GE(list.size(), 5u);
  if (ZentTest::sharedAvailable()) {
    ASSERT_EQ(list.size(), 8u);
  }

  TempDir dir;
  std::vector<ProgramOutput> expected;
  for (size_t i = 0; i < list.size(); ++i) expected.push_back(runProgram(list[i], dir, "clip" + std::to_string(i)));

  // Every clip twice, so that the same clip also runs on two threads at once.
  const size_t jobs = 2 * list.size();
  std::vector<Zent::CompileResult> skeletons(jobs), animations(jobs);
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t job = next++; job < jobs; job = next++) {
      const Clip& clip = list[job % list.size()];
      skeletons[job] = Zent::compileSkeleton(Zent::Source::file(clip.document), clip.skeletonSettings);
      const std::vector<uint8_t>& skeleton = skeletons[job].bytes;
      animations[job] = Zent::compileAnimation(Zent::Source::file(clip.document),
                                               Zent::Source::memory(skeleton.data(), skeleton.size()),
                                               clip.animationSettings);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(worker);
  for (std::thread& thread : threads) thread.join();

  for (size_t job = 0; job < jobs; ++job) {
    const ProgramOutput& program = expected[job % list.size()];
    SCOPED_TRACE(list[job % list.size()].document);
    ASSERT_TRUE(skeletons[job]) << skeletons[job].identifier << "\n" << skeletons[job].explanation;
    ASSERT_TRUE(animations[job]) << animations[job].identifier << "\n" << animations[job].explanation;
    EXPECT_EQ(skeletons[job].bytes, program.skeleton);
    EXPECT_EQ(animations[job].bytes, program.animation);
    EXPECT_EQ(animations[job].statsReport, program.statsReport);
    EXPECT_EQ(Zent::formatHashLog(skeletons[job].hashLog), program.skeletonHashLog);
    EXPECT_EQ(Zent::formatHashLog(animations[job].hashLog), program.animationHashLog);
  }
}

TEST(CompileApi, AdditiveModesMatchTheProgram) {
  TempDir dir;
  const std::string base = ZentTest::fixture("compiler/additive_base.dae");
  const std::string animation = ZentTest::fixture("compiler/additive_anim.dae");
  ASSERT_EQ(runCompiler({"-pc", "-skel", animation, dir.file("s.skel")}).exitCode, 0);
  ASSERT_EQ(runCompiler({"-pc", "-bitpacked", "-additiveanim", base, animation, dir.file("s.skel"), dir.file("a.anim"),
                         "-selfadditiveanim", animation, dir.file("s.skel"), dir.file("self.anim")})
                .exitCode,
            0);
  Zent::CompileSettings s = settings(Zent::Platform::Pc, Zent::Compression::Bitpacked, false);
  const Zent::Source skeleton = Zent::Source::file(dir.file("s.skel"));
  EXPECT_EQ(Zent::compileAdditiveAnimation(Zent::Source::file(base), Zent::Source::file(animation), skeleton, s).bytes,
            readBytes(dir.file("a.anim")));
  EXPECT_EQ(Zent::compileSelfAdditiveAnimation(Zent::Source::file(animation), skeleton, s).bytes,
            readBytes(dir.file("self.anim")));
}

// A two-joint skeleton document whose second joint has the given name.
std::string twoJointDocument(const std::string& jointName) {
  return ColladaTest::colladaText("", "<node id=\"root\" name=\"root\" type=\"JOINT\"><node id=\"j\" name=\"" +
                                          jointName + "\" type=\"JOINT\"/></node>");
}

TEST(CompileApi, DocumentInMemoryGivesTheBytesOfTheFile) {
  TempDir dir;
  const std::string text = twoJointDocument("abc");
  ZentTest::writeText(dir.file("doc.dae"), text);
  Zent::CompileSettings s;
  s.jointNames = true;
  const Zent::CompileResult fromFile = Zent::compileSkeleton(Zent::Source::file(dir.file("doc.dae")), s);
  const Zent::CompileResult fromMemory = Zent::compileSkeleton(Zent::Source::memory(text.data(), text.size()), s);
  ASSERT_TRUE(fromFile) << fromFile.explanation;
  ASSERT_TRUE(fromMemory) << fromMemory.explanation;
  EXPECT_EQ(fromMemory.bytes, fromFile.bytes);
  // Joint names, then the joint-names table's type name.
  ASSERT_EQ(fromMemory.hashLog.size(), 3u);
  EXPECT_EQ(fromMemory.hashLog[0].name, "root");
  EXPECT_EQ(fromMemory.hashLog[1].name, "abc");
  EXPECT_EQ(fromMemory.hashLog[2].name, "JointNames");
  EXPECT_EQ(fromMemory.hashLog[1].hash, 0xCADBBE3Du);  // the complement of CRC-32("abc") = 0x352441C2
}

TEST(CompileApi, NamesOfOneCompileDoNotClashWithAnother) {
  // "plumless" and "buckeroo" share one hash: within one compile (or one
  // program run) they clash, in two compiles they do not.
  const std::string first = twoJointDocument("plumless");
  const std::string second = twoJointDocument("buckeroo");
  Zent::CompileSettings s;
  const Zent::CompileResult a = Zent::compileSkeleton(Zent::Source::memory(first.data(), first.size()), s);
  const Zent::CompileResult b = Zent::compileSkeleton(Zent::Source::memory(second.data(), second.size()), s);
  EXPECT_TRUE(a) << a.identifier;
  EXPECT_TRUE(b) << b.identifier;
  ASSERT_EQ(b.hashLog.size(), 2u);
  EXPECT_EQ(b.hashLog[1].hash, a.hashLog[1].hash);

  TempDir dir;
  ZentTest::writeText(dir.file("a.dae"), first);
  ZentTest::writeText(dir.file("b.dae"), second);
  ASSERT_EQ(runCompiler({"-pc", "-skel", dir.file("b.dae"), dir.file("b.skel")}).exitCode, 0);
  // One run: -anim hashes "buckeroo", then -skel "plumless".
  ZentTest::RunResult run = runCompiler({"-pc", "-skel", dir.file("a.dae"), dir.file("a.skel"), "-anim",
                                         dir.file("b.dae"), dir.file("b.skel"), dir.file("b.anim")});
  // The skeleton-only document animates nothing, hence the warning.
  EXPECT_EQ(run.out, "Warning: no channels found\nFailed: libzentanimtool_hashlist(58)\n");
  EXPECT_EQ(run.err, "[ERROR] Hash Clash: \"plumless\" vs \"buckeroo\"\n");
}

struct FailureCase {
  const char* name;
  std::string document;  // path, or document text when inMemory
  bool inMemory;
  std::string identifier, explanation, reason;
};

class CompileApiFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CompileApiFailure, ReturnsIdentifierExplanationAndReason) {
  const FailureCase& c = GetParam();
  const Zent::Source source = c.inMemory ? Zent::Source::memory(c.document.data(), c.document.size(), "clip.dae")
                                         : Zent::Source::file(c.document);
  const Zent::CompileResult result = Zent::compileSkeleton(source, Zent::CompileSettings{});
  EXPECT_FALSE(result);
  EXPECT_TRUE(result.bytes.empty());
  EXPECT_EQ(result.identifier, c.identifier);
  EXPECT_EQ(result.explanation, c.explanation);
  EXPECT_EQ(result.reason.rfind(c.reason, 0), 0u) << result.reason;
}

const std::string MISSING = ZentTest::fixture("compiler/missing.dae");
const std::string FOLDER = ZentTest::fixture("compiler");

INSTANTIATE_TEST_SUITE_P(
    Cases, CompileApiFailure,
    testing::Values(
        FailureCase{"MissingFile", MISSING, false, "skeleton(214)",
                    "Failed to load input skeleton file: " + MISSING + "\n",
                    MISSING + ": cannot open the file: " + std::generic_category().message(ENOENT)},
        FailureCase{"Folder", FOLDER, false, "skeleton(214)", "Failed to load input skeleton file: " + FOLDER + "\n",
                    FOLDER + ": "},
        // The reader names the line where the XML breaks: the third.
        FailureCase{"MalformedXml", "<?xml version=\"1.0\"?>\n<COLLADA>\n<node></COLLADA>\n", true, "skeleton(214)",
                    "Failed to load input skeleton file: clip.dae\n", "clip.dae: line 3"},
        FailureCase{"NotCollada", "<?xml version=\"1.0\"?>\n<scene/>\n", true, "skeleton(214)",
                    "Failed to load input skeleton file: clip.dae\n",
                    "clip.dae: the root element is <scene>, not <COLLADA>"},
        FailureCase{"SameJointNameTwice", twoJointDocument("root"), true, "skeleton(128)",
                    "Joint name hash collision between 'root' and 'root'.", ""}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(CompileApi, MissingSkeletonFileGivesTheSystemsReason) {
  const Zent::CompileResult result = Zent::compileAnimation(
      Zent::Source::file(ZentTest::fixture("compiler/anim_irregular.dae")), Zent::Source::file(MISSING), {});
  EXPECT_EQ(result.identifier, "animation(442)");
  EXPECT_EQ(result.explanation, "Failed to load input skeleton file: " + MISSING + "\n");
  EXPECT_EQ(result.reason, MISSING + ": " + std::generic_category().message(ENOENT));
}

TEST(CompileApi, ConsoleTextGoesToTheResult) {
  const std::string text = twoJointDocument("abc");
  Zent::CompileSettings s;
  s.verbose = true;
  s.bufferSize = 4096;  // ignored on PC, with the program's warning
  const Zent::CompileResult result = Zent::compileSkeleton(Zent::Source::memory(text.data(), text.size(), "x.dae"), s);
  ASSERT_TRUE(result);
  EXPECT_EQ(result.output.rfind("Warning: user specified buffersize ignored (using MAX_UINT32 for non-bex platforms)\n"
                                "Loading Skeleton: x.dae\n",
                                0),
            0u)
      << result.output;
  EXPECT_NE(result.output.find(" Joint Hierarchy:\n"), std::string::npos);
  // The listing records each joint name before the extraction does: two
  // joints, four records.
  ASSERT_EQ(result.hashLog.size(), 4u);
  EXPECT_EQ(result.hashLog[0].name, result.hashLog[2].name);
  EXPECT_EQ(result.hashLog[1].name, result.hashLog[3].name);
  EXPECT_NE(result.hashLog[0].name, result.hashLog[1].name);
  EXPECT_TRUE(result.statsReport.empty());
}

}  // namespace
