// What a build compiles again: the content hash, the stamps it keeps of
// every input and output, and whole builds in memory whose inputs, settings
// and outputs change one at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "libzentanimtool/batch/build_plan.h"
#include "libzentanimtool/batch/build_state.h"
#include "libzentanimtool/batch/content_hash.h"
#include "libzentanimtool/batch/manifest.h"
#include "libzentanimtool/batch/run_build.h"
#include "support/test_support.h"
#include "zentanim/zentanim_test_support.h"

namespace {

namespace fs = std::filesystem;
using Zent::Batch::JobStatus;

// Checks the layers that decide whether an output is made again, first one by one (hash, file
// stamps, saved state), then together in whole builds. In the Rebuild tests SetUp lays out the
// assets and a manifest, a test edits a file or a setting, and build() plans and runs everything,
// giving a status for each output that compiled() reduces to a list of names. What one build knows
// of the last comes from the state file in the out folder, so every Rebuild test starts with a
// full build and judges the ones after it.
TEST(ContentHash, MatchesTheReferenceFunction) {
  // Values of the reference XXH64 implementation (libxxhash 0.8.1) for these
  // inputs and seeds.
  struct Case {
    std::string bytes;
    uint64_t seed;
    uint64_t hash;
  };
  // 4 x 256 + 3 = 1027 bytes. XXH64 works in stripes of 32 bytes, so this gives 32 full stripes
  // and a tail of 3. The 42-byte case gives one stripe and a tail of 10, and the shorter inputs
  // have no full stripe at all.
  std::string kilobyte;
  for (int round = 0; round < 4; ++round)
    for (int b = 0; b < 256; ++b) kilobyte += static_cast<char>(b);
  kilobyte += "xyz";
  const Case cases[] = {
      {"", 0, 0xef46db3751d8e999ull},
      {"", 12345, 0x95584af7701f808dull},
      {"a", 0, 0xd24ec4f1a98c6e5bull},
      {"abc", 0, 0x44bc2cf5ad770999ull},
      {"abc", 12345, 0x1700e64f6f23509ull},
      {"0123456789abcdef0123456789abcdef0123456789", 0, 0xa76190c3acf08a1cull},
      {"0123456789abcdef0123456789abcdef0123456789", 12345, 0x8cdb6a65152c4acdull},
      {kilobyte, 0, 0xe146cb31b65bc21aull},
      {kilobyte, 12345, 0xe323a559c0f2ee86ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Zent::Batch::hashBytes(c.bytes.data(), c.bytes.size(), c.seed), c.hash) << c.bytes.size() << " bytes";
    // Fed in two pieces, split anywhere, the hash is the same.
    for (size_t split = 0; split <= c.bytes.size(); split += 1 + split / 4) {
      // The splits run 0, 1, 2, 3, 4, 6, 8, 11, 14, 18, 23, 29, 37 and so on: close together at
      // the start, where a partial stripe has to be carried over, and sparser later to keep the
      // long input quick. For 42 bytes the split at 37 puts a whole stripe and 5 more bytes in the
      // first piece. Split 0 adds an empty piece first, which must change nothing.
      Zent::Batch::ContentHash hash(c.seed);
      hash.add(c.bytes.data(), split);
      hash.add(c.bytes.data() + split, c.bytes.size() - split);
      ASSERT_EQ(hash.value(), c.hash) << c.bytes.size() << " bytes split at " << split;
    }
  }
  ZentTest::TempDir folder;
  ZentTest::writeText(folder.file("k"), kilobyte);
  std::string reason;
  // The file must hash like the same bytes in memory with seed 0. Those bytes include zeros and
  // line ends, so a text-mode conversion on writing or reading would show here.
  EXPECT_EQ(Zent::Batch::hashFile(folder.file("k"), reason), std::optional<uint64_t>(0xe146cb31b65bc21aull));
  // A file that cannot be read gives no value, not a hash of nothing, and the reason is the
  // system's own text.
  EXPECT_FALSE(Zent::Batch::hashFile(folder.file("missing"), reason));
  EXPECT_EQ(reason, "No such file or directory");
}

void setModified(const std::string& path, fs::file_time_type time) { fs::last_write_time(path, time); }

TEST(FileHashes, AFileIsReadAgainOnlyWhenItsSizeOrTimeChanged) {
  ZentTest::TempDir folder;
  const std::string path = folder.file("doc");
  ZentTest::writeText(path, "first");
  const fs::file_time_type time = fs::last_write_time(path);
  // The time as this library sets it (MinGW's to whole seconds), so that
  // setting it again below gives the very same time.
  setModified(path, time);
  Zent::Batch::FileHashes hashes;
  std::string reason;
  // The first stamp has nothing to go by and reads the file. The same object is used throughout,
  // because the known hashes live in it.
  const std::optional<Zent::Batch::FileStamp> first = hashes.stamp(path, reason);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->hash, Zent::Batch::hashBytes("first", 5));
  EXPECT_EQ(first->size, 5u);
  // Same size and time: the known hash stands (the file is not read).
  ZentTest::writeText(path, "other");
  // "other" has five letters like "first", so the size still matches. Writing moved the time, and
  // putting it back leaves the content as the only difference.
  setModified(path, time);
  EXPECT_EQ(hashes.stamp(path, reason)->hash, Zent::Batch::hashBytes("first", 5));
  // A new time: read again.
  setModified(path, time + std::chrono::seconds(1));
  // One whole second is enough to be seen even where times are kept in whole seconds. The size is
  // still 5, so the time alone causes the new read.
  EXPECT_EQ(hashes.stamp(path, reason)->hash, Zent::Batch::hashBytes("other", 5));
  fs::remove(path);
  // A hash known from before does not stand in for a file that is gone.
  EXPECT_FALSE(hashes.stamp(path, reason));
}

TEST(BuildState, KeepsPathsRelativeToItsFolder) {
  ZentTest::TempDir folder;
  const fs::path before = folder.path() / "before";
  fs::create_directories(before / "out");
  Zent::Batch::BuildState state;
  Zent::Batch::StateEntry entry;
  entry.description = "d1";
  // The values are path, size, modification time and hash, in that order. They are all different,
  // so that two fields swapped on saving or loading would be noticed below.
  entry.inputs.push_back({(before / "art" / "walk.dae").string(), 10, 20, 0x1234});
  entry.outputs.push_back({(before / "out" / "walk.anim").string(), 30, 40, 0});
  entry.result = "{\"bytes\":30}";
  // An entry is filed under the path of its output, and find() below looks it up by the same kind
  // of path.
  state.set((before / "out" / "walk.anim").string(), entry);
  std::string problem;
  ASSERT_TRUE(state.save((before / "out" / "state.json").string(), problem)) << problem;
  const std::string text = ZentTest::readText((before / "out" / "state.json").string());
  // Relative to the folder of the state file (before/out), the input is one level up. The quotes
  // make sure that this is the entire stored path and not the end of a longer one.
  EXPECT_NE(text.find("\"../art/walk.dae\""), std::string::npos) << text;
  EXPECT_EQ(text.find(before.string()), std::string::npos) << text;

  // The whole tree moved: the entry is found under the new paths.
  const fs::path after = folder.path() / "after";
  // Only the folder is renamed and state.json is not rewritten, so the new paths below can come
  // only from the place it is loaded from.
  fs::rename(before, after);
  const Zent::Batch::BuildState loaded =
      Zent::Batch::BuildState::load((after / "out" / "state.json").string(), problem);
  EXPECT_TRUE(problem.empty()) << problem;
  const Zent::Batch::StateEntry* found = loaded.find((after / "out" / "walk.anim").string());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->description, "d1");
  ASSERT_EQ(found->inputs.size(), 1u);
  EXPECT_EQ(found->inputs[0].path, (after / "art" / "walk.dae").string());
  EXPECT_EQ(found->inputs[0].hash, 0x1234u);
  EXPECT_EQ(found->inputs[0].size, 10u);
  EXPECT_EQ(found->inputs[0].modified, 20);
  EXPECT_EQ(found->outputs[0].path, (after / "out" / "walk.anim").string());
  EXPECT_EQ(found->result, entry.result);

  // A damaged state is an empty one, and says so.
  ZentTest::writeText((after / "out" / "state.json").string(), "{\"schema\": 1, \"outputs\": ");
  const Zent::Batch::BuildState damaged =
      Zent::Batch::BuildState::load((after / "out" / "state.json").string(), problem);
  EXPECT_FALSE(problem.empty());
  // Looking something up in the empty state is allowed and finds nothing, so a caller needs no
  // special case after a failed load.
  EXPECT_EQ(damaged.find((after / "out" / "walk.anim").string()), nullptr);
}

// Whole builds of a small asset set in a temporary folder: two rigs, one
// COLLADA (two clips of one document) and one glTF (two clips of one file,
// one clip with an external buffer).
class Rebuild : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests edit and touch these files, so they work on copies and leave the shared examples
    // and fixtures alone.
    ZentanimTest::copyInto(folder.path(),
                           {ZentanimTest::example("humanoid.dae"), ZentanimTest::example("walk.dae"),
                            ZentanimTest::example("humanoid_userchannels.txt"), ZentanimTest::fixture("two_clips.gltf"),
                            ZentanimTest::fixture("walk_external.gltf"), ZentanimTest::fixture("walk_external.bin")});
    writeManifest("");
  }

  // The extra text is pasted straight after the last field of walk_fast, so it must be empty or
  // begin with a comma: ', "tolerance": 0.002' becomes one more field of that clip. No other clip
  // is affected. Turning jointNames off changes the humanoid skeleton only.
  void writeManifest(const std::string& walkFastExtra, bool jointNames = true) {
    ZentTest::writeText(folder.file("assets.json"), R"({
      "schema": 1,
      "output_dir": "out",
      "rigs": [
        {"name": "humanoid",
         "skeleton": {"source": "humanoid.dae", "user_channels": "humanoid_userchannels.txt",
                      "joint_names": )" + std::string(jointNames ? "true" : "false") +
                                                        R"(},
         "clips": [
           {"name": "walk", "source": "walk.dae"},
           {"name": "walk_fast", "source": "walk.dae", "compression": "bitpacked")" +
                                                        walkFastExtra + R"(}
         ]},
        {"name": "rig",
         "skeleton": {"source": "two_clips.gltf"},
         "clips": [
           {"name": "walk", "source": "two_clips.gltf", "animation": "Walk"},
           {"name": "run", "source": "two_clips.gltf", "animation": "Run"},
           {"name": "external", "source": "walk_external.gltf"}
         ]}
      ]
    })");
  }

  // Runs a build; the status of every output by name.
  std::map<std::string, JobStatus> build(const std::string& tool = "tool 1", bool force = false) {
    // The manifest is read from disk for each build, so a writeManifest() between two builds takes
    // effect.
    const Zent::Batch::BuildPlan plan = Zent::Batch::planBuild(Zent::Batch::readManifest(folder.file("assets.json")));
    Zent::Batch::BuildOptions options;
    options.jobs = 3;
    options.toolIdentity = tool;
    options.force = force;
    Zent::Batch::BuildObserver quiet;
    const Zent::Batch::BuildOutcome outcome = Zent::Batch::runBuild(plan, options, quiet);
    // Replaced by every build, and empty when the state was usable. lastFailure below is written
    // only when a job fails, so it keeps its text through later builds that succeed.
    lastProblem = outcome.stateProblem;
    std::map<std::string, JobStatus> statuses;
    for (size_t j = 0; j < plan.jobs.size(); ++j) {
      // Results are matched to jobs by index: outcome.jobs has the order of plan.jobs.
      statuses[plan.jobs[j].name] = outcome.jobs[j].status;
      if (outcome.jobs[j].status == JobStatus::Failed) lastFailure = outcome.jobs[j].identifier;
    }
    return statuses;
  }

  // The names of the outputs that were compiled.
  static std::vector<std::string> compiled(const std::map<std::string, JobStatus>& statuses) {
    std::vector<std::string> names;
    // The map is walked in the order of its keys, so the names come out sorted whatever order the
    // jobs ran in. Expected lists in the tests have to be sorted too.
    for (const auto& [name, status] : statuses)
      if (status == JobStatus::Compiled) names.push_back(name);
    return names;
  }

  // Two skeletons, named after their rigs, and five clips, sorted as compiled() returns them.
  static std::vector<std::string> all() {
    return {"humanoid", "humanoid/walk", "humanoid/walk_fast", "rig", "rig/external", "rig/run", "rig/walk"};
  }

  // Appends text to a file, keeping what it means to the reader.
  void append(const std::string& name, const std::string& text) {
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the next build starts. The size grows as well, which shows the change even if the
    // time stays within the same tick.
    std::ofstream(folder.file(name), std::ios::app) << text;
  }
  void touch(const std::string& name) {
    // Moves the time only, by more than the step of a file system that keeps whole seconds.
    fs::last_write_time(folder.file(name), fs::last_write_time(folder.file(name)) + std::chrono::seconds(2));
  }

  ZentTest::TempDir folder;
  std::string lastProblem;
  std::string lastFailure;
};

TEST_F(Rebuild, ASecondBuildWithNothingChangedCompilesNothing) {
  EXPECT_EQ(compiled(build()), all());
  EXPECT_TRUE(lastProblem.empty()) << lastProblem;
  // The status alone could hide a file written again with the same bytes, so its time is compared
  // too.
  const auto modified = fs::last_write_time(folder.file("out/humanoid/walk.anim"));
  for (const auto& [name, status] : build()) EXPECT_EQ(status, JobStatus::UpToDate) << name;
  EXPECT_EQ(fs::last_write_time(folder.file("out/humanoid/walk.anim")), modified);
}

TEST_F(Rebuild, ATouchedInputWithTheSameContentChangesNothing) {
  build();
  touch("walk.dae");
  touch("humanoid.dae");
  // The new times force a look at the content, whose hash is unchanged. The second build shows
  // that the state is still good after that.
  EXPECT_TRUE(compiled(build()).empty());
  EXPECT_TRUE(compiled(build()).empty());
}

TEST_F(Rebuild, AChangedDocumentRebuildsTheClipsMadeFromIt) {
  build();
  // XML allows a comment after the root element, so the document still loads and means the same.
  // Inputs are compared by their bytes, so both clips are made again, while the skeleton from
  // humanoid.dae is not.
  append("walk.dae", "<!-- edited -->\n");
  EXPECT_EQ(compiled(build()), (std::vector<std::string>{"humanoid/walk", "humanoid/walk_fast"}));
  // The glTF file holds the skeleton and two clips: all three are rebuilt.
  append("two_clips.gltf", "\n");
  // rig/external is bound to the rebuilt skeleton but is not in the list, because that skeleton
  // came out the same and its own file was not touched.
  EXPECT_EQ(compiled(build()), (std::vector<std::string>{"rig", "rig/run", "rig/walk"}));
}

TEST_F(Rebuild, AChangedBufferFileRebuildsTheClipThatReadsIt) {
  build();
  std::string buffer = ZentTest::readText(folder.file("walk_external.bin"));
  // One bit is flipped and the size stays the same. The manifest names only the .gltf, so the
  // build must have noted the buffer file as an input by itself.
  buffer[4] = static_cast<char>(buffer[4] ^ 1);  // a different key time
  ZentTest::writeText(folder.file("walk_external.bin"), buffer);
  EXPECT_EQ(compiled(build()), (std::vector<std::string>{"rig/external"}));
}

TEST_F(Rebuild, AChangedSettingRebuildsOnlyWhatItApplies) {
  build();
  writeManifest(", \"tolerance\": 0.002");
  // The first clip, walk, comes from the same document but does not have this setting, so it
  // stays.
  EXPECT_EQ(compiled(build()), (std::vector<std::string>{"humanoid/walk_fast"}));
  // The same value written another way is the same setting.
  writeManifest(", \"tolerance\": 2e-3");
  EXPECT_TRUE(compiled(build()).empty());
  // A skeleton that comes out different rebuilds every clip bound to it.
  writeManifest(", \"tolerance\": 2e-3", false);
  EXPECT_EQ(compiled(build()), (std::vector<std::string>{"humanoid", "humanoid/walk", "humanoid/walk_fast"}));
}

TEST_F(Rebuild, ASkeletonThatComesOutTheSameRebuildsNoClip) {
  build();
  append("humanoid.dae", "<!-- a comment changes no joint -->\n");
  // The skeleton is compiled because its source has new bytes, but the result is identical. Clips
  // go by the compiled skeleton and not by the document behind it.
  EXPECT_EQ(compiled(build()), (std::vector<std::string>{"humanoid"}));
}

TEST_F(Rebuild, AMissingOrChangedOutputIsMadeAgain) {
  build();
  const std::vector<uint8_t> walk = ZentTest::readBytes(folder.file("out/humanoid/walk.anim"));
  fs::remove(folder.file("out/humanoid/walk.anim"));
  // One extra byte makes the output differ from its stamp, which counts the same as a missing
  // file.
  append("out/rig/run.anim", "x");
  EXPECT_EQ(compiled(build()), (std::vector<std::string>{"humanoid/walk", "rig/run"}));
  // The same inputs give the same bytes again.
  EXPECT_EQ(ZentTest::readBytes(folder.file("out/humanoid/walk.anim")), walk);
}

TEST_F(Rebuild, AnotherToolOrForceRebuildsEverything) {
  build("tool 1");
  // The files and settings are the same, so the tool's identity alone makes every output stale.
  EXPECT_EQ(compiled(build("tool 2")), all());
  EXPECT_EQ(compiled(build("tool 2", true)), all());
  // The forced build also saved its state, so the next one without force finds everything in
  // order.
  EXPECT_TRUE(compiled(build("tool 2")).empty());
}

TEST_F(Rebuild, ADamagedStateRebuildsEverythingAndSaysSo) {
  build();
  ZentTest::writeText(folder.file("out/.zentanim-state.json"), "not json");
  EXPECT_EQ(compiled(build()), all());
  // Position 0 means that the message starts with this text. The parser's own words after it are
  // left open.
  EXPECT_EQ(lastProblem.find("the state file " + ZentTest::nativePath(folder.file("out/.zentanim-state.json")) +
                             " is not used (it cannot be read: "),
            0u)
      << lastProblem;
  // The build after the damage wrote a new, usable state.
  EXPECT_TRUE(compiled(build()).empty());
}

TEST_F(Rebuild, AFailedClipLeavesItsOldOutputAndIsTriedAgain) {
  build();
  const std::vector<uint8_t> before = ZentTest::readBytes(folder.file("out/humanoid/walk_fast.anim"));
  // walk.dae has no animation of this name. The manifest itself is valid, so the failure belongs
  // to one job and the build still returns a status for the others.
  writeManifest(", \"animation\": \"Sprint\"");
  std::map<std::string, JobStatus> statuses = build();
  EXPECT_EQ(statuses["humanoid/walk_fast"], JobStatus::Failed);
  EXPECT_EQ(lastFailure, "animation(454)");
  EXPECT_TRUE(compiled(statuses).empty());
  EXPECT_EQ(ZentTest::readBytes(folder.file("out/humanoid/walk_fast.anim")), before);
  // The failure is not stored as a finished result, so unchanged inputs do not make the clip count
  // as done.
  EXPECT_EQ(build()["humanoid/walk_fast"], JobStatus::Failed);
  writeManifest("");
  EXPECT_EQ(build()["humanoid/walk_fast"], JobStatus::UpToDate);  // the old output is what these settings make
}

}  // namespace
