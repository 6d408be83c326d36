// Joint selection, matrix decomposition and the verbose hierarchy listing on
// hand-built scene trees and matrices.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "libzentanimtool/core/hash_list.h"
#include "support/test_support.h"
#include "libzentanimtool/extract/skeleton_extraction.h"
#include "libzentanimtool/extract/matrix_decomposition.h"

namespace {

using Zent::Scene::Matrix4;
using Zent::Scene::Node;
using Zent::Extract::collectJoints;
using Zent::Extract::decomposeMatrix;

// Owns the nodes of a hand-built scene; the first node is the scene root.
class Scene {
 public:
  // The root is a plain node without a parent; a test that wants it to be a joint sets the flag
  // itself.
  Scene() { root_ = add("<root>", false, nullptr); }
  Node* root() const { return root_; }
  // Links the new node to its parent in both directions. Children keep the order of the calls,
  // which is the document order the tests speak of.
  Node* add(const std::string& name, bool joint, Node* parent) {
    // Each node has its own allocation, so the pointers handed out and stored as links stay valid
    // when the vector grows.
    nodes_.push_back(std::make_unique<Node>());
    Node* node = nodes_.back().get();
    node->name = name;
    node->isJoint = joint;
    if (parent) {
      node->parents.push_back(parent);
      parent->children.push_back(node);
    }
    return node;
  }
  Node* joint(const std::string& name, Node* parent) { return add(name, true, parent); }
  Node* group(const std::string& name, Node* parent) { return add(name, false, parent); }

 private:
  // The only owner of the nodes, in a flat list. A very deep chain is therefore destroyed one node
  // after another and not by recursion.
  std::vector<std::unique_ptr<Node>> nodes_;
  Node* root_;
};

std::vector<std::string> namesOf(const std::vector<Node*>& nodes) {
  std::vector<std::string> names;
  for (const Node* node : nodes) names.push_back(node->name);
  return names;
}

// Neither the group above the joints nor the one without joints is selected. The rest comes depth
// first: "head", below "spine", is listed before "leg", its parent's sibling.
TEST(CollectJoints, JointsUnderAPlainGroupStartAtTheTopmostJoint) {
  Scene scene;
  Node* armature = scene.group("Armature", scene.root());
  Node* hip = scene.joint("hip", armature);
  Node* spine = scene.joint("spine", hip);
  scene.joint("head", spine);
  scene.joint("leg", hip);
  scene.group("mesh", scene.root());
  EXPECT_EQ(namesOf(collectJoints(scene.root())), (std::vector<std::string>{"hip", "spine", "head", "leg"}));
}

TEST(CollectJoints, PlainNodesAreKeptOnlyBetweenJoints) {
  Scene scene;
  Node* top = scene.group("top", scene.root());
  Node* above = scene.group("above", top);  // no joint above it: never selected
  Node* hip = scene.joint("hip", above);
  Node* offset = scene.group("offset", hip);
  Node* offset2 = scene.group("offset2", offset);
  // This joint is what keeps both offsets: a plain node stays when it has a selected joint above
  // and another below, however many plain nodes lie between.
  scene.joint("knee", offset2);
  Node* locator = scene.group("locator", hip);  // nothing selected below it
  scene.group("locatorChild", locator);
  scene.joint("toe", hip);
  EXPECT_EQ(namesOf(collectJoints(scene.root())),
            (std::vector<std::string>{"hip", "offset", "offset2", "knee", "toe"}));
}

TEST(CollectJoints, SeparateTreesKeepDocumentOrder) {
  Scene scene;
  Node* a = scene.joint("a", scene.root());
  scene.joint("a1", a);
  Node* group = scene.group("group", scene.root());
  scene.joint("b", group);
  // Created after "b" but expected before it: the order follows the tree, not the order in which
  // nodes were made.
  scene.joint("a2", a);
  EXPECT_EQ(namesOf(collectJoints(scene.root())), (std::vector<std::string>{"a", "a1", "a2", "b"}));
}

TEST(CollectJoints, RootIsSelectedOnlyWhenItIsAJoint) {
  Scene scene;
  scene.root()->isJoint = true;
  scene.joint("child", scene.root());
  EXPECT_EQ(namesOf(collectJoints(scene.root())), (std::vector<std::string>{"<root>", "child"}));
  // Without a joint the result is an empty list, not an error.
  Scene empty;
  empty.group("mesh", empty.root());
  EXPECT_TRUE(collectJoints(empty.root()).empty());
}

// One recursive call per level would need 300,000 stack frames here. The test passes only if the
// walk keeps its own list of pending nodes or otherwise does not nest with depth.
TEST(CollectJoints, DeepChainsDoNotExhaustTheStack) {
  Scene scene;
  Node* node = scene.root();
  const size_t depth = 300000;
  auto name = [](size_t i) {
    std::string text = "j";
    return text += std::to_string(i);
  };
  for (size_t i = 0; i < depth; ++i) node = scene.joint(name(i), node);
  std::vector<Node*> joints = collectJoints(scene.root());
  ASSERT_EQ(joints.size(), depth);
  EXPECT_EQ(joints.front()->name, "j0");
  EXPECT_EQ(joints.back()->name, name(depth - 1));
}

TEST(CollectJoints, AnExcludedJointTakesItsSubtreeAlong) {
  // hip > spine > head, hip > ik_leg > ik_pole > ik_tip, hip > leg: leaving
  // out ik_leg leaves out its whole chain, and nothing else.
  Scene scene;
  Node* hip = scene.joint("hip", scene.root());
  Node* spine = scene.joint("spine", hip);
  scene.joint("head", spine);
  Node* ik = scene.joint("ik_leg", hip);
  Node* pole = scene.joint("ik_pole", ik);
  scene.joint("ik_tip", pole);
  scene.joint("leg", hip);
  // Starts with an old entry, so the check below also proves that the list is cleared and not
  // merely appended to.
  std::vector<std::string> unmatched{"stale"};
  EXPECT_EQ(namesOf(collectJoints(scene.root(), {"ik_leg"}, &unmatched)),
            (std::vector<std::string>{"hip", "spine", "head", "leg"}));
  EXPECT_TRUE(unmatched.empty());
  // Leaving out an inner joint of the chain keeps the joints above it.
  EXPECT_EQ(namesOf(collectJoints(scene.root(), {"ik_pole"})),
            (std::vector<std::string>{"hip", "spine", "head", "ik_leg", "leg"}));
}

TEST(CollectJoints, APlainNodeGoesWhenOnlyExcludedJointsWereBelowIt) {
  Scene scene;
  Node* hip = scene.joint("hip", scene.root());
  Node* controls = scene.group("controls", hip);
  scene.joint("ik_hand", controls);
  Node* offset = scene.group("offset", hip);
  scene.joint("knee", offset);
  scene.joint("ik_foot", offset);
  // Without exclusions both plain nodes are kept, which shows that the difference below comes from
  // the excluded names alone.
  EXPECT_EQ(namesOf(collectJoints(scene.root())),
            (std::vector<std::string>{"hip", "controls", "ik_hand", "offset", "knee", "ik_foot"}));
  // "controls" loses its only joint and goes too; "offset" still has "knee" below it and stays.
  EXPECT_EQ(namesOf(collectJoints(scene.root(), {"ik_hand", "ik_foot"})),
            (std::vector<std::string>{"hip", "offset", "knee"}));
}

TEST(CollectJoints, NamesThatExcludeNothingAreReported) {
  Scene scene;
  Node* hip = scene.joint("hip", scene.root());
  scene.group("mesh", scene.root());
  scene.joint("leg", hip);
  std::vector<std::string> unmatched;
  // "mesh" is a node of the scene (it only selects nothing); "Leg" differs
  // from "leg" in case and matches nothing.
  EXPECT_EQ(namesOf(collectJoints(scene.root(), {"Leg", "mesh", "IK_typo"}, &unmatched)),
            (std::vector<std::string>{"hip", "leg"}));
  // The unmatched names come back in the order they were given.
  EXPECT_EQ(unmatched, (std::vector<std::string>{"Leg", "IK_typo"}));
  // Excluding the root joint leaves no joint at all.
  EXPECT_TRUE(collectJoints(scene.root(), {"hip"}).empty());
}

// The number is the position in the selected list, the indent the depth among selected nodes. So
// "group" adds no indent, and "toe", number 3, is indented like "mid", number 1, because both are
// children of "hip".
TEST(PrintJointHierarchy, IndentsByDepthAndPrintsHashes) {
  Scene scene;
  Node* group = scene.group("group", scene.root());
  Node* hip = scene.joint("hip", group);
  Node* mid = scene.group("mid", hip);
  scene.joint("knee", mid);
  scene.joint("toe", hip);
  ZentTest::CapturedMessages messages;
  Zent::Extract::printJointHierarchy(collectJoints(scene.root()),
                                     [](const std::string& name) { return Zent::Tools::nameHash(name); });
  // Prints the hash without leading zeros, as the listing is expected to; eight digits and the
  // terminator fit the buffer.
  auto hex = [](const char* name) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", Zent::Tools::nameHash(name));
    return std::string(text);
  };
  EXPECT_EQ(messages.out(), "\n Joint Hierarchy:\n 0  hip = 0x" + hex("hip") + "\n 1    mid = 0x" + hex("mid") +
                                "\n 2      knee = 0x" + hex("knee") + "\n 3    toe = 0x" + hex("toe") + "\n\n");
}

// Column-major matrix of rotation q, then scale s per axis, then translation t.
Matrix4 composeMatrix(const double q[4], const double s[3], const double t[3]) {
  double x = q[0], y = q[1], z = q[2], w = q[3];
  // The usual matrix of a quaternion; it is a pure rotation only when q has unit length.
  double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                    {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                    {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  Matrix4 m{};
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) m[c * 4 + row] = static_cast<float>(r[row][c] * s[c]);
  for (int row = 0; row < 3; ++row) m[12 + row] = static_cast<float>(t[row]);
  m[15] = 1.0f;
  return m;
}

// q and -q are the same rotation.
double rotationDistance(const float a[4], const double b[4]) {
  // The largest component difference is taken once against b and once against -b, and the smaller
  // wins. For (0, 0, 0, 1) and (0, 0, 0, -1) these are 2 and 0, so the distance is 0.
  double minus = 0, plus = 0;
  for (int i = 0; i < 4; ++i) {
    minus = std::max(minus, std::fabs(a[i] - b[i]));
    plus = std::max(plus, std::fabs(a[i] + b[i]));
  }
  return std::min(minus, plus);
}

TEST(DecomposeMatrix, IdentityIsExact) {
  Matrix4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Zent::Tools::JointTransform pose = decomposeMatrix(identity);
  EXPECT_EQ(std::vector<float>(pose.rotation, pose.rotation + 4), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(std::vector<float>(pose.translation, pose.translation + 4), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(std::vector<float>(pose.scale, pose.scale + 4), (std::vector<float>{1, 1, 1, 1}));
}

TEST(DecomposeMatrix, HalfTurnAboutY) {
  Matrix4 turn{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  Zent::Tools::JointTransform pose = decomposeMatrix(turn);
  // A half turn has w = 0 and either sign of y describes it, so only the magnitude is checked.
  EXPECT_EQ(std::fabs(pose.rotation[1]), 1.0f);
  EXPECT_EQ(pose.rotation[0], 0.0f);
  EXPECT_EQ(pose.rotation[2], 0.0f);
  EXPECT_EQ(pose.rotation[3], 0.0f);
}

// Rotations that reach every branch of the largest-component choice.
TEST(DecomposeMatrix, RecoversRotationScaleAndTranslation) {
  const double pi = 3.14159265358979323846;
  struct Case {
    double axis[3];
    double degrees;
  };
  // The half turns have w = 0 and make x, y and z the largest in turn; at 30 degrees w is. Above
  // 180 degrees w becomes negative, as at 359 where it is close to -1, so the result may come back
  // as -q.
  const Case cases[] = {{{1, 0, 0}, 180},   {{0, 1, 0}, 180},   {{0, 0, 1}, 180},  {{1, 2, 3}, 170},
                        {{-3, 1, 0.5}, 175}, {{0.2, -1, 0.1}, 160}, {{1, 1, 1}, 120}, {{0, 0, 1}, 30},
                        {{0.3, 0.4, -0.8}, 75}, {{1, -1, 0}, 200}, {{0, 1, 0.01}, 359}};
  const double scale[3] = {0.5, 2.0, 3.0};
  const double translation[3] = {1.5, -2.25, 10.0};
  for (const Case& c : cases) {
    double length = std::sqrt(c.axis[0] * c.axis[0] + c.axis[1] * c.axis[1] + c.axis[2] * c.axis[2]);
    // Half the angle in radians: 180 degrees gives pi / 2.
    double half = c.degrees * pi / 360.0;
    double q[4] = {c.axis[0] / length * std::sin(half), c.axis[1] / length * std::sin(half),
                   c.axis[2] / length * std::sin(half), std::cos(half)};
    Zent::Tools::JointTransform pose = decomposeMatrix(composeMatrix(q, scale, translation));
    SCOPED_TRACE(c.degrees);
    EXPECT_LT(rotationDistance(pose.rotation, q), 2e-6);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(pose.scale[i], scale[i], 2e-6);
      // Exact, because the translation is copied from the matrix and not computed.
      EXPECT_EQ(pose.translation[i], static_cast<float>(translation[i]));
    }
    EXPECT_EQ(pose.scale[3], 1.0f);
    EXPECT_EQ(pose.translation[3], 1.0f);
  }
}

TEST(DecomposeMatrix, NegativeScaleKeepsAPositiveScaleAndAnOrthonormalBasis) {
  // Mirror along x: the basis (-X, Y, -Z) left after dropping the mirror is
  // the rotation followed by a half turn about Y.
  const double q[4] = {0.0, 0.0, std::sin(0.25), std::cos(0.25)};
  const double scale[3] = {-2.0, 1.0, 1.0};
  const double zero[3] = {0, 0, 0};
  Zent::Tools::JointTransform pose = decomposeMatrix(composeMatrix(q, scale, zero));
  EXPECT_NEAR(pose.scale[0], 2.0f, 1e-6);
  EXPECT_NEAR(pose.scale[1], 1.0f, 1e-6);
  EXPECT_NEAR(pose.scale[2], 1.0f, 1e-6);
  // q (x) (0, 1, 0, 0)
  const double expected[4] = {-q[2], q[3], q[0], -q[1]};
  EXPECT_LT(rotationDistance(pose.rotation, expected), 2e-6);
}

// Rotates v by the unit quaternion q.
std::array<double, 3> rotate(const float q[4], const double v[3]) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  // t is twice the cross product of the vector part of q with v; the result is v + w t plus the
  // cross product of the vector part with t. This avoids building a matrix.
  const double t[3] = {2 * (y * v[2] - z * v[1]), 2 * (z * v[0] - x * v[2]), 2 * (x * v[1] - y * v[0])};
  return {v[0] + w * t[0] + (y * t[2] - z * t[1]), v[1] + w * t[1] + (z * t[0] - x * t[2]),
          v[2] + w * t[2] + (x * t[1] - y * t[0])};
}

// A joint hidden by a zero scale on one axis keeps its rotation; with two
// axes lost only the remaining axis is known, and the result is a rotation
// that keeps it.
TEST(DecomposeMatrix, ZeroScaleAxesKeepTheRotation) {
  // The axis (0.6, -0.48, 0.64) has length 1, since 0.36 + 0.2304 + 0.4096 = 1, so q is a unit
  // quaternion turning by 1.4 radians.
  const double q[4] = {std::sin(0.7) * 0.6, std::sin(0.7) * -0.48, std::sin(0.7) * 0.64, std::cos(0.7)};
  const double turnX[4] = {std::sqrt(0.5), 0.0, 0.0, std::sqrt(0.5)};
  const double translation[3] = {1, 2, 3};
  struct Case {
    const double* rotation;
    double scale[3];
  };
  const Case cases[] = {{turnX, {1, 0, 1}}, {q, {0, 1, 1}}, {q, {1, 0, 1}}, {q, {1, 1, 0}},
                        {q, {0, 0, 2}},     {q, {0, 3, 0}}, {q, {2, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale[0] << " " << c.scale[1] << " " << c.scale[2]);
    Zent::Tools::JointTransform pose = decomposeMatrix(composeMatrix(c.rotation, c.scale, translation));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pose.scale[i], c.scale[i], 2e-6);
    // Counts the axes whose column is zero and so carries no direction.
    int lost = (c.scale[0] == 0) + (c.scale[1] == 0) + (c.scale[2] == 0);
    // Two columns are left, and a right-handed basis has just one third axis at right angles to
    // both, so the whole rotation must come back.
    if (lost == 1) {
      EXPECT_LT(rotationDistance(pose.rotation, c.rotation), 2e-6);
      continue;
    }
    const float* r = pose.rotation;
    // With two axes gone the turn about the remaining one is free, so q itself cannot be compared;
    // the result must still be a unit quaternion.
    EXPECT_NEAR(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3], 1.0, 1e-6);
    const float expected[4] = {static_cast<float>(c.rotation[0]), static_cast<float>(c.rotation[1]),
                               static_cast<float>(c.rotation[2]), static_cast<float>(c.rotation[3])};
    for (int axis = 0; axis < 3; ++axis) {
      if (c.scale[axis] == 0) continue;
      double unit[3] = {0, 0, 0};
      unit[axis] = 1;
      // Turns the surviving axis by both rotations and compares where it ends up, the one thing
      // the matrix still determines.
      std::array<double, 3> got = rotate(r, unit), want = rotate(expected, unit);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 2e-6);
    }
  }
  // All axes lost: the identity rotation.
  Matrix4 zero{};
  // Only the corner element is set, so the three axis columns are zero and there is no direction
  // to start from.
  zero[15] = 1;
  const double identity[4] = {0, 0, 0, 1};
  EXPECT_LT(rotationDistance(decomposeMatrix(zero).rotation, identity), 1e-7);
}

}  // namespace
