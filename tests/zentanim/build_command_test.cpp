// zentanim build through the program: the compiler's bytes for every
// output, a failed or over-limit clip that leaves its file as it was while
// the others complete, bad manifests refused before anything is compiled,
// rebuilds that do nothing, the report and the exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/test_support.h"
#include "zentanim/zentanim_test_support.h"

namespace {

namespace fs = std::filesystem;
using ZentanimTest::example;
using ZentanimTest::fixture;
using ZentanimTest::runZentanim;

// Each test works in a temporary folder that holds its own copies of the sources, so it can damage
// an input or rewrite the manifest without touching the shared examples. The build runs as a
// separate program and is judged from outside: by its exit code, its output streams, the JSON
// report and the files under out. build() passes the path of assets.json but does not create it,
// so a test must write that file first, through writeManifest() or by hand.
class ZentanimBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sources go next to the manifest, which names them by bare file names. walk_external.bin
    // has to come along because walk_external.gltf keeps its data there, and run_only.gltf is no
    // manifest source but the input of a reference compile.
    ZentanimTest::copyInto(
        folder.path(),
        {example("humanoid.dae"), example("walk.dae"), example("humanoid_userchannels.txt"), fixture("two_clips.gltf"),
         fixture("run_only.gltf"), fixture("walk_external.gltf"), fixture("walk_external.bin")});
  }

  std::string file(const std::string& name) const { return folder.file(name); }
  // Takes a path below the output folder: "humanoid/walk.anim" is the clip walk of the rig
  // humanoid, while a skeleton lies directly in out under its rig's name.
  std::string out(const std::string& name) const { return folder.file("out/" + name); }

  // The manifest of these tests, with more clips for the humanoid.
  void writeManifest(const std::string& moreClips = "") {
    // Without moreClips this manifest has 10 outputs: the humanoid skeleton with 6 clips and the
    // rig skeleton with 2. The counts in the tests below rest on that, so a clip added here
    // changes them all. moreClips is pasted right after the last humanoid clip, so a text that is
    // not empty must begin with a comma. The second rig sets locomotion_joint to null to cancel
    // the Hips of the defaults, which is why its reference compiles pass no -locojoint.
    ZentTest::writeText(file("assets.json"), R"({
  "schema": 1,
  "output_dir": "out",
  "defaults": {"locomotion_joint": "Hips"},
  "rigs": [
    {"name": "humanoid",
     "skeleton": {"source": "humanoid.dae", "user_channels": "humanoid_userchannels.txt", "joint_names": true},
     "clips": [
       {"name": "walk", "source": "walk.dae"},
       {"name": "small", "source": "walk.dae", "compression": "bitpacked", "tolerance": 0.0005, "stats": true},
       {"name": "bex", "source": "walk.dae", "platform": "bex", "compression": "raw", "buffer_size": 4096},
       {"name": "pose", "source": "humanoid.dae"},
       {"name": "on_pose", "source": "walk.dae", "additive_base": "pose"},
       {"name": "self", "source": "walk.dae", "self_additive": true})" +
                                                 moreClips + R"(
     ]},
    {"name": "rig",
     "defaults": {"locomotion_joint": null},
     "skeleton": {"source": "two_clips.gltf"},
     "clips": [
       {"name": "run", "source": "two_clips.gltf", "animation": "Run"},
       {"name": "external", "source": "walk_external.gltf"}
     ]}
  ]
})");
  }

  ZentTest::RunResult build(std::vector<std::string> extra = {}) {
    // The manifest's path comes first and the extra options follow it. The exit code is handed
    // back unchecked, since several tests expect a build that fails.
    std::vector<std::string> args{"build", file("assets.json")};
    args.insert(args.end(), extra.begin(), extra.end());
    return runZentanim(args);
  }

  // The files of the output folder (the state file left out) and their bytes.
  std::map<std::string, std::vector<uint8_t>> outputs() const {
    std::map<std::string, std::vector<uint8_t>> files;
    // A refused build creates no output folder, and iterating over a missing one would throw, so
    // that case gives an empty map.
    if (!fs::exists(folder.file("out"))) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder.file("out"))) {
      if (!entry.is_regular_file() || entry.path().filename() == ".zentanim-state.json") continue;
      // The key is the path relative to out, so two builds compare equal only when both the set of
      // files and their bytes agree. The separator is the platform's own, which does no harm while
      // such maps are compared with each other.
      files[fs::relative(entry.path(), folder.file("out")).string()] = ZentTest::readBytes(entry.path().string());
    }
    return files;
  }

  // GoogleTest makes a new fixture object for each test, so neither outputs nor the state file
  // carry over from one test to the next.
  ZentTest::TempDir folder;
};

TEST_F(ZentanimBuild, WritesTheCompilersBytesForEveryOutput) {
  writeManifest();
  const ZentTest::RunResult run = build({"--report", file("report.json")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  // This skeleton serves twice: it is compared with the built one, and the reference clips of the
  // humanoid are bound to it. If the comparison of the skeletons fails, look there first, as
  // differing clips may just follow from it.
  const std::string skeleton = file("compiler.skel");
  ASSERT_EQ(ZentTest::runCompiler({"-pc", "-skel", file("humanoid.dae"), skeleton, "-userchannels",
                                   file("humanoid_userchannels.txt"), "-jointnames", "-locojoint", "Hips"})
                .exitCode,
            0);
  EXPECT_EQ(ZentTest::readBytes(out("humanoid.skel")), ZentTest::readBytes(skeleton));
  struct Expected {
    std::string output;
    std::vector<std::string> compiler;  // the fixed compiler's arguments, "OUT" for the output
  };
  const std::string walk = file("walk.dae");
  // Each row is a manifest entry translated by hand into the compiler's options. Hips comes from
  // the manifest's defaults, and -pc stands where a clip names no platform. For on_pose the base
  // is the source document of the clip pose, humanoid.dae, and not the compiled pose.anim.
  const Expected expected[] = {
      {"humanoid/walk.anim", {"-pc", "-anim", walk, skeleton, "OUT", "-locojoint", "Hips"}},
      {"humanoid/small.anim",
       {"-pc", "-anim", walk, skeleton, "OUT", "-locojoint", "Hips", "-bitpacked", "-tolerance", "0.0005", "-stats"}},
      {"humanoid/bex.anim",
       {"-bex", "-anim", walk, skeleton, "OUT", "-locojoint", "Hips", "-raw", "-buffersize", "4096"}},
      {"humanoid/pose.anim", {"-pc", "-anim", file("humanoid.dae"), skeleton, "OUT", "-locojoint", "Hips"}},
      {"humanoid/on_pose.anim",
       {"-pc", "-additiveanim", file("humanoid.dae"), walk, skeleton, "OUT", "-locojoint", "Hips"}},
      {"humanoid/self.anim", {"-pc", "-selfadditiveanim", walk, skeleton, "OUT", "-locojoint", "Hips"}},
  };
  for (const Expected& e : expected) {
    // The row is const, so the placeholder is replaced in a copy.
    std::vector<std::string> args = e.compiler;
    for (std::string& arg : args)
      if (arg == "OUT") arg = file("compiler.anim");
    // The rows share one reference file. Stopping at a failed compile matters, because
    // compiler.anim could otherwise still hold the previous row's bytes and be compared with the
    // wrong output.
    ASSERT_EQ(ZentTest::runCompiler(args).exitCode, 0) << e.output;
    EXPECT_EQ(ZentTest::readBytes(out(e.output)), ZentTest::readBytes(file("compiler.anim"))) << e.output;
  }
  // The small clip is compiled again to a file of its own to get its statistics report, which lies
  // next to the clip with .txt added to the full name: small.anim gives small.anim.txt.
  ASSERT_EQ(ZentTest::runCompiler({"-pc", "-anim", walk, skeleton, file("c.anim"), "-locojoint", "Hips", "-bitpacked",
                                   "-tolerance", "0.0005", "-stats"})
                .exitCode,
            0);
  EXPECT_EQ(ZentTest::readText(out("humanoid/small.anim.txt")), ZentTest::readText(file("c.anim.txt")));

  // The glTF rig: Run chosen by name is Run alone; the external buffer is read.
  const std::string rig = file("rig.skel");
  ASSERT_EQ(ZentTest::runCompiler({"-pc", "-skel", file("two_clips.gltf"), rig}).exitCode, 0);
  EXPECT_EQ(ZentTest::readBytes(out("rig.skel")), ZentTest::readBytes(rig));
  // The reference does not choose by name: it compiles a document that holds Run and nothing else,
  // so equal bytes show that the manifest's "animation": "Run" kept the other animation out.
  ASSERT_EQ(ZentTest::runCompiler({"-pc", "-anim", file("run_only.gltf"), rig, file("run.anim")}).exitCode, 0);
  EXPECT_EQ(ZentTest::readBytes(out("rig/run.anim")), ZentTest::readBytes(file("run.anim")));
  ASSERT_EQ(ZentTest::runCompiler({"-pc", "-anim", file("walk_external.gltf"), rig, file("external.anim")}).exitCode,
            0);
  EXPECT_EQ(ZentTest::readBytes(out("rig/external.anim")), ZentTest::readBytes(file("external.anim")));

  // The report: one record per output, its bytes those of the file.
  const nlohmann::json report = ZentanimTest::parseJson(ZentTest::readText(file("report.json")));
  EXPECT_EQ(report["succeeded"], true);
  EXPECT_EQ(report["exit_code"], 0);
  // 2 skeletons and 8 clips. The statistics report of small is a file more in the folder but has
  // no record of its own.
  EXPECT_EQ(report["counts"]["compiled"], 10);
  ASSERT_EQ(report["outputs"].size(), 10u);
  for (const nlohmann::json& output : report["outputs"]) {
    EXPECT_EQ(output["status"], "compiled");
    // The recorded path is opened as it stands, so it must lead to the file from the test's
    // working folder too.
    EXPECT_EQ(output["bytes"].get<uint64_t>(), ZentTest::readBytes(output["output"].get<std::string>()).size());
  }
  // Record 0 is the humanoid skeleton and record 1 its first clip, so the test relies on the
  // records keeping the manifest's order.
  const nlohmann::json& walkRecord = report["outputs"][1];
  EXPECT_EQ(walkRecord["name"], "humanoid/walk");
  // 22 joints and 2 user channels over 31 frames.
  EXPECT_EQ(walkRecord["raw_bytes"], (22 * 10 + 2) * 31 * 4);
  // 222 values a frame x 31 frames x 4 bytes = 27528. The ratio is raw size over file size, so a
  // smaller file has a larger ratio.
  EXPECT_DOUBLE_EQ(walkRecord["ratio"].get<double>(),
                   27528.0 / static_cast<double>(walkRecord["bytes"].get<uint64_t>()));
  EXPECT_TRUE(report["outputs"][0]["ratio"].is_null());  // a skeleton has none
}

TEST_F(ZentanimBuild, AFailedClipLeavesItsFileAsItWasAndTheOthersComplete) {
  // Two clips that go wrong in different ways: broken asks for an animation that walk.dae does not
  // have, so it cannot be compiled, while over does compile, but with a tolerance of 0.01 it
  // cannot keep to a limit of 0.000001.
  writeManifest(R"(,
       {"name": "broken", "source": "walk.dae", "animation": "Sprint"},
       {"name": "over", "source": "walk.dae", "compression": "bitpacked", "tolerance": 0.01, "max_error": 0.000001})");
  fs::create_directories(file("out/humanoid"));
  // An earlier result is faked, so that the test can tell an untouched file from one that was
  // deleted, emptied or half written.
  ZentTest::writeText(out("humanoid/broken.anim"), "the old file");
  const ZentTest::RunResult run = build({"--report", file("report.json"), "-j", "3"});
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;  // a failure outweighs a clip over its limit
  EXPECT_EQ(ZentTest::readText(out("humanoid/broken.anim")), "the old file");
  // There was no over.anim before the build, so leaving things as they were means that there is
  // none afterwards.
  EXPECT_FALSE(fs::exists(out("humanoid/over.anim")));
  for (const char* done : {"humanoid/walk.anim", "humanoid/small.anim", "rig/run.anim", "rig/external.anim"})
    EXPECT_TRUE(fs::exists(out(done))) << done;
  // Neither of the two unfinished clips may leave a temporary file behind. The search covers the
  // whole path, so the test's own folder must not have .tmp in its name either.
  for (const auto& entry : fs::recursive_directory_iterator(file("out")))
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
  // The message gives the document, the place in it and then the cause, so that a misspelt name
  // can be put right from this one line.
  EXPECT_NE(run.out.find("failed humanoid/broken: " + file("walk.dae") +
                         ": library_animation_clips: no animation clip 'Sprint' (the document has none)"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Failed: animation(454)"), std::string::npos) << run.out;
  // The text is matched only up to the number, since the measured error follows it.
  EXPECT_NE(run.out.find("over_limit humanoid/over: object-space error "), std::string::npos) << run.out;
  // 12 outputs are the usual 10 and the two added here. The five counts add up to that total: 10 +
  // 0 + 1 + 1 + 0.
  EXPECT_NE(run.out.find("12 outputs: 10 compiled, 0 up to date, 1 failed, 1 over their limit, 0 skipped"),
            std::string::npos)
      << run.out;

  const nlohmann::json report = ZentanimTest::parseJson(ZentTest::readText(file("report.json")));
  EXPECT_EQ(report["succeeded"], false);
  EXPECT_EQ(report["exit_code"], 1);
  std::map<std::string, nlohmann::json> byName;
  // Looked up by name, so these checks do not depend on where the added clips stand in the list.
  for (const nlohmann::json& output : report["outputs"]) byName[output["name"]] = output;
  EXPECT_EQ(byName["humanoid/broken"]["status"], "failed");
  EXPECT_EQ(byName["humanoid/broken"]["error"]["identifier"], "animation(454)");
  EXPECT_EQ(byName["humanoid/over"]["status"], "over_limit");
  EXPECT_EQ(byName["humanoid/over"]["check"]["passed"], false);
  // The report must carry the measured error itself, and that number has to agree with the verdict
  // by lying above the limit of 0.000001.
  EXPECT_GT(byName["humanoid/over"]["check"]["worst_error"].get<double>(), 0.000001);

  // Without the failure, the clip over its limit is the exit code.
  writeManifest(R"(,
       {"name": "over", "source": "walk.dae", "compression": "bitpacked", "tolerance": 0.01, "max_error": 0.000001})");
  // The same clip gave exit code 1 above, because broken failed beside it. Code 3 shows only when
  // no output fails outright.
  EXPECT_EQ(build().exitCode, 3);
  // Nothing changed: the clip over its limit is measured again, and fails again.
  EXPECT_EQ(build().exitCode, 3);
}

TEST_F(ZentanimBuild, TheClipsOfAFailedSkeletonAreSkipped) {
  writeManifest();
  // JSON cut off in the middle. It is the source of the rig's skeleton and of the clip run,
  // whereas external has an intact source and is skipped only because it has no skeleton to bind
  // to.
  ZentTest::writeText(file("two_clips.gltf"), "{\"asset\": {\"version\": \"2.0\"}, \"nodes\": [");
  const ZentTest::RunResult run = build({"--report", file("report.json")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("failed rig: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Failed: skeleton(214)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("skipped rig/run: the skeleton of the rig rig failed"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("skipped rig/external: the skeleton of the rig rig failed"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(out("rig.skel")));
  EXPECT_FALSE(fs::exists(out("rig/run.anim")));
  // The failure stays within its rig: the humanoid, which shares nothing with it but the manifest,
  // is built in full.
  EXPECT_TRUE(fs::exists(out("humanoid/walk.anim")));
  const nlohmann::json report = ZentanimTest::parseJson(ZentTest::readText(file("report.json")));
  // One failure is the skeleton itself; its two clips count as skipped, not as failed. The
  // humanoid skeleton and its 6 clips make the 7 compiled, and 1 + 2 + 7 gives the 10 outputs.
  EXPECT_EQ(report["counts"]["failed"], 1);
  EXPECT_EQ(report["counts"]["skipped"], 2);
  EXPECT_EQ(report["counts"]["compiled"], 7);
}

TEST_F(ZentanimBuild, ASecondBuildDoesNothing) {
  writeManifest();
  const ZentTest::RunResult first = build();
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // Not a terminal: one plain line per output compiled, then the summary.
  EXPECT_NE(first.out.find("] compiled humanoid/walk: "), std::string::npos) << first.out;
  // The counter must reach the total. Which output comes last is left open, so no name is matched
  // here.
  EXPECT_NE(first.out.find("[10/10] compiled "), std::string::npos) << first.out;
  const std::map<std::string, std::vector<uint8_t>> before = outputs();
  // Equal bytes would not reveal a file that was written again with the same contents, so the time
  // of the last write is kept as well.
  const auto modified = fs::last_write_time(out("humanoid/walk.anim"));

  const ZentTest::RunResult second = build();
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.out.find("compiled humanoid"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("10 outputs: 0 compiled, 10 up to date, 0 failed"), std::string::npos) << second.out;
  EXPECT_EQ(fs::last_write_time(out("humanoid/walk.anim")), modified);

  // Started from another folder, with the outputs named by other paths, the
  // build still finds them up to date.
  // (On Windows a folder of another drive has no relative path to it: the
  // other name is then the absolute one with forward slashes.)
  std::string otherName = fs::relative(file("assets.json")).string();
  if (otherName.empty()) otherName = fs::path(file("assets.json")).generic_string();
  // build() would pass the full path again, so the program is called directly with the other name
  // of the manifest.
  const ZentTest::RunResult elsewhere = runZentanim({"build", "--progress", "none", otherName});
  EXPECT_NE(elsewhere.out.find("0 compiled, 10 up to date"), std::string::npos) << elsewhere.out;
  EXPECT_EQ(outputs(), before);
}

TEST_F(ZentanimBuild, OneJobOrManyWriteTheSameFiles) {
  writeManifest();
  ASSERT_EQ(build({"-j", "1", "--progress", "none"}).exitCode, 0);
  const std::map<std::string, std::vector<uint8_t>> serial = outputs();
  ASSERT_EQ(serial.size(), 11u);  // 2 skeletons, 8 clips and one statistics report
  // This removes the state file along with the outputs. Without it the second build would find
  // everything up to date, and the comparison would prove nothing about parallel jobs.
  fs::remove_all(file("out"));
  const ZentTest::RunResult parallel = build({"-j", "8", "--progress", "none"});
  ASSERT_EQ(parallel.exitCode, 0);
  EXPECT_EQ(outputs(), serial);
  // Without progress, only the summary.
  EXPECT_EQ(parallel.out.find("compiled humanoid"), std::string::npos) << parallel.out;
}

// An error budget given once for the manifest reaches every clip below it
// unless a clip sets it back to null; each budget clip is the file that
// zentanim compile writes within the same budget, not the default compile's.
TEST_F(ZentanimBuild, AnErrorBudgetCompilesTheSmallestFileWithinIt) {
  // budget and toes share the same general limit and shell, but toes adds limits for user channels
  // and for one joint. The limit of tight is too small for any file to keep.
  writeManifest(R"(,
       {"name": "budget", "source": "walk.dae", "error_budget": {"max_error": 0.01, "shell": 0.5}},
       {"name": "toes", "source": "walk.dae",
        "error_budget": {"max_error": 0.01, "shell": 0.5, "user_channel_error": 0.02, "joints": {"ToeR": 0.001}}},
       {"name": "tight", "source": "walk.dae", "error_budget": {"max_error": 0.0000001}})");
  // A budget not even the most precise file keeps fails that clip alone.
  const ZentTest::RunResult run = build();
  // The exit code reports tight alone. The other clips must still have been written, as their
  // files are read below.
  ASSERT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("error budget cannot be met"), std::string::npos) << run.out << run.err;
  EXPECT_FALSE(fs::exists(out("humanoid/tight.anim")));

  const std::string skeleton = out("humanoid.skel");
  const std::string walk = file("walk.dae");
  struct Expected {
    std::string output;
    std::vector<std::string> budget;
  };
  // The manifest's joints object becomes one --joint-error option of the form NAME=LIMIT, here
  // ToeR=0.001.
  const Expected expected[] = {
      {"humanoid/budget.anim", {"--max-error", "0.01", "--shell", "0.5"}},
      {"humanoid/toes.anim",
       {"--max-error", "0.01", "--shell", "0.5", "--user-channel-error", "0.02", "--joint-error", "ToeR=0.001"}},
  };
  for (const Expected& e : expected) {
    std::vector<std::string> args{
        "compile", "animation", walk, "-s", skeleton, "-o", file("by_hand.anim"), "--locomotion-joint", "Hips"};
    args.insert(args.end(), e.budget.begin(), e.budget.end());
    ASSERT_EQ(runZentanim(args).exitCode, 0) << e.output;
    EXPECT_EQ(ZentTest::readBytes(out(e.output)), ZentTest::readBytes(file("by_hand.anim"))) << e.output;
    // Equality with the file made by hand would also hold if both commands ignored the budget.
    // Differing from walk.anim, compiled from the same source without one, rules that out.
    EXPECT_NE(ZentTest::readBytes(out(e.output)), ZentTest::readBytes(out("humanoid/walk.anim"))) << e.output;
  }
  // In the same way, this shows that the extra limits of toes have an effect of their own.
  EXPECT_NE(ZentTest::readBytes(out("humanoid/budget.anim")), ZentTest::readBytes(out("humanoid/toes.anim")));

  // Given in the defaults, and taken back by one clip.
  ZentTest::writeText(file("assets.json"), R"({
  "schema": 1, "output_dir": "out",
  "defaults": {"error_budget": {"max_error": 0.01, "shell": 0.5}, "locomotion_joint": "Hips"},
  "rigs": [{"name": "humanoid", "skeleton": {"source": "humanoid.dae"},
            "clips": [{"name": "budget", "source": "walk.dae"},
                      {"name": "walk", "source": "walk.dae", "error_budget": null}]}]
})");
  ASSERT_EQ(build().exitCode, 0);
  // The new manifest names neither user channels nor joint names, so the references need a
  // skeleton compiled without them. The earlier humanoid.skel settings would give other bytes.
  ASSERT_EQ(ZentTest::runCompiler({"-pc", "-skel", file("humanoid.dae"), file("plain.skel")}).exitCode, 0);
  ASSERT_EQ(runZentanim({"compile", "animation", walk, "-s", file("plain.skel"), "-o", file("by_hand.anim"),
                         "--locomotion-joint", "Hips", "--max-error", "0.01", "--shell", "0.5"})
                .exitCode,
            0);
  EXPECT_EQ(ZentTest::readBytes(out("humanoid/budget.anim")), ZentTest::readBytes(file("by_hand.anim")));
  // A null budget must lead back to the plain compile, so the reference for walk comes from the
  // compiler, which is given no budget at all.
  ASSERT_EQ(ZentTest::runCompiler({"-pc", "-anim", walk, file("plain.skel"), file("plain.anim"), "-locojoint", "Hips"})
                .exitCode,
            0);
  EXPECT_EQ(ZentTest::readBytes(out("humanoid/walk.anim")), ZentTest::readBytes(file("plain.anim")));
}

TEST_F(ZentanimBuild, ABadManifestIsOneLineAndNothingIsCompiled) {
  // what only labels a failing case, and line is the expected message after the manifest's path,
  // from the line number on.
  struct Bad {
    const char* what;
    std::string text;
    std::string line;  // after "<manifest>:"
  };
  const Bad bads[] = {
      {"not JSON", "{\"schema\": 1,\n  \"rigs\": [}\n",
       "2:12: not valid JSON: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal"},
      {"unknown key", "{\"schema\": 1, \"rigs\": [],\n  \"default\": {}}\n",
       "2:3: default: unknown key 'default' (known here: schema, output_dir, defaults, rigs)"},
      {"missing file",
       "{\"schema\": 1, \"output_dir\": \"out\", \"rigs\": [{\"name\": \"r\", \"skeleton\": {\"source\": "
       "\"walk.dae\"},\n"
       "  \"clips\": [{\"name\": \"a\", \"source\": \"walk.dae\"}, {\"name\": \"b\", \"source\": \"wlak.dae\"}]}]}\n",
       "2:64: rigs[0].clips[1].source: the clip document " + file("wlak.dae") + ": No such file or directory"},
      {"cycle",
       "{\"schema\": 1, \"output_dir\": \"out\", \"rigs\": [{\"name\": \"r\", \"skeleton\": {\"source\": "
       "\"walk.dae\"},\n"
       "  \"clips\": [{\"name\": \"a\", \"source\": \"walk.dae\", \"additive_base\": \"b\"},\n"
       "             {\"name\": \"b\", \"source\": \"walk.dae\", \"additive_base\": \"a\"}]}]}\n",
       "2:49: rigs[0].clips[0].additive_base: the additive bases form a cycle: a -> b -> a"},
      {"budget without max_error",
       "{\"schema\": 1, \"rigs\": [],\n  \"defaults\": {\"error_budget\": {\"shell\": 1}}}\n",
       "2:16: defaults.error_budget: the key 'max_error' is missing"},
      {"budget joint limit",
       "{\"schema\": 1, \"rigs\": [],\n  \"defaults\": {\"error_budget\": {\"max_error\": 0.01, \"joints\": "
       "{\"Hips\": 0}}}}\n",
       "2:63: defaults.error_budget.joints.Hips: must be a number greater than 0"},
  };
  for (const Bad& bad : bads) {
    ZentTest::writeText(file("assets.json"), bad.text);
    const ZentTest::RunResult run = build({"--report", file("report.json")});
    EXPECT_EQ(run.exitCode, 4) << bad.what;
    // The whole error stream is compared, so a second message or a stray warning fails the test as
    // well.
    EXPECT_EQ(run.err, file("assets.json") + ":" + bad.line + "\n") << bad.what;
    EXPECT_TRUE(run.out.empty()) << run.out;
    // In the missing file and cycle cases the skeleton's source exists, so an out folder here
    // would mean that compiling began before the whole manifest was checked.
    EXPECT_FALSE(fs::exists(file("out"))) << bad.what;
    EXPECT_FALSE(fs::exists(file("report.json"))) << bad.what;
  }
  EXPECT_EQ(runZentanim({"build", file("none.json")}).exitCode, 4);
  // With a good manifest in place again, the refusals that follow can only come from the command
  // line, and their exit code is 2 instead of 4.
  writeManifest();
  EXPECT_EQ(build({"-j", "0"}).exitCode, 2);
  // walk.dae is a source of this manifest, so a report written there would destroy an input.
  EXPECT_EQ(build({"--report", file("walk.dae")}).exitCode, 2);
  EXPECT_FALSE(fs::exists(file("out")));
}

}  // namespace
