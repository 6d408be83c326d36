// The document's up axis from <asset><up_axis>: what a viewer needs to show
// the scene upright; nothing else reads it.
#include <gtest/gtest.h>

#include "libzentanimtool/import/collada/collada_reader.h"
#include "support/collada_builder.h"

namespace {

using namespace ColladaTest;
using Zent::Scene::UpAxis;

struct UpAxisCase {
  const char* asset;  // the <asset> element, or nothing
  UpAxis expected;
};

const UpAxisCase CASES[] = {
    {"", UpAxis::Y},  // COLLADA's default
    {"<asset><up_axis>Y_UP</up_axis></asset>", UpAxis::Y},
    {"<asset><up_axis>Z_UP</up_axis></asset>", UpAxis::Z},
    {"<asset><up_axis>\n  X_UP\n</up_axis></asset>", UpAxis::X},
    {"<asset><unit meter=\"0.01\"/><up_axis> Z_UP </up_axis></asset>", UpAxis::Z},
    {"<asset><up_axis>z_up</up_axis></asset>", UpAxis::Y},  // not a value of the schema
    {"<asset></asset>", UpAxis::Y},
};

TEST(ColladaUpAxis, FromTheAssetElement) {
  for (const UpAxisCase& c : CASES) {
    SCOPED_TRACE(c.asset);
    std::string text = colladaText("", "<node id=\"Root\" type=\"JOINT\"/>");
    const size_t root = text.find('>', text.find("<COLLADA")) + 1;
    text.insert(root, c.asset);
    Document document;
    ASSERT_TRUE(loadText(document, text)) << document.lastError();
    EXPECT_EQ(document.upAxis(), c.expected);
  }
}

TEST(ColladaUpAxis, AFailedLoadForgetsThePreviousOne) {
  Document document;
  std::string text = colladaText("", "<node id=\"Root\" type=\"JOINT\"/>");
  text.insert(text.find('>', text.find("<COLLADA")) + 1, "<asset><up_axis>Z_UP</up_axis></asset>");
  ASSERT_TRUE(loadText(document, text));
  ASSERT_EQ(document.upAxis(), UpAxis::Z);
  EXPECT_FALSE(loadText(document, "<COLLADA>"));
  EXPECT_EQ(document.upAxis(), UpAxis::Y);
}

}  // namespace
