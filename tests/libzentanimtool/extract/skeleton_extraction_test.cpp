// Skeleton extraction from small COLLADA scenes, and the -skel mode end to
// end through the built compiler.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "support/test_support.h"
#include "libzentanimtool/pipeline/compile_pipeline.h"
#include "libzentanimtool/extract/skeleton_extraction.h"

namespace {

using Zent::Tools::Skeleton;
using ZentTest::fixture;
using ZentTest::readBytes;
using ZentTest::runCompiler;
using ZentTest::TempDir;

// Compares skeletons built from small COLLADA fixtures with known joints, poses, warnings and
// errors. Most tests call the extraction directly through a helper that captures the printed text
// and returns it with the skeleton and joint names; another helper turns a raised error into an
// identifier plus its output. The later tests run the compiler and read its binary back, using the
// direct extraction with the same settings as the expected value. Lists of names, parents, hashes
// and poses share one joint index.
struct Extracted {
  Skeleton skeleton;
  std::vector<std::string> names;
  std::string out, err;
};

// Starts with an empty hash list on every call, so names from an earlier extraction cannot cause
// collisions. The defaults mean no named locomotion joint, the pose at time 0 and no listing. An
// error passes through to the caller, and then no result is returned.
Extracted extract(const std::string& name, const std::string& locomotionJoint = "", float basePoseTime = 0.0f,
                  bool verbose = false) {
  Zent::Tools::HashList hashes;
  ZentTest::CapturedMessages messages;
  Extracted result;
  Zent::Extract::ExtractionSettings settings;
  settings.locomotionJoint = locomotionJoint;
  settings.basePoseTime = basePoseTime;
  settings.verbose = verbose;
  Zent::Extract::ExtractedSkeleton extracted =
      Zent::Pipeline::extractSkeleton(Zent::Source::file(fixture("compiler/" + name)), settings, hashes);
  result.skeleton = std::move(extracted.skeleton);
  result.names = std::move(extracted.jointNames);
  result.out = messages.out();
  result.err = messages.err();
  return result;
}

// The identifier raised, with what was printed.
struct Failure {
  std::string identifier, out, err;
};

// Catches only std::runtime_error; another kind of exception leaves the helper and fails the test.
// When the action itself captures output, as extract does, its text must still reach the capture
// made here, because that is what the failure cases compare.
template <typename Action>
Failure failureOf(Action action) {
  ZentTest::CapturedMessages messages;
  Failure failure;
  try {
    action();
    // This text equals none of the expected identifiers, so a case that wrongly succeeds shows up
    // in the comparison.
    failure.identifier = "(no failure)";
  } catch (const std::runtime_error& error) {
    failure.identifier = error.what();
  }
  failure.out = messages.out();
  failure.err = messages.err();
  return failure;
}

// Copies the values into a vector so that gtest compares and prints them as a whole. The pointer
// must lead to at least four floats, and the comparison is exact.
std::vector<float> four(const float* v) { return {v[0], v[1], v[2], v[3]}; }

TEST(ExtractSkeleton, SelectsJointsAndIntermediateNodes) {
  Extracted e = extract("skeleton_hierarchy.dae");
  const Skeleton& s = e.skeleton;
  EXPECT_EQ(e.names, (std::vector<std::string>{"hip", "offset", "knee", "toe"}));
  EXPECT_EQ(s.numJoints, 4u);
  // A parent index refers to the same list, with -1 for a root: knee (2) hangs under offset (1),
  // while offset and toe hang under hip (0). Parents come before their children.
  EXPECT_EQ(s.parentIndices, (std::vector<int32_t>{-1, 0, 1, 0}));
  // With no locomotion joint named, the index is 0, the root here.
  EXPECT_EQ(s.locomotionJointIndex, 0);
  EXPECT_EQ(s.numUserChannels, 0u);
  for (size_t j = 0; j < e.names.size(); ++j) EXPECT_EQ(s.jointNameHashes[j], Zent::Tools::nameHash(e.names[j]));
  EXPECT_EQ(e.out,
            "Warning: Intermediate Node offset added to joint hierarchy as it is parent to required joints.\n");
  EXPECT_EQ(e.err, "");
}

TEST(ExtractSkeleton, BasePoseDecomposesEachLocalMatrix) {
  Extracted e = extract("skeleton_hierarchy.dae");
  const Skeleton& s = e.skeleton;
  EXPECT_EQ(four(s.basePose[0].translation), (std::vector<float>{0, 1, 0, 1}));
  EXPECT_EQ(four(s.basePose[1].translation), (std::vector<float>{0, 0.5f, 0, 1}));
  // knee: half turn about Y
  EXPECT_NEAR(std::fabs(s.basePose[2].rotation[1]), 1.0f, 1e-6);
  // toe: mirrored along x with scale 2; the mirror is dropped
  EXPECT_EQ(four(s.basePose[3].scale), (std::vector<float>{2, 1, 1, 1}));
  EXPECT_EQ(four(s.basePose[3].translation), (std::vector<float>{0.25f, 0, 0, 1}));
  // A half turn about Y has a y component of sin(90 degrees) = 1. Only the size is compared, as a
  // quaternion and its negative are the same rotation.
  EXPECT_NEAR(std::fabs(s.basePose[3].rotation[1]), 1.0f, 1e-6);
  EXPECT_EQ(s.scaleCompensate, (std::vector<bool>{false, false, false, true}));
}

TEST(ExtractSkeleton, BasePoseTimeSamplesAnimatedTransforms) {
  Extracted e = extract("skeleton_hierarchy.dae", "", 1.5f);
  // At 1.5 s the curve has moved x from 0 to 2.25, while y keeps its value of 1.
  EXPECT_EQ(four(e.skeleton.basePose[0].translation), (std::vector<float>{2.25f, 1, 0, 1}));
  // Nodes without curves keep their static transforms.
  EXPECT_EQ(four(e.skeleton.basePose[1].translation), (std::vector<float>{0, 0.5f, 0, 1}));
}

// The joint names carry the expected result: those starting with "on_" must have the flag set, the
// others must not. The search from position 0 can match only at the start of the name.
TEST(ExtractSkeleton, SegmentScaleCompensateTexts) {
  Extracted e = extract("segment_scale_compensate.dae");
  // Stops here on a wrong count, since the loop would otherwise pass on an empty list without
  // checking a joint.
  ASSERT_EQ(e.names.size(), 9u);
  for (size_t j = 0; j < e.names.size(); ++j)
    EXPECT_EQ(e.skeleton.scaleCompensate[j], e.names[j].rfind("on_", 0) == 0) << e.names[j];
}

TEST(ExtractSkeleton, SeveralRootsAreListedInJointOrder) {
  Extracted e = extract("two_roots.dae");
  EXPECT_EQ(e.names, (std::vector<std::string>{"a", "a1", "b"}));
  // a1 stands between the two roots, so the subtree of a is finished before b begins. Both roots
  // have parent -1 and get their own warning.
  EXPECT_EQ(e.skeleton.parentIndices, (std::vector<int32_t>{-1, 0, -1}));
  EXPECT_EQ(e.out, "Warning: Multiple Root Joints Detected: a\nWarning: Multiple Root Joints Detected: b\n");
}

TEST(ExtractSkeleton, LocomotionJointIsFoundByName) {
  // The index counts the intermediate node too: hip 0, offset 1, knee 2.
  EXPECT_EQ(extract("skeleton_hierarchy.dae", "knee").skeleton.locomotionJointIndex, 2);
}

TEST(ExtractSkeleton, VerboseListsTheHierarchy) {
  Extracted e = extract("two_roots.dae", "", 0.0f, true);
  // Only the beginning of the output is compared, up to the "0x" before the first hash, so the
  // hash digits and the rest of the listing are left open.
  EXPECT_EQ(e.out.rfind("Loading Skeleton: " + fixture("compiler/two_roots.dae") + "\n\n Joint Hierarchy:\n 0  a = 0x", 0),
            0u)
      << e.out;
}

// The listing records every name once more, before the extraction hashes the
// joints: two_roots.dae has the joints a, a1 and b.
TEST(ExtractSkeleton, VerboseListingRecordsTheNamesFirst) {
  for (bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "verbose" : "quiet");
    Zent::Tools::HashList hashes;
    ZentTest::CapturedMessages messages;
    Zent::Extract::ExtractionSettings settings;
    settings.verbose = verbose;
    Zent::Pipeline::extractSkeleton(Zent::Source::file(fixture("compiler/two_roots.dae")), settings, hashes);
    std::vector<std::string> recorded;
    for (const Zent::Tools::HashListEntry& entry : hashes.entries()) recorded.push_back(entry.name);
    const std::vector<std::string> joints = {"a", "a1", "b"};
    std::vector<std::string> expected = joints;
    // The list keeps repeated names, so the verbose run must hold a, a1, b, a, a1, b and the quiet
    // run only the first three.
    if (verbose) expected.insert(expected.end(), joints.begin(), joints.end());
    EXPECT_EQ(recorded, expected);
  }
}

// One failing input with the identifier it raises and the exact text it prints. The text is a
// std::string because one case builds it from the fixture path and the system's error message.
struct FailureCase {
  const char* name;
  const char* file;
  const char* locomotionJoint;
  const char* identifier;
  std::string err;
};

class ExtractSkeletonFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ExtractSkeletonFailure, PrintsAndRaises) {
  const FailureCase& c = GetParam();
  Failure f = failureOf([&] { extract(c.file, c.locomotionJoint); });
  EXPECT_EQ(f.identifier, c.identifier);
  EXPECT_EQ(f.err, c.err);
}

// The missing file takes its reason from the system's own text for ENOENT, so the case does not
// depend on one platform's wording. The collision message ends without a newline, and the
// comparison is exact, so adding one would fail the case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractSkeletonFailure,
    testing::Values(
        FailureCase{"MissingFile", "missing.dae", "", "skeleton(214)",
                    fixture("compiler/missing.dae") + ": cannot open the file: " +
                        std::generic_category().message(ENOENT) + "\nFailed to load input skeleton file: " +
                        fixture("compiler/missing.dae") + "\n"},
        FailureCase{"NoVisualScene", "no_scene.dae", "", "skeleton(68)", ""},
        FailureCase{"SameNameTwice", "duplicate_names.dae", "", "skeleton(128)",
                    "Joint name hash collision between 'arm' and 'arm'."},
        FailureCase{"UnknownLocomotionJoint", "two_roots.dae", "tail", "skeleton(156)",
                    "Failed to find locomotion joint: tail\n"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Both pointers are optional: the byte order is stored only if asked for, and the width pointer
// goes to the reader as it is.
Skeleton readSkeletonFile(const std::string& path, bool* bigEndian = nullptr, uint32_t* simdWidth = nullptr) {
  std::vector<uint8_t> bytes = readBytes(path);
  Skeleton skeleton;
  bool big = Zent::Tools::readSkeletonBinary(bytes.data(), bytes.size(), skeleton, simdWidth);
  if (bigEndian) *bigEndian = big;
  return skeleton;
}

TEST(SkelMode, WritesTheExtractedSkeleton) {
  TempDir dir;
  // One plain channel and one with a suffix: the suffix must end up in the flags and not in the
  // hashed name, which is checked below against "Ghost" alone.
  ZentTest::writeText(dir.file("channels.txt"), "Face.Smile\nFace.Ghost[clamp01]\n");
  ZentTest::RunResult run =
      runCompiler({"-pc", "-skel", fixture("compiler/skeleton_hierarchy.dae"), dir.file("s.bin"), "-userchannels",
                   dir.file("channels.txt"), "-locojoint", "toe", "-baseposetime", "1.5"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // The same joint and time as on the command line; a change to one must be made in both, or the
  // poses and the locomotion index no longer match.
  Skeleton expected = extract("skeleton_hierarchy.dae", "toe", 1.5f).skeleton;
  // Both variables start with values the checks reject, so the test passes only if the reader sets
  // them.
  bool bigEndian = true;
  uint32_t width = 0;
  Skeleton written = readSkeletonFile(dir.file("s.bin"), &bigEndian, &width);
  EXPECT_FALSE(bigEndian);
  EXPECT_EQ(width, 4u);
  EXPECT_EQ(written.numJoints, expected.numJoints);
  EXPECT_EQ(written.parentIndices, expected.parentIndices);
  EXPECT_EQ(written.jointNameHashes, expected.jointNameHashes);
  EXPECT_EQ(written.scaleCompensate, expected.scaleCompensate);
  EXPECT_EQ(written.locomotionJointIndex, 3);
  for (uint32_t j = 0; j < written.numJoints; ++j) {
    // The poses are compared exactly, so the floats must come through writing and reading
    // unchanged.
    EXPECT_EQ(four(written.basePose[j].rotation), four(expected.basePose[j].rotation));
    EXPECT_EQ(four(written.basePose[j].translation), four(expected.basePose[j].translation));
    EXPECT_EQ(four(written.basePose[j].scale), four(expected.basePose[j].scale));
  }
  ASSERT_EQ(written.numUserChannels, 2u);
  EXPECT_EQ(written.userChannels[0].nodeNameHash, Zent::Tools::nameHash("Face"));
  EXPECT_EQ(written.userChannels[1].channelNameHash, Zent::Tools::nameHash("Ghost"));
  EXPECT_EQ(written.userChannels[1].flags, Zent::Tools::USER_CHANNEL_FLAG_CLAMP01);
  // Without -jointnames no custom data is written; the next test asks for the names and expects
  // some.
  EXPECT_TRUE(written.customData.empty());
}

TEST(SkelMode, PlatformsAndJointNames) {
  TempDir dir;
  ASSERT_EQ(runCompiler({"-bex", "-jointnames", "-skel", fixture("compiler/two_roots.dae"), dir.file("bex.bin")})
                .exitCode,
            0);
  ASSERT_EQ(runCompiler({"-kyte", "-skel", fixture("compiler/two_roots.dae"), dir.file("kyte.bin")}).exitCode, 0);
  bool bigEndian = false;
  uint32_t width = 0;
  Skeleton bex = readSkeletonFile(dir.file("bex.bin"), &bigEndian, &width);
  EXPECT_TRUE(bigEndian);
  EXPECT_EQ(width, 4u);
  EXPECT_FALSE(bex.customData.empty());
  // The variables still hold true and 4 from the first file, so the checks below can pass only
  // with values read from this one.
  readSkeletonFile(dir.file("kyte.bin"), &bigEndian, &width);
  EXPECT_FALSE(bigEndian);
  EXPECT_EQ(width, 2u);
}

TEST(SkelMode, RepeatedRunsWriteIdenticalBytes) {
  TempDir dir;
  for (const char* name : {"a.bin", "b.bin"}) {
    ASSERT_EQ(runCompiler({"-pc", "-jointnames", "-skel", fixture("compiler/skeleton_hierarchy.dae"), dir.file(name)})
                  .exitCode,
              0);
  }
  // Compares whole files, so anything that varies between runs, such as a time stamp or unset
  // padding bytes, would fail the test.
  EXPECT_EQ(readBytes(dir.file("a.bin")), readBytes(dir.file("b.bin")));
}

TEST(SkelMode, FailureLeavesTheDestinationAsItWas) {
  TempDir dir;
  ZentTest::writeText(dir.file("s.bin"), "old");
  ZentTest::RunResult run = runCompiler({"-pc", "-skel", fixture("compiler/duplicate_names.dae"), dir.file("s.bin")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "Failed: skeleton(128)\n");
  EXPECT_EQ(run.err, "Joint name hash collision between 'arm' and 'arm'.");
  EXPECT_EQ(ZentTest::readText(dir.file("s.bin")), "old");
  // The directory must hold one entry, the old s.bin, so a temporary file left behind by the
  // failed run is noticed as well.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
