// Documents that cannot be used: load() is false and lastError() says why.
// Problems in data nothing uses do not stop a load.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "libzentanimtool/import/collada/collada_reader.h"
#include "support/collada_builder.h"

namespace {

using namespace ColladaTest;

// Gives the animation cases a valid target, N/t.X, so that a failure comes from the sampler or
// channel and not from the node.
const char* const NODE_T = "<node id=\"N\" type=\"JOINT\"><translate sid=\"t\">0 0 0</translate></node>";

// Puts the animations in their library, next to a scene that holds NODE_T unless the caller passes
// other nodes.
std::string withAnimation(const std::string& animations, const std::string& nodes = NODE_T) {
  return colladaText("<library_animations>" + animations + "</library_animations>", nodes);
}

// A sampler "S" built from raw sources, driving N/t.X.
std::string rawSampler(const std::string& sources, const std::string& inputs) {
  // The channel and sampler are always well formed here, so each case breaks only what it passes
  // in. Sources must use the ids "in" and "out" to be found by IN_OUT.
  return withAnimation("<animation>" + sources + "<sampler id=\"S\">" + inputs +
                       "</sampler><channel source=\"#S\" target=\"N/t.X\"/></animation>");
}

// Refers to both sources by id. A case makes a reference dangle simply by leaving that source out,
// as the one that passes only "out" does.
const std::string IN_OUT = "<input semantic=\"INPUT\" source=\"#in\"/><input semantic=\"OUTPUT\" source=\"#out\"/>";

// Builds a morph with two targets, a and b, whatever the weight count, so a count of 3 gives the
// mismatch "2 morph targets but 3 weights". The caller supplies the inputs and can leave out
// MORPH_TARGET. The scene has no nodes.
std::string morphController(const std::string& targetsInputs, size_t weightCount) {
  std::vector<float> weights(weightCount, 0.5f);
  return colladaText("<library_controllers><controller id=\"M\"><morph source=\"#base\">"
                     "<source id=\"targets\"><IDREF_array id=\"targets-array\" count=\"2\">a b</IDREF_array>"
                     "<technique_common><accessor source=\"#targets-array\" count=\"2\"/></technique_common></source>" +
                         floatSource("weights", weights) + "<targets>" + targetsInputs +
                         "</targets></morph></controller></library_controllers>",
                     "");
}

// Opens all nodes before closing them, so each lies inside the one before. A depth of 1001 is one
// past the limit of 1000 levels.
std::string nestedNodes(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<node id=\"n" + std::to_string(i) + "\">";
  for (int i = 0; i < depth; ++i) text += "</node>";
  return text;
}

// Each library node places the next one twice: 2^25 placements of few nodes.
std::string doublingInstances() {
  // Nodes E0 to E24 each place their successor twice, which doubles the count at every step up to
  // 33554432 placements of E25. The nesting stays below 30 levels, so only the limit on the number
  // of placed nodes can stop this document, and not the one on depth.
  std::string library = "<library_nodes>";
  for (int i = 0; i < 25; ++i) {
    std::string next = "#E" + std::to_string(i + 1);
    library += "<node id=\"E" + std::to_string(i) + "\"><instance_node url=\"" + next + "\"/><instance_node url=\"" +
               next + "\"/></node>";
  }
  // The last node is an empty leaf, so every reference in the chain resolves and the failure
  // cannot be blamed on a dangling url.
  library += "<node id=\"E25\"/></library_nodes>";
  return colladaText(library, "<node id=\"Top\"><instance_node url=\"#E0\"/></node>");
}

// A 600-deep library chain placed near the top and again under a 600-deep
// scene chain.
std::string deepInstances() {
  // Neither chain breaks the limit of 1000 levels as written. Placed under First, the library
  // chain reaches about 600 levels and is fine. Placed again at the bottom of the scene chain it
  // reaches about 1200.
  std::string chain;
  for (int i = 0; i < 600; ++i) chain += "<node id=\"L" + std::to_string(i) + "\">";
  for (int i = 0; i < 600; ++i) chain += "</node>";
  // The shallow placement comes first on purpose: a depth check done once per library node, and
  // not again for each placement, would accept the document.
  std::string scene = "<node id=\"First\"><instance_node url=\"#L0\"/></node>";
  for (int i = 0; i < 600; ++i) scene += "<node id=\"S" + std::to_string(i) + "\">";
  scene += "<instance_node url=\"#L0\"/>";
  for (int i = 0; i < 600; ++i) scene += "</node>";
  return colladaText("<library_nodes>" + chain + "</library_nodes>", scene);
}

// Each entity repeats the previous one ten times: a is 10 characters, b is 100, and so on up to i
// with 1000000000. It is used both in an attribute and as text. The expected message is about the
// declaration, not about the size of the expansion.
const char* const BOMB =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE COLLADA [\n"
    "<!ENTITY a \"aaaaaaaaaa\">\n"
    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
    "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
    "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n"
    "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">\n<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">\n"
    "]>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">"
    "<library_visual_scenes><visual_scene id=\"S\"><node id=\"N\" name=\"&i;\"/>&i;</visual_scene>"
    "</library_visual_scenes><scene><instance_visual_scene url=\"#S\"/></scene></COLLADA>\n";

// A general entity that names a local file and is used inside a node. The document is otherwise
// complete, so the declaration is the only reason to refuse it.
const char* const EXTERNAL_ENTITY =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE COLLADA [ <!ENTITY secret SYSTEM \"file:///etc/passwd\"> ]>\n"
    "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">"
    "<library_visual_scenes><visual_scene id=\"S\"><node id=\"N\" name=\"x\">&secret;</node></visual_scene>"
    "</library_visual_scenes><scene><instance_visual_scene url=\"#S\"/></scene></COLLADA>\n";

// The parameter entity is both declared and used inside the DOCTYPE, before the root element is
// reached, so it has to be refused at that stage.
const char* const PARAMETER_ENTITY =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE COLLADA [ <!ENTITY % remote SYSTEM \"http://example.invalid/x.dtd\"> %remote; ]>\n"
    "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\"/>\n";

// The message is only a part of the error, so a case does not depend on the line number or on the
// wording around it.
struct FailureCase {
  const char* name;
  std::string text;
  const char* message;  // part of lastError()
};

TEST(ColladaFailures, LoadFailsWithAClearError) {
  // One output value per key, which is too narrow for the whole translate N/t with its three
  // values. The same keys would fit N/t.X.
  const SamplerKeys keys{{0, 1}, {0, 1}};
  // Most cases change one thing in an otherwise valid document. The huge count is reported against
  // the 2 numbers actually found. The accessor beyond its array asks for 2 x 2 = 4 values from an
  // array of 2. Six tangent numbers over two keys make 3 per key, where one output value allows 1
  // or 2. The key times 1, 0 go back at key 1, counted from zero. The cycle is indirect: M lies
  // inside N and places N again.
  const std::vector<FailureCase> cases = {
      {"not XML", "\x01\x02 not xml", "Start tag expected"},
      {"empty file", "", "line"},
      {"unbalanced tags", "<COLLADA><asset></COLLADA>", "mismatch"},
      {"not COLLADA", "<html><body/></html>", "the root element is <html>, not <COLLADA>"},
      {"count disagrees with the text",
       rawSampler(floatSource("in", {0, 1}) + floatSourceText("out", "1 2 3", 2), IN_OUT),
       "holds 3 numbers but its count is 2"},
      {"NaN in a used array", rawSampler(floatSource("in", {0, 1}) + floatSourceText("out", "0 nan", 2), IN_OUT),
       "value 1 'nan' is not a finite number"},
      {"infinity in key times", rawSampler(floatSourceText("in", "0 -INF", 2) + floatSource("out", {0, 1}), IN_OUT),
       "is not a finite number"},
      {"not a number", rawSampler(floatSource("in", {0, 1}) + floatSourceText("out", "0 1.0abc", 2), IN_OUT),
       "value 1 '1.0abc' is not a number"},
      {"beyond the float range", rawSampler(floatSource("in", {0, 1}) + floatSourceText("out", "0 1e39", 2), IN_OUT),
       "is out of the float range"},
      {"a count no file could hold",
       rawSampler(floatSource("in", {0, 1}) +
                      "<source id=\"out\"><float_array id=\"out-array\" count=\"99999999999999\">0 1</float_array>"
                      "<technique_common><accessor source=\"#out-array\" count=\"2\"/></technique_common></source>",
                  IN_OUT),
       "holds 2 numbers but its count is 99999999999999"},
      {"translate with two numbers", colladaText("", "<node id=\"N\"><translate>1 2</translate></node>"),
       "<translate>: needs 3 numbers but holds 2"},
      {"NaN in a matrix", colladaText("", "<node id=\"N\"><matrix>nan 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix></node>"),
       "is not a finite number"},
      {"dangling sampler", withAnimation("<animation><channel source=\"#nowhere\" target=\"N/t.X\"/></animation>"),
       "source '#nowhere' names no <sampler>"},
      {"dangling sampler input", rawSampler(floatSource("out", {0, 1}), IN_OUT), "source '#in' names no <source>"},
      {"sampler without OUTPUT", rawSampler(floatSource("in", {0, 1}), "<input semantic=\"INPUT\" source=\"#in\"/>"),
       "has no OUTPUT input"},
      {"dangling accessor source",
       rawSampler(floatSource("in", {0, 1}) +
                      "<source id=\"out\"><technique_common><accessor source=\"#gone\" count=\"2\"/></technique_common>"
                      "</source>",
                  IN_OUT),
       "source '#gone' names no element"},
      {"accessor beyond its array",
       rawSampler(floatSource("in", {0, 1}) +
                      "<source id=\"out\"><float_array id=\"out-array\" count=\"2\">0 1</float_array>"
                      "<technique_common><accessor source=\"#out-array\" count=\"2\" stride=\"2\"/></technique_common>"
                      "</source>",
                  IN_OUT),
       "its accessor reads 2 x 2 values from offset 0 but the array holds 2"},
      {"accessor stride 0",
       rawSampler(floatSource("in", {0, 1}) +
                      "<source id=\"out\"><float_array id=\"out-array\" count=\"2\">0 1</float_array>"
                      "<technique_common><accessor source=\"#out-array\" count=\"2\" stride=\"0\"/></technique_common>"
                      "</source>",
                  IN_OUT),
       "stride 0"},
      {"OUTPUT and INPUT disagree", rawSampler(floatSource("in", {0, 1}) + floatSource("out", {0, 1, 2}), IN_OUT),
       "its OUTPUT has 3 keys but its INPUT has 2"},
      {"key times go back", rawSampler(floatSource("in", {1, 0}) + floatSource("out", {0, 1}), IN_OUT),
       "key times go back at key 1"},
      {"unsupported interpolation", withAnimation(animation("A", "N/t.X", {{0, 1}, {0, 1}, 1, {"CARDINAL", "LINEAR"}})),
       "interpolation 'CARDINAL' is not supported"},
      {"BEZIER without tangents", withAnimation(animation("A", "N/t.X", {{0, 1}, {0, 1}, 1, {"BEZIER", "BEZIER"}})),
       "has BEZIER or HERMITE segments but no IN_TANGENT or OUT_TANGENT input"},
      {"tangents of a third kind",
       withAnimation(animation("A", "N/t.X", {{0, 1}, {0, 1}, 1, {"BEZIER", "BEZIER"}, {0, 0, 0, 0, 0, 0},
                                              {0, 0, 0, 0, 0, 0}, 3})),
       "tangents have 3 values per key for 1 output values"},
      {"output narrower than its target", withAnimation(animation("A", "N/t", keys)),
       "its OUTPUT has 1 values per key but target 'N/t' needs 3"},
      {"dangling visual scene",
       "<COLLADA version=\"1.4.1\"><scene><instance_visual_scene url=\"#Gone\"/></scene></COLLADA>",
       "url '#Gone' names no <visual_scene>"},
      {"dangling instance_node", colladaText("", "<node id=\"N\"><instance_node url=\"#Gone\"/></node>"),
       "url '#Gone' names no <node>"},
      {"instance_node cycle",
       colladaText("", "<node id=\"N\"><node id=\"M\"><instance_node url=\"#N\"/></node></node>"),
       "instance_node places this node inside itself"},
      {"absurd nesting", colladaText("", nestedNodes(1001)), "nodes nest deeper than 1000 levels"},
      {"absurd nesting through instance_node", deepInstances(), "instance_node nests nodes deeper than 1000 levels"},
      {"instance_node doubling", doublingInstances(), "instance_node places more than 1000000 nodes"},
      {"morph weights and targets disagree",
       morphController("<input semantic=\"MORPH_TARGET\" source=\"#targets\"/>"
                       "<input semantic=\"MORPH_WEIGHT\" source=\"#weights\"/>",
                       3),
       "2 morph targets but 3 weights"},
      {"morph without MORPH_TARGET", morphController("<input semantic=\"MORPH_WEIGHT\" source=\"#weights\"/>", 2),
       "has no MORPH_TARGET input"},
      {"external entity", EXTERNAL_ENTITY, "declares an entity"},
      {"entity expansion bomb", BOMB, "declares an entity"},
      {"external parameter entity", PARAMETER_ENTITY, "declares an entity"},
  };
  for (const FailureCase& c : cases) {
    Document document;
    // EXPECT is used throughout the loop, so one wrong case does not hide the ones after it. Each
    // case gets a new document, and no state carries over.
    EXPECT_FALSE(loadText(document, c.text)) << c.name;
    EXPECT_NE(document.lastError().find(c.message), std::string::npos) << c.name << ": " << document.lastError();
    // The error starts from the name of the document, here the one that loadText gives it.
    EXPECT_NE(document.lastError().find("document.dae: "), std::string::npos) << c.name;
    // A failed load leaves nothing half built: no scene and no controllers, even when the fault is
    // found late, as in the morph cases.
    EXPECT_EQ(document.sceneRoot(), nullptr) << c.name;
    EXPECT_TRUE(document.controllers().empty()) << c.name;
  }
}

TEST(ColladaFailures, MissingFile) {
  Document document;
  // Goes through the loader that takes a path, unlike the other tests here. The whole message is
  // compared: the path as given, what failed, and the system's own text for a missing file.
  EXPECT_FALSE(Zent::Collada::loadColladaDocument("/nonexistent/folder/walk.dae", document));
  EXPECT_EQ(document.lastError(), "/nonexistent/folder/walk.dae: cannot open the file: No such file or directory");
}

TEST(ColladaFailures, ErrorsNameTheLine) {
  Document document;
  std::string text =
      "<COLLADA version=\"1.4.1\">\n"
      "<library_visual_scenes><visual_scene id=\"S\">\n"
      "<node id=\"N\">\n"
      "<translate sid=\"t\">1 x 3</translate></node></visual_scene></library_visual_scenes>\n"
      "<scene><instance_visual_scene url=\"#S\"/></scene></COLLADA>\n";
  ASSERT_FALSE(loadText(document, text));
  EXPECT_NE(document.lastError().find("line 4: <translate sid='t'>: value 1 'x' is not a number"), std::string::npos)
      << document.lastError();
}

TEST(ColladaFailures, XmlParserPrintsNothing) {
  Document document;
  // Both streams are captured before the load, so anything the parser writes by itself ends up in
  // the strings checked below.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // This stays an EXPECT: an ASSERT would return on failure and leave both streams captured for
  // the tests that follow.
  EXPECT_FALSE(loadText(document, "<COLLADA><unclosed></COLLADA>"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Only what the scene, its animation and the controllers use is checked.
TEST(ColladaFailures, ProblemsInUnusedDataDoNotMatter) {
  // Repeats faults that are fatal in used data: a NaN, a wrong count, a dangling sampler, key
  // times that go back and unsupported interpolations. Here they sit in a mesh source, in channels
  // aimed at a camera that is not among the scene's nodes, and in one aimed at an unknown node.
  // None of them is reached from N.
  std::string libraries =
      "<library_geometries><geometry id=\"G\"><mesh>"
      "<source id=\"pos\"><float_array id=\"pos-array\" count=\"4\">nan 1 2</float_array></source>"
      "</mesh></geometry></library_geometries>"
      "<library_animations>"
      "<animation><channel source=\"#nowhere\" target=\"Camera-camera/xfov\"/></animation>"
      "<animation><channel source=\"#nowhere\" target=\"Unknown/t.X\"/></animation>" +
      animation("Odd", "Camera-camera/znear", {{1, 0}, {0, 1}, 1, {"CARDINAL", "TCB"}}) +
      "</library_animations>";
  Document document;
  EXPECT_TRUE(loadText(document, colladaText(libraries, NODE_T))) << document.lastError();
}

// A DOCTYPE naming an external DTD is read without fetching it.
TEST(ColladaFailures, ExternalDtdIsNotFetched) {
  std::string text = colladaText("", NODE_T);
  // The DOCTYPE has to stand before the root element, so it is inserted there. It declares no
  // entity itself, which is what sets it apart from the refused documents above. Names under
  // .invalid never resolve, so the load has to succeed without the DTD.
  text.insert(text.find("<COLLADA"), "<!DOCTYPE COLLADA SYSTEM \"http://example.invalid/collada.dtd\">\n");
  Document document;
  EXPECT_TRUE(loadText(document, text)) << document.lastError();
}

}  // namespace
