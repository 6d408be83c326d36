// The visual scene: which one, its node tree, names, joint types and the
// MAYA segment_scale_compensate extra.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "libzentanimtool/import/collada/collada_reader.h"
#include "support/collada_builder.h"

namespace {

using namespace ColladaTest;

// Each test gets its own freshly loaded collada/scene.dae, because gtest builds a new fixture
// object per test. The Node pointers used in the tests come from this document, which lives until
// the test ends.
class ColladaScene : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a half-loaded
  // document.
  void SetUp() override { ASSERT_TRUE(Zent::Collada::loadColladaDocument(ZentTest::fixture("collada/scene.dae"), document)) << document.lastError(); }
  // Reports a missing name but still returns null: ASSERT_* cannot be used in a function that
  // returns a value. A caller that must not go on with null needs its own ASSERT_NE.
  Node* node(const std::string& name) {
    Node* found = findNode(document.sceneRoot(), name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  Document document;
};

// Keeps order and duplicates, so one comparison with a literal vector checks names, count and
// order together.
std::vector<std::string> childNames(const Node* node) {
  std::vector<std::string> names;
  for (const Node* child : node->children) names.push_back(child->name);
  return names;
}

TEST_F(ColladaScene, RootIsTheInstancedVisualScene) {
  Node* root = document.sceneRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->id, "Main");
  EXPECT_EQ(root->name, "Main Scene");
  EXPECT_FALSE(root->isJoint);
  EXPECT_TRUE(root->parents.empty());
  EXPECT_EQ(childNames(root), (std::vector<std::string>{"Group", "Camera"}));
  // Comparing the whole vector also proves that root is listed once and is the only parent.
  EXPECT_EQ(root->children[0]->parents, std::vector<Node*>{root});
  EXPECT_EQ(findNode(root, "UnusedRoot"), nullptr);
}

TEST_F(ColladaScene, ChildrenInDocumentOrderWithTypesAndNames) {
  Node* hips = node("Hips");
  ASSERT_NE(hips, nullptr);
  // The indexes 2 and 3 used below mean Spine and Tail only as long as this order holds.
  EXPECT_EQ(childNames(hips), (std::vector<std::string>{"LeftShoulder", "RightShoulder", "Spine", "Tail"}));
  EXPECT_TRUE(hips->isJoint);
  EXPECT_EQ(hips->sid, "Hips");
  EXPECT_FALSE(node("Group")->isJoint);  // no type attribute: NODE
  EXPECT_FALSE(hips->children[3]->isJoint);
  // Without a name attribute, or with an empty one, the id is the name.
  EXPECT_EQ(hips->children[2]->id, "Spine");
  EXPECT_EQ(hips->children[3]->name, "Tail");
}

TEST_F(ColladaScene, InstanceNodePlacesOneNodeUnderEachInstancingNode) {
  Node* left = node("LeftShoulder");
  Node* right = node("RightShoulder");
  // These size checks must stay fatal, since children[0] is read right after them.
  ASSERT_EQ(left->children.size(), 1u);
  ASSERT_EQ(right->children.size(), 1u);
  Node* arm = left->children[0];
  // Compares pointers, not contents: both shoulders share one Node, so a walk down from the root
  // reaches Arm twice, and a change made through one shoulder shows under the other.
  EXPECT_EQ(arm, right->children[0]);
  EXPECT_EQ(arm->name, "Arm");
  EXPECT_EQ(arm->parents, (std::vector<Node*>{left, right}));
  ASSERT_EQ(arm->children.size(), 1u);
  EXPECT_EQ(arm->children[0]->name, "HandTemplate");
  EXPECT_EQ(arm->children[0]->parents, std::vector<Node*>{arm});
}

TEST_F(ColladaScene, MayaSegmentScaleCompensateFromTheDefaultExtraOnly) {
  EXPECT_EQ(node("Hips")->segmentScaleCompensate, std::optional<std::string>("1"));
  EXPECT_EQ(node("RightShoulder")->segmentScaleCompensate, std::nullopt);  // typed extra
  EXPECT_EQ(node("Spine")->segmentScaleCompensate, std::optional<std::string>("false"));
  // The optional keeps "present but empty" ("") apart from "absent" (nullopt).
  EXPECT_EQ(node("Tail")->segmentScaleCompensate, std::optional<std::string>(""));
  EXPECT_EQ(node("Group")->segmentScaleCompensate, std::nullopt);
}

TEST(ColladaSegmentScaleCompensate, TextToBoolean) {
  struct Case {
    std::optional<std::string> text;
    bool expected;
  };
  // The text is neither trimmed nor parsed as a number: "0" is false, but " 0", which starts with
  // a space, is true. Absent and empty text both count as false.
  const Case cases[] = {{std::nullopt, false}, {"", false},    {"0", false},   {"false", false}, {"False", false},
                        {"f", false},          {"1", true},    {"true", true}, {"yes", true},    {"True", true},
                        {" 0", true}};
  for (const Case& c : cases) {
    EXPECT_EQ(Zent::Scene::segmentScaleCompensateValue(c.text), c.expected) << c.text.value_or("(none)");
  }
}

TEST(ColladaSceneless, NoSceneElementMeansNoRoot) {
  Document document;
  std::string text =
      "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">"
      "<library_visual_scenes><visual_scene id=\"S\"><node id=\"A\" type=\"JOINT\"/></visual_scene>"
      "</library_visual_scenes></COLLADA>";
  ASSERT_TRUE(loadText(document, text)) << document.lastError();
  // A load can succeed and still leave a null root, so callers must check the root separately from
  // the load result.
  EXPECT_EQ(document.sceneRoot(), nullptr);
}

TEST(ColladaReload, LoadReplacesThePreviousDocument) {
  Document document;
  ASSERT_TRUE(Zent::Collada::loadColladaDocument(ZentTest::fixture("collada/scene.dae"), document));
  ASSERT_TRUE(loadText(document, colladaText("", "<node id=\"Only\" type=\"JOINT\"/>"))) << document.lastError();
  // A count of one shows that nothing from scene.dae was left beside the new node.
  ASSERT_EQ(document.sceneRoot()->children.size(), 1u);
  EXPECT_EQ(document.sceneRoot()->children[0]->name, "Only");
  EXPECT_FALSE(Zent::Collada::loadColladaDocument("/nonexistent/file.dae", document));
  // The failed load also drops "Only"; the document does not fall back to its last good scene.
  EXPECT_EQ(document.sceneRoot(), nullptr);
}

}  // namespace
