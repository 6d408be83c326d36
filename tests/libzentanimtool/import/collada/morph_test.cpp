// Morph controllers: targets, their geometries and their animated weights.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "libzentanimtool/import/collada/collada_reader.h"
#include "support/collada_builder.h"

namespace {

using namespace ColladaTest;
using Zent::Scene::Controller;

// Every test gets a new fixture and loads the file again, so weights evaluated in one test do not
// affect the next.
class ColladaMorph : public ::testing::Test {
 protected:
  // Loading is done here and not in a constructor so that ASSERT can be used. When it fails, the
  // test body is not run.
  void SetUp() override { ASSERT_TRUE(Zent::Collada::loadColladaDocument(ZentTest::fixture("collada/morph.dae"), document)) << document.lastError(); }
  Document document;
};

TEST_F(ColladaMorph, ControllersInLibraryOrder) {
  const std::vector<Controller>& controllers = document.controllers();
  // Asserted before indexing, as are the other sizes below.
  ASSERT_EQ(controllers.size(), 3u);
  EXPECT_EQ(controllers[0].name, "Body");
  EXPECT_FALSE(controllers[0].isMorph);
  EXPECT_TRUE(controllers[0].morphTargets.empty());
  // Shows id and name apart: the name attribute wins when there is one, and otherwise the id
  // serves as the name, as for the controller below.
  EXPECT_EQ(controllers[1].id, "Face-morph");
  EXPECT_EQ(controllers[1].name, "FaceMorph");
  EXPECT_TRUE(controllers[1].isMorph);
  EXPECT_EQ(controllers[2].name, "Brow-morph");  // no name attribute
}

TEST_F(ColladaMorph, TargetsAndGeometries) {
  const auto& targets = document.controllers()[1].morphTargets;
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0].geometryId, "Smile-mesh");
  ASSERT_NE(targets[0].geometry, nullptr);
  EXPECT_EQ(targets[0].geometry->name, "Smile");
  ASSERT_NE(targets[1].geometry, nullptr);
  // This geometry's name is its id, the same fallback as for controllers.
  EXPECT_EQ(targets[1].geometry->name, "Blink-mesh");
  // A target keeps the id it refers to even when no geometry is found for it. Users of targets
  // have to check the pointer.
  EXPECT_EQ(targets[2].geometryId, "Frown-mesh");
  EXPECT_EQ(targets[2].geometry, nullptr);
}

TEST_F(ColladaMorph, WeightsAnimatedBySourceIdOrArrayId) {
  const auto& targets = document.controllers()[1].morphTargets;
  ASSERT_NE(targets[0].weight, nullptr);  // "Face-weights(0)"
  EXPECT_EQ(targets[1].weight, nullptr);  // not animated
  ASSERT_NE(targets[2].weight, nullptr);  // "Face-weights-array(2)"
  // A weight pointer exists only for animated targets, and each one holds a single value at index
  // 0, whatever the target's place in the list.
  auto* smile = targets[0].weight;
  EXPECT_EQ(smile->valueCount(), 1u);
  EXPECT_TRUE(smile->hasCurves());
  EXPECT_FLOAT_EQ(smile->value(0), 0.1f);  // the static weight until evaluated
  // Evaluation replaces the static weight in place, so value(0) then returns the curve's result.
  smile->evaluate(0.25f);
  EXPECT_FLOAT_EQ(smile->value(0), 0.25f);
  targets[2].weight->evaluate(1.0f);
  EXPECT_FLOAT_EQ(targets[2].weight->value(0), 0.25f);
}

TEST_F(ColladaMorph, WholeWeightsChannelAnimatesEachTarget) {
  // One channel drives the whole weights array here, yet every target still gets its own one-value
  // weight. They are evaluated one by one, and their different results show that each took its own
  // column.
  const auto& targets = document.controllers()[2].morphTargets;
  ASSERT_EQ(targets.size(), 2u);
  ASSERT_NE(targets[0].weight, nullptr);
  ASSERT_NE(targets[1].weight, nullptr);
  targets[0].weight->evaluate(1.0f);
  targets[1].weight->evaluate(1.0f);
  EXPECT_FLOAT_EQ(targets[0].weight->value(0), 1.0f);
  EXPECT_FLOAT_EQ(targets[1].weight->value(0), 0.75f);
}

}  // namespace
