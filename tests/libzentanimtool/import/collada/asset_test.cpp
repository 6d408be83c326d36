// The document's unit of length (<asset><unit>), as written: nothing is
// converted, the check names it in its reports.
#include <gtest/gtest.h>

#include <string>

#include "libzentanimtool/import/collada/collada_reader.h"

namespace {

// Checks the name and length of a document's unit by placing an asset element, or none, in a
// minimal COLLADA text with one joint and loading it from memory. A table pairs the element with
// the expected values; a missing or unusable length gives 1.0.
Zent::Scene::LengthUnit unitOf(const std::string& asset) {
  const std::string text = "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
                           "version=\"1.4.1\">" + asset +
                           "<library_visual_scenes><visual_scene id=\"S\"><node id=\"root\" name=\"root\" "
                           "type=\"JOINT\"/></visual_scene></library_visual_scenes><scene><instance_visual_scene "
                           "url=\"#S\"/></scene></COLLADA>";
  Zent::Scene::Document document;
  // EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in a
  // function that returns one.
  EXPECT_TRUE(Zent::Collada::loadColladaDocument(text.data(), text.size(), "unit.dae", document)) << document.lastError();
  return document.unit();
}

TEST(ColladaAsset, UnitAsWritten) {
  const struct {
    const char* asset;
    const char* name;
    // The expected lengths go through float first: 0.01f widened to double is about 0.0099999998,
    // not 0.01, and the comparison is exact.
    double meters;
  } cases[] = {
      {"", "meter", 1.0},  // COLLADA's default
      {"<asset><unit name=\"centimeter\" meter=\"0.01\"/></asset>", "centimeter", static_cast<double>(0.01f)},
      {"<asset><unit meter=\"0.0254\"/></asset>", "", static_cast<double>(0.0254f)},
      {"<asset><unit name=\"inch\"/></asset>", "inch", 1.0},
      // A length that is not a positive number says nothing.
      {"<asset><unit name=\"meter\" meter=\"-3\"/></asset>", "meter", 1.0},
      {"<asset><unit name=\"x\" meter=\"abc\"/></asset>", "x", 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asset);
    const Zent::Scene::LengthUnit unit = unitOf(c.asset);
    EXPECT_EQ(unit.name, c.name);
    EXPECT_EQ(unit.meters, c.meters);
  }
}

}  // namespace
