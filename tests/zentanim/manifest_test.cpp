// Reading build manifests: every fault is one line naming the file, the
// line and column, the place in the document and what is wrong; settings
// resolve from the defaults through the rig to the clip; planning resolves
// the files and refuses outputs that collide.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "libzentanimtool/batch/build_plan.h"
#include "libzentanimtool/batch/manifest.h"
#include "support/test_support.h"
#include "zentanim/zentanim_test_support.h"

namespace {

using Zent::Batch::ManifestError;
using Zent::Batch::parseManifest;

// Gives the message of the ManifestError that parsing text throws, or the marker below when it
// throws none. Any other exception type is not caught and fails the test that called. The manifest
// is passed as a string, and "assets.json" is the name the messages begin with. Sources named in
// the text need not exist here: missing documents come up in planning, which the Planned tests
// cover.
std::string errorOf(const std::string& text) {
  try {
    parseManifest(text, "assets.json");
  } catch (const ManifestError& error) {
    return error.what();
  }
  // A marker no real message equals, so a faulty manifest that parses shows up as a plain string
  // mismatch, and a test of a valid manifest can compare against it.
  return "(no error)";
}

// A valid manifest around one rig body, so that cases stay short.
std::string withRig(const std::string& clips, const std::string& rigExtra = "") {
  return "{\n"
         "  \"schema\": 1,\n"
         "  \"rigs\": [\n"
         "    {\"name\": \"hero\", \"skeleton\": {\"source\": \"hero.dae\"}" +
         rigExtra +
         ",\n"
         "     \"clips\": [\n" +
         clips +
         "\n     ]}\n"
         "  ]\n"
         "}\n";
}

// One case of the table: a label, printed only when the comparison fails, the manifest text, and
// the message it must give.
struct BadManifest {
  const char* what;
  std::string text;
  std::string expected;  // the whole line
};

// Holds no state; it only ties the table of cases to the test body, so that each entry runs and is
// reported as a test of its own.
class BadManifests : public ::testing::TestWithParam<BadManifest> {};

// Compares the complete message for equality, so a changed word, position or list of known keys
// fails the case. In "syntax" the fourth line has its second comma at column 18, and that is the
// place named. In "cut short" the text ends after 23 characters, and the end of input is reported
// at column 23, the last character there is.
TEST_P(BadManifests, AreOneLineNamingFilePlaceAndFault) {
  EXPECT_EQ(errorOf(GetParam().text), GetParam().expected) << GetParam().what;
}

// Lines and columns counted by hand in each text (columns from 1, at the
// first character of the key or value at fault).
INSTANTIATE_TEST_SUITE_P(
    Manifest, BadManifests,
    ::testing::Values(
        BadManifest{"syntax", "{\n  \"schema\": 1,\n  \"rigs\": [\n    {\"name\": \"a\",,}\n  ]\n}\n",
                    "assets.json:4:18: not valid JSON: syntax error while parsing object key - unexpected ','; "
                    "expected string literal"},
        BadManifest{"cut short", "{\"schema\": 1, \"rigs\": [",
                    "assets.json:1:23: not valid JSON: syntax error while parsing value - unexpected end of input; "
                    "expected '[', '{', or a literal"},
        BadManifest{"duplicate key", "{\"schema\": 1,\n \"rigs\": [],\n \"schema\": 1}",
                    "assets.json:3:2: not valid JSON: duplicate key 'schema'"},
        BadManifest{"not an object", "[1, 2]", "assets.json:1:1: (top level): must be an object, not an array"},
        BadManifest{"no schema", "{\"rigs\": []}", "assets.json:1:1: (top level): the key 'schema' is missing"},
        BadManifest{"other schema", "{\"schema\": 2, \"rigs\": []}",
                    "assets.json:1:2: schema: must be 1 (the only schema this zentanim reads)"},
        BadManifest{"unknown key at the top", "{\"schema\": 1, \"rigs\": [], \"outputdir\": \"out\"}",
                    "assets.json:1:27: outputdir: unknown key 'outputdir' (known here: schema, output_dir, defaults, "
                    "rigs)"},
        BadManifest{"unknown key in a clip",
                    withRig("       {\"name\": \"walk\", \"source\": \"walk.dae\", \"tolerence\": 0.01}"),
                    "assets.json:6:47: rigs[0].clips[0].tolerence: unknown key 'tolerence' (known here: name, "
                    "source, output, animation, additive_base, self_additive, platform, compression, tolerance, "
                    "optimizer_tolerance, optimize, buffer_size, locomotion_joint, stats, exclude, max_error, "
                    "shell, error_budget)"},
        BadManifest{"unknown key in an error budget",
                    withRig("       {\"name\": \"walk\", \"source\": \"walk.dae\", \"error_budget\": "
                            "{\"max_error\": 0.01, \"joint\": {}}}"),
                    "assets.json:6:83: rigs[0].clips[0].error_budget.joint: unknown key 'joint' (known here: "
                    "max_error, shell, user_channel_error, joints)"},
        BadManifest{"compression setting on a skeleton",
                    "{\"schema\": 1, \"rigs\": [{\"name\": \"a\", \"skeleton\": {\"source\": \"a.dae\",\n"
                    "  \"compression\": \"raw\"}, \"clips\": []}]}",
                    "assets.json:2:3: rigs[0].skeleton.compression: unknown key 'compression' (known here: source, "
                    "output, user_channels, joint_names, base_pose_time, animation)"},
        BadManifest{"wrong type",
                    withRig("       {\"name\": \"walk\", \"source\": \"walk.dae\", \"tolerance\": \"small\"}"),
                    "assets.json:6:47: rigs[0].clips[0].tolerance: must be a number, not a string"},
        BadManifest{"out of range", "{\"schema\": 1, \"rigs\": [], \"defaults\": {\"shell\": 0}}",
                    "assets.json:1:40: defaults.shell: must be a number greater than 0"},
        BadManifest{"unknown platform", "{\"schema\": 1, \"rigs\": [],\n  \"defaults\": {\"platform\": \"ps5\"}}",
                    "assets.json:2:16: defaults.platform: 'ps5' is not one of pc, bex, kyte, vemba"},
        BadManifest{"exclusions not names", "{\"schema\": 1, \"rigs\": [], \"defaults\": {\"exclude\": [\"ik\", 3]}}",
                    "assets.json:1:58: defaults.exclude[1]: must be a non-empty string (a joint name)"},
        BadManifest{"buffer size not whole", "{\"schema\": 1, \"rigs\": [], \"defaults\": {\"buffer_size\": 4096.5}}",
                    "assets.json:1:40: defaults.buffer_size: must be a whole number of bytes from 1 to 2147483647"},
        BadManifest{"missing skeleton", "{\"schema\": 1, \"rigs\": [{\"name\": \"r\", \"clips\": []}]}",
                    "assets.json:1:24: rigs[0]: the key 'skeleton' is missing"},
        BadManifest{"missing source", withRig("       {\"name\": \"walk\"}"),
                    "assets.json:6:8: rigs[0].clips[0]: the key 'source' is missing"},
        BadManifest{
            "rig name with a slash",
            "{\"schema\": 1, \"rigs\": [{\"name\": \"../up\", \"skeleton\": {\"source\": \"a.dae\"}, \"clips\": []}]}",
            "assets.json:1:25: rigs[0].name: a rig name must not be '.' or '..' nor hold '/' or '\\'"},
        BadManifest{"two clips of one name",
                    withRig("       {\"name\": \"walk\", \"source\": \"a.dae\"},\n       {\"name\": \"walk\", "
                            "\"source\": \"b.dae\"}"),
                    "assets.json:7:8: rigs[0].clips[1]: a second clip named 'walk' in the rig 'hero'"},
        BadManifest{"base that is no clip",
                    withRig("       {\"name\": \"lean\", \"source\": \"a.dae\", \"additive_base\": \"idle\"}"),
                    "assets.json:6:44: rigs[0].clips[0].additive_base: no clip named 'idle' in the rig 'hero'"},
        BadManifest{"its own base",
                    withRig("       {\"name\": \"lean\", \"source\": \"a.dae\", \"additive_base\": \"lean\"}"),
                    "assets.json:6:44: rigs[0].clips[0].additive_base: the clip 'lean' is its own additive base (for "
                    "a clip relative to its own first frame, write \"self_additive\": true)"},
        BadManifest{
            "base and self-additive",
            withRig(
                "       {\"name\": \"a\", \"source\": \"a.dae\"},\n"
                "       {\"name\": \"b\", \"source\": \"b.dae\", \"self_additive\": true, \"additive_base\": \"a\"}"),
            "assets.json:7:64: rigs[0].clips[1].additive_base: a clip is either self-additive or additive "
            "on another clip, not both"},
        BadManifest{"cycle of two",
                    withRig("       {\"name\": \"a\", \"source\": \"a.dae\", \"additive_base\": \"b\"},\n"
                            "       {\"name\": \"b\", \"source\": \"b.dae\", \"additive_base\": \"a\"}"),
                    "assets.json:6:41: rigs[0].clips[0].additive_base: the additive bases form a cycle: a -> b -> a"},
        BadManifest{"cycle further on",
                    withRig("       {\"name\": \"a\", \"source\": \"a.dae\", \"additive_base\": \"b\"},\n"
                            "       {\"name\": \"b\", \"source\": \"b.dae\", \"additive_base\": \"c\"},\n"
                            "       {\"name\": \"c\", \"source\": \"c.dae\", \"additive_base\": \"b\"}"),
                    "assets.json:7:41: rigs[0].clips[1].additive_base: the additive bases form a cycle: b -> c -> b"}));

// The counterpart to the two cycle cases above. Here a rests on b and b on c, which names no base,
// so following the bases comes to an end. It also shows that a clip may name a base listed after
// it, and that a base may itself be additive.
TEST(Manifest, AChainOfAdditiveBasesIsNoCycle) {
  EXPECT_EQ(errorOf(withRig("       {\"name\": \"a\", \"source\": \"a.dae\", \"additive_base\": \"b\"},\n"
                            "       {\"name\": \"b\", \"source\": \"b.dae\", \"additive_base\": \"c\"},\n"
                            "       {\"name\": \"c\", \"source\": \"c.dae\"}")),
            "(no error)");
}

// The planned jobs of a manifest whose files exist in a temporary folder.
class Planned : public ::testing::Test {
 protected:
  // The planner needs these files to exist but does not parse them, which is why a placeholder
  // text will do for a document. run.dae is left out on purpose: a test below needs a source that
  // is missing.
  void SetUp() override {
    for (const char* name : {"hero.dae", "walk.dae", "lean.dae", "channels.txt"})
      ZentTest::writeText(folder.file(name), "placeholder");
  }
  // Goes through a real file rather than a string, because relative paths in the manifest are
  // resolved against the folder it lies in. Each call replaces the assets.json of the call before,
  // so one test can plan several manifests in turn. A ManifestError from reading or from planning
  // passes through to the caller.
  Zent::Batch::BuildPlan plan(const std::string& text) {
    ZentTest::writeText(folder.file("assets.json"), text);
    return Zent::Batch::planBuild(Zent::Batch::readManifest(folder.file("assets.json")));
  }
  // Like errorOf, but covers planning as well as parsing, since plan does both and either may
  // throw.
  std::string planError(const std::string& text) {
    try {
      plan(text);
    } catch (const ManifestError& error) {
      std::string line = error.what();
      const std::string prefix = folder.file("assets.json");
      // The message starts with the manifest's full path, which depends on the temporary folder.
      // Only that leading path is shortened, so that "folder/assets.json:2:28: ..." becomes
      // "assets.json:2:28: ...". Paths further on in the message stay whole, and the expected
      // texts build them with folder.file. A message with another beginning is returned unchanged,
      // so the mismatch shows it in full.
      return line.compare(0, prefix.size(), prefix) == 0 ? "assets.json" + line.substr(prefix.size()) : line;
    }
    return "(no error)";
  }
  ZentTest::TempDir folder;
};

// One manifest sets values at three levels, and the nearest level that names a setting wins. A
// clip that leaves a key out inherits it, while null drops the inherited value. The expected jobs
// are the skeleton first, then the clips in the order of the manifest.
TEST_F(Planned, SettingsGoFromTheDefaultsThroughTheRigToTheClip) {
  const Zent::Batch::BuildPlan planned = plan(R"({
    "schema": 1,
    "output_dir": "out",
    "defaults": {"platform": "bex", "locomotion_joint": "Hips", "tolerance": 0.0005, "max_error": 0.01},
    "rigs": [{
      "name": "hero",
      "skeleton": {"source": "hero.dae", "user_channels": "channels.txt", "joint_names": true, "base_pose_time": 0.5},
      "defaults": {"compression": "bitpacked", "exclude": ["ik_leg"], "shell": 0.3},
      "clips": [
        {"name": "walk", "source": "walk.dae", "stats": true},
        {"name": "lean", "source": "lean.dae", "additive_base": "walk", "platform": "pc", "tolerance": null,
         "max_error": null, "buffer_size": 4096, "output": "extra/lean.bin", "animation": "Lean"},
        {"name": "idle", "source": "walk.dae", "self_additive": true, "exclude": [], "optimize": false,
         "max_error": null, "compression": "raw", "buffer_size": 2048}
      ]
    }]
  })");
  // The relative output_dir is taken from the manifest's folder, not from the working directory.
  const std::string out = folder.file("out");
  ASSERT_EQ(planned.jobs.size(), 4u);
  EXPECT_EQ(planned.outputDir, out);
  EXPECT_EQ(planned.statePath, ZentTest::nativePath(out + "/.zentanim-state.json"));

  const Zent::Batch::BuildJob& skeleton = planned.jobs[0];
  EXPECT_EQ(skeleton.mode, Zent::Batch::Mode::Skeleton);
  EXPECT_EQ(skeleton.name, "hero");
  EXPECT_EQ(skeleton.document, folder.file("hero.dae"));
  // Without an output of its own a skeleton goes straight into the output folder as the rig's name
  // plus .skel, whereas clips go into a subfolder named after the rig.
  EXPECT_EQ(skeleton.output, ZentTest::nativePath(out + "/hero.skel"));
  EXPECT_EQ(skeleton.settings.platform, Zent::Platform::Bex);
  // A skeleton object accepts no locomotion_joint, exclude or platform key, so these reach the
  // skeleton job through the defaults: the platform and this joint from the top level, the
  // exclusion from the rig.
  EXPECT_EQ(skeleton.settings.locomotionJoint, "Hips");
  EXPECT_EQ(skeleton.settings.excludedJoints, std::vector<std::string>{"ik_leg"});
  EXPECT_EQ(skeleton.settings.userChannelFile, folder.file("channels.txt"));
  EXPECT_TRUE(skeleton.settings.jointNames);
  EXPECT_EQ(skeleton.settings.basePoseTime, 0.5f);

  const Zent::Batch::BuildJob& walk = planned.jobs[1];
  EXPECT_EQ(walk.mode, Zent::Batch::Mode::Animation);
  EXPECT_EQ(walk.name, "hero/walk");
  EXPECT_EQ(walk.output, ZentTest::nativePath(out + "/hero/walk.anim"));
  // Asked for by "stats": true on the clip; the name is the clip's output with .txt added.
  EXPECT_EQ(walk.statsOutput, ZentTest::nativePath(out + "/hero/walk.anim.txt"));
  EXPECT_EQ(walk.settings.compression, Zent::Compression::Bitpacked);
  ASSERT_TRUE(walk.settings.tolerance.has_value());
  EXPECT_EQ(*walk.settings.tolerance, 0.0005f);  // the JSON number narrowed to float, as -tolerance is
  EXPECT_FALSE(walk.settings.bufferSize.has_value());
  // The limit is put together from two levels: max_error comes from the top defaults and shell
  // from the rig.
  ASSERT_TRUE(walk.limit.has_value());
  // Compared as a double, unlike the tolerance: 0.01 passed through a float would come back as
  // about 0.00999999978 and not be equal.
  EXPECT_EQ(walk.limit->maxError, 0.01);
  EXPECT_EQ(walk.limit->shell, 0.3);
  // An index into planned.jobs, here that of the hero skeleton.
  EXPECT_EQ(walk.skeletonJob, 0u);

  const Zent::Batch::BuildJob& lean = planned.jobs[2];
  EXPECT_EQ(lean.mode, Zent::Batch::Mode::Additive);
  // The manifest names the base by clip, "walk"; the job carries that clip's source document
  // instead.
  EXPECT_EQ(lean.baseDocument, folder.file("walk.dae"));
  EXPECT_EQ(lean.animation, "Lean");
  EXPECT_EQ(lean.baseAnimation, "");  // the base clip names none
  EXPECT_EQ(lean.settings.platform, Zent::Platform::Pc);
  EXPECT_FALSE(lean.settings.tolerance.has_value());   // null: the compiler's default again
  EXPECT_FALSE(lean.settings.bufferSize.has_value());  // only BEX reads it
  // The clip's null removes max_error, and the shell of 0.3 still inherited from the rig makes no
  // limit by itself.
  EXPECT_FALSE(lean.limit.has_value());
  // A given output is relative to the output folder, not to the rig's subfolder, so no hero folder
  // appears in the path.
  EXPECT_EQ(lean.output, ZentTest::nativePath(out + "/extra/lean.bin"));
  EXPECT_TRUE(lean.statsOutput.empty());

  const Zent::Batch::BuildJob& idle = planned.jobs[3];
  EXPECT_EQ(idle.mode, Zent::Batch::Mode::SelfAdditive);
  // A list replaces the inherited one instead of adding to it, so an empty list clears the rig's
  // ik_leg.
  EXPECT_TRUE(idle.settings.excludedJoints.empty());
  EXPECT_FALSE(idle.settings.optimize);
  EXPECT_EQ(idle.settings.compression, Zent::Compression::Raw);
  // Kept here, as idle inherits the platform bex, whereas the 4096 of lean was dropped because
  // that clip chose pc.
  ASSERT_TRUE(idle.settings.bufferSize.has_value());
  EXPECT_EQ(*idle.settings.bufferSize, 2048u);
}

TEST_F(Planned, FilesThatAreMissingOrCollideAreRefused) {
  auto manifest = [](const std::string& clips) {
    return "{\"schema\": 1, \"rigs\": [{\"name\": \"hero\", \"skeleton\": {\"source\": \"hero.dae\"},\n\"clips\": [" +
           clips + "]}]}";
  };
  EXPECT_EQ(planError(manifest("{\"name\": \"walk\", \"source\": \"run.dae\"}")),
            "assets.json:2:28: rigs[0].clips[0].source: the clip document " + folder.file("run.dae") +
                ": No such file or directory");
  // The path "." exists, so a check for existence alone would let it through. The message names
  // the folder without the trailing dot, since paths are normalized first.
  EXPECT_EQ(planError(manifest("{\"name\": \"walk\", \"source\": \".\"}")),
            "assets.json:2:28: rigs[0].clips[0].source: the clip document " + folder.path().string() +
                ": it is a folder, not a file");
  // Building this would overwrite the clip's own source document.
  EXPECT_EQ(planError(manifest("{\"name\": \"walk\", \"source\": \"walk.dae\", \"output\": \"walk.dae\"}")),
            "assets.json:2:50: rigs[0].clips[0].output: the output " + folder.file("walk.dae") +
                " is the same file as the clip document " + folder.file("walk.dae"));
  // A file that is no input of the build may be replaced.
  EXPECT_EQ(planError(manifest("{\"name\": \"walk\", \"source\": \"walk.dae\", \"output\": \"lean.dae\"}")),
            "(no error)");
  // An input named later in the manifest is found all the same.
  EXPECT_EQ(planError(manifest("{\"name\": \"walk\", \"source\": \"walk.dae\", \"output\": \"./lean.dae\"},"
                               "{\"name\": \"lean\", \"source\": \"lean.dae\"}")),
            "assets.json:2:50: rigs[0].clips[0].output: the output " + folder.file("lean.dae") +
                " is the same file as the clip document " + folder.file("lean.dae"));
  // Outputs are compared after normalizing, so two spellings of one path collide even though the
  // folder sub does not exist. The fault is placed at the later clip, whose output key is at
  // column 109, and the message names the earlier one as rig/clip.
  EXPECT_EQ(planError(manifest("{\"name\": \"walk\", \"source\": \"walk.dae\", \"output\": \"x.anim\"},"
                               "{\"name\": \"lean\", \"source\": \"lean.dae\", \"output\": \"sub/../x.anim\"}")),
            "assets.json:2:109: rigs[0].clips[1].output: the output " + folder.file("x.anim") +
                " is also the output of the clip hero/walk");
  // The manifest counts as an input too, so no clip may write over it.
  EXPECT_EQ(planError(manifest("{\"name\": \"walk\", \"source\": \"walk.dae\", \"output\": \"assets.json\"}")),
            "assets.json:2:50: rigs[0].clips[0].output: the output " + folder.file("assets.json") +
                " is the same file as the manifest " + folder.file("assets.json"));
}

}  // namespace
