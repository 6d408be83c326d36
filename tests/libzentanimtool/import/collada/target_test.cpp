// Channel targets: which transform values a target string animates, which
// targets are ignored, and which channel wins when several animate one value.
#include <gtest/gtest.h>

#include <map>

#include "support/test_support.h"
#include "libzentanimtool/import/collada/collada_reader.h"
#include "support/collada_builder.h"

namespace {

using namespace ColladaTest;

// Box is addressed by its id, and Child both by its id and by a sid that differs from it, so
// "Child/scale.X" and "Box/ChildSid/scale.Z" must lead to the same scale. The resting values are
// only 0 and 1, well apart from the 100 and up that the test channels write.
const char* const SCENE =
    "<node id=\"Box\" name=\"Box\" type=\"JOINT\">"
    "<translate sid=\"location\">0 0 0</translate><rotate sid=\"rotationX\">1 0 0 0</rotate>"
    "<matrix sid=\"transform\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>"
    "<node id=\"Child\" name=\"Child\" sid=\"ChildSid\" type=\"JOINT\"><scale sid=\"scale\">1 1 1</scale></node>"
    "</node>"
    "<node id=\"Camera\" name=\"Camera\"><instance_camera url=\"#Camera-camera\"/></node>";

// Gives "Camera-camera/xfov" a real element to name, so that case tests a target that exists but
// is not a node transform.
const char* const CAMERA =
    "<library_cameras><camera id=\"Camera-camera\"><optics><technique_common><perspective>"
    "<xfov sid=\"xfov\">49</xfov><znear sid=\"znear\">0.1</znear><zfar sid=\"zfar\">100</zfar>"
    "</perspective></technique_common></optics></camera></library_cameras>";

// "node/sid" -> value index -> the first key's value of its curve.
using AnimatedValues = std::map<std::string, std::map<size_t, float>>;

// Collects the subtree by recursion. Values without a curve leave no entry, so comparing the whole
// map also proves that nothing else is animated. Entries are keyed by node name, and insert keeps
// an existing key, so two nodes with the same name and transform sid would hide one another.
AnimatedValues animatedValues(Node* node) {
  AnimatedValues result;
  for (auto& transform : node->transforms) {
    if (!transform->animated) continue;
    for (size_t i = 0; i < transform->animated->valueCount(); ++i) {
      if (const auto* curve = transform->animated->curve(i)) result[node->name + "/" + transform->sid][i] = curve->values[0];
    }
  }
  for (Node* child : node->children) {
    AnimatedValues below = animatedValues(child);
    result.insert(below.begin(), below.end());
  }
  return result;
}

// One channel on `target` whose output component c holds 100 + c.
AnimatedValues animate(const std::string& target, size_t stride) {
  // Two keys, at times 0 and 1, with the same values at both, so reading only the first key is
  // enough. With stride 3 the values are 100, 101, 102, 100, 101, 102, and a result of 101 tells
  // that output component 1 arrived there.
  SamplerKeys sampler{{0, 1}, {}, stride};
  for (size_t key = 0; key < 2; ++key) {
    for (size_t c = 0; c < stride; ++c) sampler.values.push_back(100.0f + static_cast<float>(c));
  }
  std::string libraries = std::string(CAMERA) + "<library_animations>" + animation("A", target, sampler) +
                          "</library_animations>";
  Document document;
  // The load must succeed for ignored targets too: a channel that reaches nothing is not an error.
  EXPECT_TRUE(loadText(document, colladaText(libraries, SCENE))) << target << ": " << document.lastError();
  // After a failed load the root may be null; the empty map then lets the remaining cases run.
  return document.sceneRoot() ? animatedValues(document.sceneRoot()) : AnimatedValues{};
}

TEST(ColladaTargets, WhatEachTargetAnimates) {
  std::map<size_t, float> wholeMatrix;
  for (size_t i = 0; i < 16; ++i) wholeMatrix[i] = 100.0f + static_cast<float>(i);
  struct Case {
    std::string target;
    size_t stride;
    AnimatedValues expected;
  };
  // Indexes count from zero, so location(1) is Y and location(3) is past the end. A rotate holds
  // its axis in values 0 to 2 and its angle in value 3, which is why ANGLE and (3) agree. Two
  // indexes fit only a matrix and give row * 4 + column: (3)(0) is 12, while (4)(0) would be 16,
  // outside the 16 values. A member name must also suit the transform, so ANGLE on a translate and
  // X on a matrix animate nothing.
  const Case cases[] = {
      {"Box/location.X", 1, {{"Box/location", {{0, 100}}}}},
      {"Box/location.Y", 1, {{"Box/location", {{1, 100}}}}},
      {"Box/location.Z", 1, {{"Box/location", {{2, 100}}}}},
      {"Box/location", 3, {{"Box/location", {{0, 100}, {1, 101}, {2, 102}}}}},
      {"Box/location(1)", 1, {{"Box/location", {{1, 100}}}}},
      {"Box/rotationX.ANGLE", 1, {{"Box/rotationX", {{3, 100}}}}},
      {"Box/rotationX(3)", 1, {{"Box/rotationX", {{3, 100}}}}},
      {"Box/transform", 16, {{"Box/transform", wholeMatrix}}},
      {"Box/transform(5)", 1, {{"Box/transform", {{5, 100}}}}},
      // (row)(column) of the matrix as written: row 1, column 3 is text element 7.
      {"Box/transform(1)(3)", 1, {{"Box/transform", {{7, 100}}}}},
      {"Box/transform(3)(0)", 1, {{"Box/transform", {{12, 100}}}}},
      {"Box/ChildSid/scale.Z", 1, {{"Child/scale", {{2, 100}}}}},
      {"Child/scale.X", 1, {{"Child/scale", {{0, 100}}}}},
      // Not a node transform or not a value of it: ignored.
      {"Camera-camera/xfov", 1, {}},
      {"Camera-Camera-camera/", 1, {}},
      {"Nobody/location.X", 1, {}},
      {"Box/nothing", 1, {}},
      {"Box", 1, {}},
      {"Box/location.W", 1, {}},
      {"Box/location.ANGLE", 1, {}},
      {"Box/transform.X", 1, {}},
      {"Box/location(3)", 1, {}},
      {"Box/location(0)(1)", 1, {}},
      {"Box/transform(4)(0)", 1, {}},
      {"Box/transform(x)", 1, {}},
      {"Box//location", 1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(animate(c.target, c.stride), c.expected) << c.target;
}

TEST(ColladaTargets, NestedAnimationsAndTheFirstChannelPerValue) {
  Document document;
  ASSERT_TRUE(Zent::Collada::loadColladaDocument(ZentTest::fixture("collada/animation_layout.dae"), document)) << document.lastError();
  Transform* location = findTransform(findNode(document.sceneRoot(), "Box"), "location");
  // Must be fatal, because the next line dereferences it.
  ASSERT_TRUE(location->animated);
  const auto& animated = *location->animated;
  // A value without a channel has a null curve, so all three are checked before their keys are
  // read.
  ASSERT_NE(animated.curve(0), nullptr);
  ASSERT_NE(animated.curve(1), nullptr);
  ASSERT_NE(animated.curve(2), nullptr);
  // .X from the channel nested deepest (it comes first), Y and Z from the
  // whole-vector channel after it; the later .Y channel loses.
  EXPECT_EQ(animated.curve(0)->values, (std::vector<float>{1, 2}));
  EXPECT_EQ(animated.curve(1)->values, (std::vector<float>{20, 21}));
  EXPECT_EQ(animated.curve(2)->values, (std::vector<float>{30, 31}));
  // Each value has its own curve with its own key times, so X keeps the times of the channel that
  // won it.
  EXPECT_EQ(animated.curve(0)->times, (std::vector<float>{0.5f, 1.5f}));
  Node* camera = findNode(document.sceneRoot(), "Camera");
  // The camera node is still in the tree but has no transforms, so no channel can attach a curve
  // to it.
  EXPECT_TRUE(camera->transforms.empty());
}

}  // namespace
