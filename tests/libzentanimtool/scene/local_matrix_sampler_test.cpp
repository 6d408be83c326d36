// The local matrix of a node sampled at many times: with the leading run of
// unanimated transforms multiplied once, it stays bit for bit the product of
// all transforms in document order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "libzentanimtool/scene/document.h"

namespace {

using Zent::Scene::AnimatedObject;
using Zent::Scene::LocalMatrixSampler;
using Zent::Scene::Matrix4;
using Zent::Scene::Node;
using Zent::Scene::Transform;
using Zent::Scene::TransformType;

Matrix4 multiplied(const Matrix4& a, const Matrix4& b) {
  Matrix4 result{};
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      float sum = a[row] * b[column * 4];
      for (int k = 1; k < 4; ++k) sum = sum + a[k * 4 + row] * b[column * 4 + k];
      result[column * 4 + row] = sum;
    }
  }
  return result;
}

// The straightforward product: every transform's matrix, left to right.
Matrix4 straightforwardProduct(const Node& node) {
  Matrix4 result = Zent::Scene::transformMatrix(*node.transforms.front());
  for (size_t i = 1; i < node.transforms.size(); ++i) {
    result = multiplied(result, Zent::Scene::transformMatrix(*node.transforms[i]));
  }
  return result;
}

struct Step {
  TransformType type;
  std::vector<float> values;
  bool animated = false;
};

void addTransform(Node& node, const Step& step) {
  auto transform = std::make_unique<Transform>();
  transform->type = step.type;
  transform->values = step.values;
  // The test changes the values as curves would; the object only marks the
  // transform as animated.
  if (step.animated) {
    std::vector<const Zent::Scene::Curve*> noCurves(step.values.size(), nullptr);
    transform->animated = std::make_unique<AnimatedObject>(&transform->values, noCurves);
  }
  node.transforms.push_back(std::move(transform));
}

bool sameBits(const Matrix4& a, const Matrix4& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

TEST(ColladaLocalMatrixSampler, SameBitsAsTheProductInDocumentOrder) {
  using T = TransformType;
  const Step rotateOdd{T::Rotate, {0.3f, 0.4f, 0.5f, 37.3f}};
  const Step rotateOther{T::Rotate, {1.0f, -2.0f, 0.7f, -111.1f}};
  const Step scaleOdd{T::Scale, {1.1f, 0.3f, 7.7f}};
  const Step translateOdd{T::Translate, {0.1f, -3.3f, 1e-3f}};
  const Step matrixNegativeZeros{T::Matrix, {-0.0f, 1, 0, 0.5f, -1, -0.0f, 0, 2, 0, 0, 1, -0.0f, 0, 0, 0, 1}};
  const Step animatedRotate{T::Rotate, {0, 0, 1, 0}, true};
  const Step animatedTranslate{T::Translate, {0, 0, 0}, true};
  const Step animatedMatrix{T::Matrix, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true};
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"one unanimated transform", {rotateOdd}},
      {"unanimated only", {rotateOdd, scaleOdd, rotateOther, translateOdd}},
      {"animated only", {animatedRotate}},
      {"animated last", {rotateOdd, scaleOdd, rotateOther, translateOdd, animatedTranslate}},
      {"animated first", {animatedTranslate, rotateOdd, scaleOdd, rotateOther, translateOdd}},
      {"animated in the middle", {rotateOdd, scaleOdd, animatedRotate, rotateOther, translateOdd}},
      {"several animated", {translateOdd, animatedTranslate, rotateOdd, animatedRotate, scaleOdd, animatedMatrix}},
      {"negative zeros before", {matrixNegativeZeros, rotateOdd, animatedMatrix, scaleOdd}},
      {"negative zeros after", {animatedMatrix, matrixNegativeZeros, rotateOdd, matrixNegativeZeros}},
  };
  const float infinity = std::numeric_limits<float>::infinity();
  // Values the curves give the animated transforms, sample after sample; the
  // last ones are not finite.
  const std::vector<float> samples = {0.0f, 1.0f, -0.0f, 33.3f, -1e-20f, 7e30f, infinity};
  for (const Case& c : cases) {
    Node node;
    for (const Step& step : c.steps) addTransform(node, step);
    LocalMatrixSampler sampler(node);
    for (size_t s = 0; s < samples.size(); ++s) {
      for (size_t i = 0; i < node.transforms.size(); ++i) {
        Transform& transform = *node.transforms[i];
        if (!transform.animated) continue;
        // A different value in each slot, so that no two animated values agree.
        for (size_t v = 0; v < transform.values.size(); ++v) {
          float diagonal = transform.type == T::Matrix && v % 5 == 0 ? 1.0f : 0.0f;
          transform.values[v] = samples[s] * static_cast<float>(v + i + 1) + diagonal;
        }
      }
      Matrix4 expected = straightforwardProduct(node);
      Matrix4 actual = sampler.matrix();
      EXPECT_TRUE(sameBits(actual, expected)) << c.name << ", sample " << s;
      EXPECT_TRUE(sameBits(node.localMatrix(), expected)) << c.name << ", sample " << s;
    }
  }
}

TEST(ColladaLocalMatrixSampler, NoTransformsIsTheIdentity) {
  Node node;
  const Matrix4 identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_TRUE(sameBits(LocalMatrixSampler(node).matrix(), identity));
}

// What a sample costs: the run before the first animated transform is
// multiplied once, every transform from there on once per sample.
TEST(ColladaLocalMatrixSampler, ProductsPerSampleStartAtTheFirstAnimatedTransform) {
  const Step fixed{TransformType::Translate, {1, 2, 3}};
  const Step animated{TransformType::Translate, {1, 2, 3}, true};
  const struct {
    std::vector<Step> steps;
    size_t products;
  } cases[] = {
      {{}, 0},
      {{fixed, fixed}, 0},
      {{animated}, 1},
      {{fixed, fixed, animated}, 1},
      {{fixed, animated, fixed, fixed}, 3},
      {{animated, fixed, animated}, 3},
  };
  for (const auto& c : cases) {
    Node node;
    for (const Step& step : c.steps) addTransform(node, step);
    EXPECT_EQ(LocalMatrixSampler::productsPerSample(node), c.products) << c.steps.size() << " transforms";
  }
}

}  // namespace
