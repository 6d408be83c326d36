// Local matrices: the product of a node's transforms in document order,
// stored by columns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/collada_builder.h"

namespace {

using namespace ColladaTest;
using Zent::Scene::Matrix4;

// Loads one node "N" with the given transform elements and returns its local matrix.
Matrix4 localMatrixOf(const std::string& transforms) {
  // The document is local, so the matrix has to be returned by value; no pointer to the node may
  // leave this function.
  Document document;
  EXPECT_TRUE(loadText(document, colladaText("", "<node id=\"N\" type=\"JOINT\">" + transforms + "</node>")))
      << document.lastError();
  Node* node = findNode(document.sceneRoot(), "N");
  // The all-zero matrix stands for a missing node. It cannot pass for a result here, since the
  // expected matrices all have 1 as their last element.
  return node != nullptr ? node->localMatrix() : Matrix4{};
}

// Written row by row as on paper, returned by columns.
Matrix4 rows(std::initializer_list<float> values) {
  // Copied to a vector because an initializer_list cannot be indexed. Exactly 16 values are
  // needed; the loop reads them without a check.
  std::vector<float> v(values);
  Matrix4 m{};
  for (int row = 0; row < 4; ++row) {
    // The X translation, written at row 0, column 3 (v[3]), lands in m[12].
    for (int column = 0; column < 4; ++column) m[column * 4 + row] = v[row * 4 + column];
  }
  return m;
}

TEST(ColladaTransforms, ProductInDocumentOrder) {
  const float c90 = std::cos(static_cast<float>(M_PI / 2));  // cos(90 degrees) in float, not 0
  // Both the sine and the cosine of 45 degrees.
  const float r = std::sqrt(0.5f);
  struct Case {
    const char* name;
    std::string transforms;
    Matrix4 expected;
  };
  // Later transforms act inside earlier ones. Scale 2 then translate 1 moves by 2, whereas a
  // translate placed first keeps its 1 2 3. In "matrix then translate" the matrix turns (1, 0, 0)
  // into (0, 1, 0), so the offset 5 6 7 becomes 5 7 7. The axis 0 0 2 must be normalized or the
  // result would be scaled. A lookat places the node at the eye with its local -Z towards the
  // target, hence +5 and not the -5 of a view matrix.
  const Case cases[] = {
      {"none", "", rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
      {"translate", "<translate>1 2 3</translate>", rows({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1})},
      {"scale", "<scale>2 3 4</scale>", rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1})},
      {"rotate X 90", "<rotate>1 0 0 90</rotate>", rows({1, 0, 0, 0, 0, c90, -1, 0, 0, 1, c90, 0, 0, 0, 0, 1})},
      {"rotate Y 90", "<rotate>0 1 0 90</rotate>", rows({c90, 0, 1, 0, 0, 1, 0, 0, -1, 0, c90, 0, 0, 0, 0, 1})},
      {"rotate about a long axis", "<rotate>0 0 2 45</rotate>",
       rows({r, -r, 0, 0, r, r, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
      {"translate rotate scale", "<translate>1 2 3</translate><rotate>0 0 1 90</rotate><scale>2 3 4</scale>",
       rows({2 * c90, -3, 0, 1, 2, 3 * c90, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1})},
      {"scale then translate", "<scale>2 2 2</scale><translate>1 0 0</translate>",
       rows({2, 0, 0, 2, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1})},
      {"matrix then translate", "<matrix>0 -1 0 5 1 0 0 6 0 0 1 7 0 0 0 1</matrix><translate>1 0 0</translate>",
       rows({0, -1, 0, 5, 1, 0, 0, 7, 0, 0, 1, 7, 0, 0, 0, 1})},
      {"lookat", "<lookat>0 0 5 0 0 0 0 1 0</lookat>", rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1})},
      {"lookat along X", "<lookat>0 0 0 1 0 0 0 1 0</lookat>",
       rows({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1})},
      // Points slide along X by tan(45) times their Y.
      {"skew", "<skew>45 0 1 0 1 0 0</skew>", rows({1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
  };
  for (const Case& c : cases) {
    Matrix4 actual = localMatrixOf(c.transforms);
    for (int i = 0; i < 16; ++i) {
      // The tolerance absorbs float rounding in the products; exact results are tested separately
      // below.
      EXPECT_NEAR(actual[i], c.expected[i], 1e-6f) << c.name << ", element " << i << " (column " << i / 4 << ")";
    }
  }
}

TEST(ColladaTransforms, SingleMatrixKeepsTheDocumentsNumbersExactly) {
  // Includes negative zeros and 1e-40, which is subnormal in float. Multiplying by an identity
  // matrix could already turn -0 into 0, so a lone matrix has to come through without arithmetic.
  const char* text = "-0 0.1 -0.3333333 7.25e-8 1e-40 1 -1.19209e-07 3.071354 0 -0 1 -0 0 0 0 1";
  Matrix4 actual = localMatrixOf(std::string("<matrix sid=\"transform\">") + text + "</matrix>");
  const float expected[16] = {-0.0f, 0.1f, -0.3333333f, 7.25e-8f, 1e-40f, 1.0f, -1.19209e-07f, 3.071354f,
                              0.0f,  -0.0f, 1.0f,       -0.0f,    0.0f,   0.0f, 0.0f,          1.0f};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      float a = actual[column * 4 + row];
      float e = expected[row * 4 + column];
      // Compares bits, because -0.0f == 0.0f is true and EXPECT_EQ on the floats would miss a lost
      // sign.
      EXPECT_EQ(std::memcmp(&a, &e, sizeof a), 0) << "row " << row << " column " << column << ": " << a << " vs " << e;
    }
  }
}

TEST(ColladaTransforms, PrincipalAxisRotationsKeepAnExactOne) {
  Matrix4 m = localMatrixOf("<rotate>1 0 0 -90</rotate>");
  // X is the rotation axis and must stay exactly 1. The usual formula x * x * (1 - c) + c, with c
  // about -4.4e-8 in float, would give 0.99999994, which the tolerance above would let through.
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_EQ(m[15], 1.0f);
}

TEST(ColladaTransforms, LocalMatrixFollowsChangedValues) {
  Document document;
  ASSERT_TRUE(loadText(document, colladaText("", "<node id=\"N\"><translate sid=\"t\">1 2 3</translate></node>")));
  Node* node = findNode(document.sceneRoot(), "N");
  // Writes to the loaded node directly: localMatrix() must work from the current values, not from
  // a result stored at load time. Element 12 is the X translation.
  findTransform(node, "t")->values[0] = 9.0f;
  EXPECT_EQ(node->localMatrix()[12], 9.0f);
}

}  // namespace
