// The compiler modes with glTF input: every mode accepts it, skeletons and
// clips may come from different formats, user channels name
// "<mesh>.<target>", and every bad document ends the mode with a line saying
// what and where, the mode's fixed line and exit code 1.
#include <gtest/gtest.h>

#include "support/collada_builder.h"
#include "support/gltf_test_support.h"
#include "support/test_support.h"

namespace {

using ZentTest::runCompiler;
using ZentTest::runDecompiler;
using ZentTest::TempDir;

// One skeleton, compiled from the GLB file with its user channels, serves the three animation
// modes, so each clip has to fit the joints of that skeleton.
TEST(Modes, EveryModeTakesGltf) {
  TempDir dir;
  // One channel per line. The names given here decide which channels the skeleton carries, and the
  // dump below expects both of them.
  ZentTest::writeText(dir.file("channels.txt"), "Face.Smile\nFace.JawOpen\n");
  std::string skel = dir.file("body.skel");
  auto run = runCompiler({"-pc", "-skel", GltfTest::fixture("binary.glb"), skel, "-userchannels",
                          dir.file("channels.txt"), "-jointnames"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  std::string clip = GltfTest::fixture("sampler_cubicspline.gltf");
  run = runCompiler({"-pc", "-anim", GltfTest::fixture("normalized.gltf"), skel, dir.file("a.anim"), "-raw"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // The base animation comes first, then the clip, then the skeleton.
  run = runCompiler({"-pc", "-additiveanim", GltfTest::fixture("sampler_step.gltf"), clip, skel, dir.file("b.anim")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  run = runCompiler({"-pc", "-selfadditiveanim", clip, skel, dir.file("c.anim"), "-locojoint", "hips"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  // The weights arrive as user channels: Smile goes 0 -> 1, JawOpen 1 -> 0.
  auto dump = runDecompiler({"-skel", skel, "-anim", dir.file("a.anim")});
  ASSERT_EQ(dump.exitCode, 0) << dump.out;
  EXPECT_NE(dump.out.find("Number of AnimatedU  2"), std::string::npos) << dump.out;
  // For the two additive outputs only a non-empty file is required; their contents are not
  // compared here.
  for (const char* mode : {"b.anim", "c.anim"}) EXPECT_GT(ZentTest::readBytes(dir.file(mode)).size(), 0u) << mode;
}

// A COLLADA skeleton with a glTF clip: joints match by name.
TEST(Modes, MixedFormats) {
  // The skeleton holds hips as joint 0 and spine as joint 1, with translations of its own. The
  // clip comes from another file and format, so names are what ties the two together.
  TempDir dir;
  ZentTest::writeText(
      dir.file("scene.dae"),
      ColladaTest::colladaText("", R"(<node id="hips" name="hips" type="JOINT"><translate>1 2 3</translate>
   <node id="spine" name="spine" type="JOINT"><translate>0 1 0</translate></node></node>)"));
  auto run = runCompiler({"-pc", "-skel", dir.file("scene.dae"), dir.file("s.skel")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // -verbose is needed for the channel counts of the joints, which the checks below read from
  // standard output.
  run = runCompiler({"-pc", "-anim", GltfTest::fixture("binary.glb"), dir.file("s.skel"), dir.file("a.anim"), "-verbose"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // One channel on joint 0 and one on joint 1 show that both hips and spine found their animation.
  EXPECT_NE(run.out.find("  0\t1 Channels"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  1\t1 Channels"), std::string::npos) << run.out;
}

// One document to refuse. The fixture's file name also becomes the test's name, so a fixture can
// stand in the list only once.
struct Rejection {
  const char* fixture;
  const char* what;  // part of the explanatory line
};

class Rejections : public testing::TestWithParam<Rejection> {};

// Checks the order of the two messages as well as their text: the search for the mode's line
// starts where the explanatory line ends.
TEST_P(Rejections, WhatAndWhereThenTheModesLine) {
  TempDir dir;
  std::string path = GltfTest::fixture(GetParam().fixture);
  auto run = runCompiler({"-pc", "-skel", path, dir.file("out.skel")});
  EXPECT_EQ(run.exitCode, 1);
  // The colon and space tell the explanatory line from the mode's line, where the path is followed
  // by a line break.
  std::string expected = path + ": ";
  size_t where = run.err.find(expected);
  // Has to stop the test, because substr with npos as its start would throw.
  ASSERT_NE(where, std::string::npos) << run.err;
  size_t end = run.err.find('\n', where);
  std::string line = run.err.substr(where, end - where);
  // Searches this one line only, so the same words elsewhere on standard error do not count.
  EXPECT_NE(line.find(GetParam().what), std::string::npos) << line;
  EXPECT_NE(run.err.find("Failed to load input skeleton file: " + path + "\n", end), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "Failed: skeleton(214)\n");
}

// Each text is a part of the message specific enough to tell the causes apart, often with the
// element's index, such as accessors[1] or bufferViews[1]. A new fixture has to fail for its own
// reason, since the exit code and the mode's line are the same for all of them.
INSTANTIATE_TEST_SUITE_P(
    BadDocuments, Rejections,
    testing::Values(Rejection{"reject_invalid_json.gltf", "syntax error"},
                    Rejection{"reject_chunk_out_of_range.glb", "GLB chunk 1 at byte"},
                    Rejection{"reject_accessor_outside_view.gltf", "accessors[1]: 40 elements of 12 bytes"},
                    Rejection{"reject_view_outside_buffer.gltf", "bufferViews[1]: bytes"},
                    Rejection{"reject_missing_buffer.gltf", "no_such_file.bin"},
                    Rejection{"reject_uri_parent.gltf", "'..'"}, Rejection{"reject_uri_absolute.gltf", "absolute path"},
                    Rejection{"reject_uri_scheme.gltf", "scheme"},
                    Rejection{"reject_component_type.gltf", "accessors[1]: component type 5123"},
                    Rejection{"reject_count.gltf", "expected 9"},
                    Rejection{"reject_accessor_type.gltf", "accessors[2]: type VEC3, expected VEC4"},
                    Rejection{"reject_decreasing_times.gltf", "key time 2 of accessors[0] is before"},
                    Rejection{"reject_non_finite.gltf", "accessors[1]: element 0 component 0 is not a finite"},
                    Rejection{"reject_node_cycle.gltf", "node cycle"},
                    Rejection{"required_meshopt.gltf", "extensionsRequired: 'EXT_meshopt_compression' is not supported"},
                    Rejection{"required_unknown.gltf", "extensionsRequired: 'EXT_future_motion' is not supported"},
                    Rejection{"reject_glb_second_buffer.glb", "buffers[1]: no uri; in a GLB file only the first buffer"},
                    Rejection{"reject_sparse_index.gltf", "accessors[1].sparse.indices[0]"}),
    [](const testing::TestParamInfo<Rejection>& info) { return ZentTest::caseName(info.param.fixture); });

// A plain TEST beside the parameterized class of the same name: gtest lists the latter as
// BadDocuments/Rejections, so the two suites stay apart.
TEST(Rejections, EachModeNamesItsInput) {
  TempDir dir;
  std::string bad = GltfTest::fixture("reject_count.gltf");
  auto run = runCompiler({"-pc", "-skel", GltfTest::fixture("binary.glb"), dir.file("s.skel")});
  ASSERT_EQ(run.exitCode, 0);
  run = runCompiler({"-pc", "-anim", bad, dir.file("s.skel"), dir.file("a.anim")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Failed to load input animation file: " + bad), std::string::npos) << run.err;
  // The bad document stands in the place of the base and the clip is a good one, so the message
  // has to say "base animation file".
  run = runCompiler({"-pc", "-additiveanim", bad, GltfTest::fixture("binary.glb"), dir.file("s.skel"), dir.file("a.anim")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Failed to load input base animation file: " + bad), std::string::npos) << run.err;
}

// 40 KB nesting 20,000 arrays in the extras of a node, a node chain 26,000
// deep: every mode ends with the reader's line, not a crash.
TEST(Rejections, DocumentsTooDeepForTheReaderInEveryMode) {
  TempDir dir;
  const std::string asset = "{\"asset\":{\"version\":\"2.0\"},";
  // The brackets are balanced, so the document is valid JSON and its depth is the only fault.
  ZentTest::writeText(dir.file("extras.gltf"), asset + "\"nodes\":[{\"name\":\"n\",\"extras\":" +
                                                    std::string(20000, '[') + std::string(20000, ']') +
                                                    "}],\"scenes\":[{\"nodes\":[0]}]}");
  std::string chain;
  // Node n has node n + 1 as its child, and each node after the first brings its leading comma.
  // The last one, 25999, points to node 26000, which the "{}" appended below supplies; without it
  // the chain would end in an index out of range.
  for (int n = 0; n < 26000; ++n)
    chain += (n ? ",{\"children\":[" : "{\"children\":[") + std::to_string(n + 1) + "]}";
  ZentTest::writeText(dir.file("chain.gltf"), asset + "\"nodes\":[" + chain + ",{}],\"scenes\":[{\"nodes\":[0]}]}");
  auto run = runCompiler({"-pc", "-skel", GltfTest::fixture("binary.glb"), dir.file("s.skel")});
  ASSERT_EQ(run.exitCode, 0);
  // The 20003 levels are the 20000 arrays plus the outer object, the "nodes" array and the node
  // itself. In the chain nodes[0] is level 1, so nodes[1000] is level 1001, the first past the
  // limit of 1000.
  const struct {
    std::string document;
    std::string reason;
  } documents[] = {{dir.file("extras.gltf"), "nest 20003 levels deep"},
                   {dir.file("chain.gltf"), "nodes[1000]: nodes nest deeper than 1000 levels"}};
  for (const auto& d : documents) {
    SCOPED_TRACE(d.document);
    // The additive mode gets a good base, so the deep document is read as its second input. The
    // mode has to stay the second word of each list, because args[1] labels a failure.
    const std::vector<std::vector<std::string>> runs = {
        {"-pc", "-skel", d.document, dir.file("out.skel")},
        {"-pc", "-anim", d.document, dir.file("s.skel"), dir.file("a.anim")},
        {"-pc", "-selfadditiveanim", d.document, dir.file("s.skel"), dir.file("a.anim")},
        {"-pc", "-additiveanim", GltfTest::fixture("binary.glb"), d.document, dir.file("s.skel"), dir.file("a.anim")},
    };
    for (const auto& args : runs) {
      run = runCompiler(args);
      // A process ended by a stack overflow would not exit with 1, so this check tells a refusal
      // from a crash.
      EXPECT_EQ(run.exitCode, 1) << args[1];
      EXPECT_NE(run.err.find(d.reason), std::string::npos) << run.err;
    }
  }
}

}  // namespace
