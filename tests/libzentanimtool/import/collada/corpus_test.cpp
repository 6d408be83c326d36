// The real exporter files of the shared sample: every file loads, and the
// joints' local matrices and the morph weights agree with the ground truth
// that comes with each file.
#include <gtest/gtest.h>

#include <map>

#include "support/test_support.h"
#include "libzentanimtool/import/collada/collada_reader.h"
#include "support/collada_builder.h"
#include "support/json_value.h"

namespace {

using namespace ColladaTest;

// Loads exported COLLADA files and compares them with a JSON truth file of the same base name. The
// fixture loads both and indexes the scene's nodes by id; the tests then walk the truth entries
// and look up the matching node or controller. Animated values are first evaluated at a key time
// and then read from the scene, so the order of these calls matters.
const char* const FILES[] = {"fbx_huesitos_matrix", "fbx_huesitos_decomposed", "fbx_huesitos_skeleton",
                             "morph_rig_matrix_weights_handmade"};

// Visits a node before its children, and emplace keeps the first node if an id occurs twice. The
// map only points to the nodes.
void indexById(Node* node, std::map<std::string, Node*>& byId) {
  byId.emplace(node->id, node);
  for (Node* child : node->children) indexById(child, byId);
}

// Truth matrices are row by row; ours are stored by columns.
void expectMatrix(const Zent::Scene::Matrix4& actual, const JsonValue& truthRows, const std::string& what) {
  // A failed ASSERT leaves only this helper; the calling test goes on with its next matrix.
  ASSERT_EQ(truthRows.items.size(), 16u) << what;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      // The x translation, row 0 and column 3, is element 12 in ours and element 3 in the truth.
      EXPECT_NEAR(actual[column * 4 + row], truthRows[row * 4 + column].number, 1e-5)
          << what << ", row " << row << " column " << column;
    }
  }
}

// gtest builds a new fixture for each test, so the document is loaded again and values evaluated
// at a key time in one test do not reach the rest matrices of another.
class ColladaCorpus : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ZENT_REQUIRE_SHARED();
    std::string base = ZentTest::sharedDir() + "/corpus/" + GetParam();
    ASSERT_TRUE(Zent::Collada::loadColladaDocument(base + ".dae", document)) << document.lastError();
    truth = parseJson(ZentTest::readText(base + ".truth.json"));
    // Must come before the indexing, which follows the root pointer without a check.
    ASSERT_NE(document.sceneRoot(), nullptr);
    indexById(document.sceneRoot(), nodes);
  }

  // Returns null for an id the scene does not have; callers assert on the result before using it.
  Node* joint(const JsonValue& entry) {
    auto found = nodes.find(entry["id"].text);
    return found == nodes.end() ? nullptr : found->second;
  }

  Document document;
  JsonValue truth;
  std::map<std::string, Node*> nodes;
};

TEST_P(ColladaCorpus, JointsWithNamesTypesAndParents) {
  for (const JsonValue& entry : truth["joints"].items) {
    Node* node = joint(entry);
    ASSERT_NE(node, nullptr) << entry["id"].text;
    EXPECT_EQ(node->name, entry["name"].text);
    EXPECT_EQ(node->isJoint, entry["type"].text == "JOINT") << node->name;
    // Guards the access to the first parent, the only one compared.
    ASSERT_FALSE(node->parents.empty());
    EXPECT_EQ(node->parents[0]->name, entry["parent"].text) << node->name;
  }
}

TEST_P(ColladaCorpus, RestMatrices) {
  for (const JsonValue& entry : truth["joints"].items) {
    Node* node = joint(entry);
    ASSERT_NE(node, nullptr);
    // Nothing has been evaluated yet, so this is the pose as loaded. Nodes are found by id, but
    // the truth matrices are keyed by name.
    expectMatrix(node->localMatrix(), truth["rest_matrices"][entry["name"].text], node->name + " at rest");
  }
}

TEST_P(ColladaCorpus, MatricesAtEveryKeyTime) {
  if (!truth.has("matrices")) GTEST_SKIP() << "no animation in this file";
  const std::vector<JsonValue>& times = truth["key_times"].items;
  for (const JsonValue& entry : truth["joints"].items) {
    Node* node = joint(entry);
    ASSERT_NE(node, nullptr);
    const JsonValue& matrices = truth["matrices"][entry["name"].text];
    // Matrix k belongs to key time k, so the lists must be equally long before they are indexed
    // together.
    ASSERT_EQ(matrices.items.size(), times.size());
    for (size_t k = 0; k < times.size(); ++k) {
      float t = static_cast<float>(times[k].number);
      for (auto& transform : node->transforms) {
        // localMatrix takes no time, so the animated transforms must be set to t before it is
        // called. Transforms without a curve have a null pointer here and keep their static
        // values.
        if (transform->animated) transform->animated->evaluate(t);
      }
      expectMatrix(node->localMatrix(), matrices[k], node->name + " at " + std::to_string(t));
    }
  }
}

TEST_P(ColladaCorpus, MorphWeightsAtEveryKeyTime) {
  if (!truth.has("morph_weights")) GTEST_SKIP() << "no morph weights in this file";
  const std::vector<JsonValue>& times = truth["key_times"].items;
  for (const JsonValue& entry : truth["morph_weights"].items) {
    const Zent::Scene::Controller* controller = nullptr;
    for (const auto& c : document.controllers()) {
      if (c.id == entry["controller"].text) controller = &c;
    }
    ASSERT_NE(controller, nullptr) << entry["controller"].text;
    EXPECT_EQ(controller->name, entry["controller_name"].text);
    size_t index = static_cast<size_t>(entry["target_index"].number);
    // The index comes from the truth file as a number, so it is checked before it selects a morph
    // target.
    ASSERT_LT(index, controller->morphTargets.size());
    const auto& target = controller->morphTargets[index];
    ASSERT_NE(target.geometry, nullptr);
    EXPECT_EQ(target.geometry->name, entry["target_geometry"].text);
    ASSERT_NE(target.weight, nullptr) << entry["channel_target"].text;
    for (size_t k = 0; k < times.size(); ++k) {
      // Evaluates first, then reads component 0, the single weight of this target; reading before
      // would give the value of the previous key.
      target.weight->evaluate(static_cast<float>(times[k].number));
      EXPECT_NEAR(target.weight->value(0), entry["weights"][k].number, 1e-6) << entry["channel_target"].text << " key " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SharedSample, ColladaCorpus, ::testing::ValuesIn(FILES),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return ZentTest::caseName(info.param);
                         });

}  // namespace
