// Documents that are read as written but probably not as meant get one
// warning line each on standard error; standard output and the binaries stay
// what they are without the warning (the same document without the fault
// compiles to the same standard output).
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

std::string warnings(const std::string& name) { return ZentTest::fixture("warnings/" + name); }
std::string check(const std::string& name) { return ZentTest::fixture("check/" + name); }

size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct WarningCase {
  const char* name;
  std::string skeletonDocument;
  std::vector<std::string> skeletonOptions;
  std::string animationDocument;  // empty: the -skel run is the case
  std::vector<std::string> expected;  // each in exactly one "Warning: <document>: " line of standard error
};

class ReadingWarning : public testing::TestWithParam<WarningCase> {};

TEST_P(ReadingWarning, OneLineOnStandardError) {
  const WarningCase& c = GetParam();
  ZentTest::TempDir folder;
  const std::string skeleton = folder.file("clip.skel");
  const std::string animation = folder.file("clip.anim");
  std::string channels = folder.file("channels.txt");
  ZentTest::writeText(channels, "Face.Smlie\n");
  std::vector<std::string> skelArgs = {"-pc", "-skel", c.skeletonDocument, skeleton};
  for (const std::string& option : c.skeletonOptions) skelArgs.push_back(option == "@channels" ? channels : option);
  ZentTest::RunResult run = ZentTest::runCompiler(skelArgs);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  std::string document = c.skeletonDocument;
  if (!c.animationDocument.empty()) {
    document = c.animationDocument;
    run = ZentTest::runCompiler({"-pc", "-anim", document, skeleton, animation});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  }
  const std::string prefix = "Warning: " + document + ": ";
  std::set<size_t> lines;  // where the warning lines with the expected parts start
  for (const std::string& part : c.expected) {
    SCOPED_TRACE(part);
    // The part is in one warning line, which is a whole line of standard
    // error.
    const size_t at = run.err.find(part);
    ASSERT_NE(at, std::string::npos) << run.err;
    const size_t line = run.err.rfind('\n', at) == std::string::npos ? 0 : run.err.rfind('\n', at) + 1;
    EXPECT_EQ(run.err.compare(line, prefix.size(), prefix), 0) << run.err;
    EXPECT_EQ(countOf(run.err, part), 1u) << run.err;
    lines.insert(line);
  }
  // No other warning.
  EXPECT_EQ(countOf(run.err, "Warning: "), lines.size()) << run.err;
  EXPECT_EQ(run.out.find(prefix), std::string::npos) << "warnings stay off standard output";
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ReadingWarning,
    testing::Values(
        WarningCase{"BlenderDecomposedOrderInSkel", warnings("blender_decomposed.dae"), {}, "",
                    {"joints with Blender's decomposed transforms (scale, rotationZ, rotationY, rotationX, location): "
                     "1 (root); read in document order, as COLLADA composes them, their local matrices are up to 1 "
                     "from the pose Blender shows",
                     "export with matrix transforms (Transformation Type: Matrix) or as glTF"}},
        WarningCase{"BlenderDecomposedOrderInAnim", warnings("blender_decomposed.dae"), {},
                    warnings("blender_decomposed.dae"), {"joints with Blender's decomposed transforms"}},
        WarningCase{"RadianTangents", warnings("radian_tangents.dae"), {}, warnings("radian_tangents.dae"),
                    {"BEZIER rotation curves with their keys in degrees but their tangents in radians",
                     "1 on 1 joint (root); between keys they swing up to 66.3 degrees"}},
        WarningCase{"DegreeTangentsAreFine", warnings("degree_tangents.dae"), {}, warnings("degree_tangents.dae"), {}},
        WarningCase{"SecondChannelAndClips", warnings("two_clips.dae"), {}, warnings("two_clips.dae"),
                    {"1 channel animates values that an earlier channel already animates; the earlier one is used "
                     "(first: target 'root/location.X' of <animation id='walk-root'>, used: that of <animation "
                     "id='idle-root'>)",
                     "2 animation clips ('idle', 'walk') are read as one animation"}},
        WarningCase{"UserChannelTypo", check("morph_weight_peak.dae"), {"-userchannels", "@channels"},
                    check("morph_weight_peak.dae"),
                    {"user channels of the skeleton that nothing in the document animates (they stay 0): 1 of 1 "
                     "(Face.0x",
                     "morph weights that the document animates but no user channel of the skeleton takes: 1 "
                     "(Face.Smile); a -userchannels line <controller>.<target> takes one"}},
        WarningCase{"SomeJointsShared", check("removed_translation_key.dae"), {}, check("root_only.dae"),
                    {"joints of the skeleton that are not in the document and keep the bind pose: 1 of 2 (name "
                     "hashes 0x"}},
        WarningCase{"AnotherRig", check("removed_translation_key.dae"), {}, check("other_skeleton.dae"),
                    {"none of the document's 3 joints (hips, spine, head) is one of the skeleton's 2 joints: no "
                     "joint is animated; is the skeleton that of another rig?"}},
        WarningCase{"SkeletonWithoutJoints", warnings("no_joints.dae"), {}, "",
                    {"the scene has no joints (no node of type JOINT, no glTF skin): the skeleton is empty"}}),
    [](const testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

// The wrong rig still prints the fixed "Warning: no channels found" on
// standard output; the line on standard error says what did not match.
TEST(ReadingWarnings, NoChannelsFoundIsExplained) {
  ZentTest::TempDir folder;
  ASSERT_EQ(ZentTest::runCompiler({"-pc", "-skel", check("removed_translation_key.dae"), folder.file("a.skel")}).exitCode,
            0);
  ZentTest::RunResult run = ZentTest::runCompiler(
      {"-pc", "-anim", check("other_skeleton.dae"), folder.file("a.skel"), folder.file("a.anim")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Warning: no channels found\n");
  EXPECT_NE(run.err.find("none of the document's 3 joints"), std::string::npos) << run.err;
}

// A document read twice in one run (self-additive: as base and as
// animation; additive on itself) warns once.
TEST(ReadingWarnings, OncePerRun) {
  ZentTest::TempDir folder;
  const std::string document = warnings("blender_decomposed.dae");
  ASSERT_EQ(ZentTest::runCompiler({"-pc", "-skel", document, folder.file("a.skel")}).exitCode, 0);
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"-selfadditiveanim", document}, std::vector<std::string>{"-additiveanim", document, document}}) {
    std::vector<std::string> args = {"-pc"};
    args.insert(args.end(), mode.begin(), mode.end());
    args.push_back(folder.file("a.skel"));
    args.push_back(folder.file("a.anim"));
    ZentTest::RunResult run = ZentTest::runCompiler(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(countOf(run.err, "Warning: "), 1u) << run.err;
  }
}

// The output of a document with a warning is the output of the same
// document without the fault's cause: the warning changes nothing else.
TEST(ReadingWarnings, BinariesAndStandardOutputUnchanged) {
  ZentTest::TempDir folder;
  // degree_tangents.dae and radian_tangents.dae differ only in the control
  // points, which the compiler (sampling at the keys) never reads.
  for (const char* name : {"radian_tangents.dae", "degree_tangents.dae"}) {
    const std::string out = folder.file(name);
    ASSERT_EQ(ZentTest::runCompiler({"-pc", "-skel", warnings(name), out + ".skel"}).exitCode, 0);
    ZentTest::RunResult run = ZentTest::runCompiler({"-pc", "-anim", warnings(name), out + ".skel", out + ".anim", "-verbose"});
    ASSERT_EQ(run.exitCode, 0);
    ZentTest::writeText(out + ".stdout", [&] {
      std::string text = run.out;
      // The paths differ; everything else must not.
      for (size_t at; (at = text.find(warnings(name))) != std::string::npos;) text.replace(at, warnings(name).size(), "DOC");
      for (size_t at; (at = text.find(out)) != std::string::npos;) text.replace(at, out.size(), "OUT");
      return text;
    }());
  }
  const std::string radian = folder.file("radian_tangents.dae"), degree = folder.file("degree_tangents.dae");
  EXPECT_EQ(ZentTest::readBytes(radian + ".anim"), ZentTest::readBytes(degree + ".anim"));
  EXPECT_EQ(ZentTest::readBytes(radian + ".skel"), ZentTest::readBytes(degree + ".skel"));
  EXPECT_EQ(ZentTest::readText(radian + ".stdout"), ZentTest::readText(degree + ".stdout"));
}

}  // namespace
