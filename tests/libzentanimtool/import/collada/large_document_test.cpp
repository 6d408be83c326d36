// One float array with more text than XML parsers accept in a text node by
// default (10 MB) still loads, number for number.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/collada_builder.h"

namespace {

using namespace ColladaTest;

TEST(ColladaLargeDocument, MatrixClipWithAnArrayOfMoreThanTenMegabytes) {
  // Gives 1600000 matrix numbers in a single text node, which at more than 6 characters each
  // passes ten million characters.
  const size_t keys = 100000;
  std::string times;
  std::string matrices;
  // Ten characters per number is only an estimate that avoids repeated growth. The strings still
  // grow if it falls short.
  times.reserve(keys * 10);
  matrices.reserve(keys * 16 * 10);
  char number[32];
  for (size_t k = 0; k < keys; ++k) {
    std::snprintf(number, sizeof number, "%.7g ", static_cast<double>(k) / 120.0);
    times += number;
    for (size_t i = 0; i < 16; ++i) {
      // The varying part stays below 0.1, so the integer part always names the matrix element. Key
      // 99999 has the remainder 299, so element 15 is 15 + 0.0299 + 0.00005 = 15.02995.
      double value = static_cast<double>(i) + static_cast<double>(k % 997) * 0.0001 + 0.00005;
      std::snprintf(number, sizeof number, "%.7g ", value);
      matrices += number;
    }
  }
  // Guards the test itself: with shorter numbers the text could slip under the limit and the test
  // would prove nothing.
  ASSERT_GT(matrices.size(), 10u * 1000 * 1000);
  std::string libraries = "<library_animations><animation id=\"A\">" + floatSourceText("in", times, keys) +
                          floatSourceText("out", matrices, keys * 16, 16) +
                          "<sampler id=\"S\"><input semantic=\"INPUT\" source=\"#in\"/>"
                          "<input semantic=\"OUTPUT\" source=\"#out\"/></sampler>"
                          "<channel source=\"#S\" target=\"J/transform\"/></animation></library_animations>";
  std::string scene =
      "<node id=\"J\" type=\"JOINT\"><matrix sid=\"transform\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix></node>";
  Document document;
  ASSERT_TRUE(loadText(document, colladaText(libraries, scene))) << document.lastError();
  Transform* transform = findTransform(findNode(document.sceneRoot(), "J"), "transform");
  ASSERT_TRUE(transform->animated);
  ASSERT_EQ(transform->animated->valueCount(), 16u);
  // Element 15 of the last key is the very last number of the array, so text cut off or lost
  // anywhere before it would show here.
  const auto* last = transform->animated->curve(15);
  ASSERT_EQ(last->values.size(), keys);
  EXPECT_EQ(last->values[keys - 1], 15.02995f);
  EXPECT_EQ(last->times[keys - 1], 833.325f);  // 99999 / 120
  // A number from the middle of the text: 1234 % 997 is 237, which gives 0.0237 + 0.00005.
  EXPECT_EQ(transform->animated->curve(0)->values[1234], 0.02375f);
}

}  // namespace
