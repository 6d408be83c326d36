#pragma once
// The scene model that every importer fills: the node tree with its
// transforms in document order, the animation curves that drive transform
// values and morph weights, the morph controllers, and each node's segment
// scale compensation flag. Extraction reads only this model.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "libzentanimtool/scene/document_facts.h"

namespace Zent::Scene {

struct DocumentContent;

enum class Interpolation : uint8_t { Linear, Step, Bezier, Hermite };

// Key times in seconds, read-only and shared: the curves of one sampler (the
// 16 element curves of a matrix channel, say) hold one list between them.
// Built from a plain vector; copies share it.
class KeyTimes {
 public:
  KeyTimes() = default;
  KeyTimes(std::vector<float> times)  // NOLINT(google-explicit-constructor): curve.times = {...}
      : times_(std::make_shared<const std::vector<float>>(std::move(times))) {}

  const std::vector<float>& list() const { return times_ ? *times_ : empty_; }
  operator const std::vector<float>&() const { return list(); }  // NOLINT(google-explicit-constructor)
  size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  float operator[](size_t key) const { return list()[key]; }
  float front() const { return list().front(); }
  float back() const { return list().back(); }
  std::vector<float>::const_iterator begin() const { return list().begin(); }
  std::vector<float>::const_iterator end() const { return list().end(); }
  friend bool operator==(const KeyTimes& a, const std::vector<float>& b) { return a.list() == b; }

 private:
  static inline const std::vector<float> empty_;
  std::shared_ptr<const std::vector<float>> times_;
};

// The interpolation of every key, kept as a single value when all keys have
// the same one (as sampled clips do) and shared between the curves of one
// sampler otherwise. Built from a plain per-key vector.
class KeyInterpolations {
 public:
  KeyInterpolations() = default;
  KeyInterpolations(std::vector<Interpolation> perKey);  // NOLINT(google-explicit-constructor)
  KeyInterpolations(size_t count, Interpolation all) : count_(count), uniform_(all) {}

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  Interpolation operator[](size_t key) const { return perKey_ ? (*perKey_)[key] : uniform_; }
  friend bool operator==(const KeyInterpolations& a, const std::vector<Interpolation>& b);

 private:
  size_t count_ = 0;
  Interpolation uniform_ = Interpolation::Linear;
  std::shared_ptr<const std::vector<Interpolation>> perKey_;  // null when uniform
};

// One animation curve: the keys of a single animated value. Segment k (from
// key k to key k+1) uses key k's interpolation: LINEAR, STEP (key k's value),
// BEZIER (control points (t_k, v_k), outTangents[k], inTangents[k+1],
// (t_k+1, v_k+1)) or HERMITE (tangent vectors outTangents[k] and
// inTangents[k+1], per unit of the curve parameter); BEZIER and HERMITE solve
// x(s) = t first. Tangents written as values only (older exporters) are
// stored already converted to these forms (see animation_reader.cpp).
//
// A curve is filled field by field from plain vectors:
//   curve.times = std::vector<float>{...};  curve.values = {...};
//   curve.interpolations = std::vector<Interpolation>{...};
// and curves with the same keys may share one KeyTimes.
struct Curve {
  KeyTimes times;             // key times in seconds, in stored order
  std::vector<float> values;  // one value per key
  KeyInterpolations interpolations;  // per key: the segment it starts
  // Per key control points (time, value) for Bezier segments, or tangent
  // vectors for Hermite segments; empty when no key needs them.
  std::vector<std::array<float, 2>> inTangents;
  std::vector<std::array<float, 2>> outTangents;
  // The compiled clip plays this curve as the source does between its keys:
  // its STEP segments become held keys and its curved segments are sampled
  // between the keys as densely as they need (glTF samplers). Otherwise the
  // curve is sampled at the key times only (COLLADA).
  bool followedBetweenKeys = false;

  // Value at time t; before the first key and after the last the end values
  // hold.
  float evaluate(float t) const;
  // The segment k with times[k] <= t < times[k + 1], for t from times[0] up
  // to (not including) times[count - 1], count at most times.size().
  size_t segmentOf(float t, size_t count) const;

 private:
  // Curves are sampled at ascending times, so the segment of the previous
  // lookup (or the next one) is almost always the one asked for.
  mutable size_t segmentHint_ = 0;
};

// The values of one transform (or one morph weight) that curves can drive.
class AnimatedObject {
 public:
  AnimatedObject(std::vector<float>* values, std::vector<const Curve*> curves)
      : values_(values), curves_(std::move(curves)) {}

  size_t valueCount() const { return curves_.size(); }
  float value(size_t index) const { return (*values_)[index]; }
  // The first curve that animates value `index`, or null.
  const Curve* curve(size_t index) const { return curves_[index]; }
  bool hasCurves() const;
  // Every value with a curve takes the curve's value at t.
  void evaluate(float t);
  // The four values are one quaternion (x, y, z, w) whose four curves share
  // their key times; they are then interpolated together (glTF rotations):
  // spherically for LINEAR segments, normalized after HERMITE segments.
  void interpolateAsQuaternion() { quaternion_ = true; }

 private:
  std::vector<float>* values_;
  std::vector<const Curve*> curves_;
  bool quaternion_ = false;
};

// Value of four curves that together hold a unit quaternion (x, y, z, w) at
// time t (see quaternion_curve.cpp).
std::array<float, 4> evaluateQuaternionCurves(const std::array<const Curve*, 4>& curves, float t);

// Quaternion: a rotation as a quaternion x y z w (glTF nodes).
enum class TransformType { Matrix, Translate, Rotate, Scale, Skew, LookAt, Quaternion };

struct Transform {
  TransformType type = TransformType::Matrix;
  std::string sid;
  // Matrix: 16 values row-major as in the document; Translate/Scale: 3;
  // Rotate: axis x y z and angle in degrees; Skew: 7; LookAt: 9;
  // Quaternion: x y z w.
  std::vector<float> values;
  std::unique_ptr<AnimatedObject> animated;  // null when nothing targets it
};

// 4x4 float matrix stored by columns (element [column * 4 + row]); the
// translation is in the fourth column.
using Matrix4 = std::array<float, 16>;

Matrix4 transformMatrix(const Transform& transform);

struct Node {
  std::string id;
  std::string sid;
  std::string name;  // the name attribute, else the id
  bool isJoint = false;
  std::vector<Node*> parents;   // first parent is the one that counts
  std::vector<Node*> children;  // document order, instance_node targets included
  std::vector<std::unique_ptr<Transform>> transforms;  // document order
  // Text of <extra><technique profile="MAYA"><segment_scale_compensate>, when
  // present in the node's default extra.
  std::optional<std::string> segmentScaleCompensate;

  // Product of the transforms in document order, as they currently stand.
  Matrix4 localMatrix() const;
};

// The local matrix of one node sampled at many times, while curves change
// the values of its animated transforms (those with an AnimatedObject) and
// nothing changes the others. The product of the leading run of unanimated
// transforms and the matrices of the later unanimated ones are formed once;
// every product is still taken in document order, so matrix() is bit for bit
// Node::localMatrix().
class LocalMatrixSampler {
 public:
  explicit LocalMatrixSampler(const Node& node);
  // Node::localMatrix() with the transforms' current values.
  Matrix4 matrix() const;
  // The matrix products one sample of the node costs: one per transform
  // from the first animated one on (the run before it is multiplied once).
  static size_t productsPerSample(const Node& node);

 private:
  struct Factor {
    const Transform* animated = nullptr;  // null: `fixed` is its matrix
    Matrix4 fixed{};
  };
  bool hasLeadingRun_ = false;
  Matrix4 leadingRun_{};         // the unanimated transforms before the first animated one
  std::vector<Factor> factors_;  // the transforms after that run
};

// "" or text starting with 0, f or F is false; anything else is true.
bool segmentScaleCompensateValue(const std::optional<std::string>& text);

struct Geometry {
  std::string id;
  std::string name;  // the name attribute, else the id
};

struct MorphTarget {
  std::string geometryId;
  const Geometry* geometry = nullptr;  // null when the target names no geometry
  AnimatedObject* weight = nullptr;           // null when the weight is not animated
};

struct Controller {
  std::string id;
  std::string name;  // the name attribute, else the id
  bool isMorph = false;
  std::vector<MorphTarget> morphTargets;
};

// Something an importer read as written that is probably not what the file
// means (two channels on one value, several clips read as one). Printed as a
// warning by the modes it concerns: animationOnly ones by the animation modes
// and the accuracy check, the others by every mode.
struct ReadingWarning {
  bool animationOnly = true;
  std::string text;  // one line, without "Warning: " and the line feed
};

// The document's unit of length, as it declares it (COLLADA <asset><unit>,
// meter when absent; glTF is always in meters). Nothing is converted.
struct LengthUnit {
  std::string name = "meter";
  double meters = 1.0;
};

// The part of a document's timeline that a chosen clip covers (a COLLADA
// <animation_clip>'s start and end, in seconds).
struct TimeSpan {
  float start = 0.0f;
  std::optional<float> end;  // none: up to the last key
};
// The axis that points up in the document (COLLADA <asset><up_axis>, Y by
// default; glTF is always Y up). Values are read as written whatever it is:
// it only tells a viewer which way up to show the scene.
enum class UpAxis : uint8_t { X, Y, Z };

// A loaded scene: everything an importer read, or why it could not read it.
class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The error of the last load ("<name>: <where>: <what>"), empty after a
  // successful one.
  const std::string& lastError() const { return lastError_; }
  // Importers hand over what they read, or record why they could not.
  void adopt(DocumentContent content);
  void setLoadError(std::string error);

  // Root of the scene (a plain node whose children are the scene's top
  // nodes), or null when the document has none.
  Node* sceneRoot() const { return sceneRoot_; }
  const std::vector<Controller>& controllers() const { return controllers_; }
  // The exporter, the animations and the files read; empty before a load.
  const DocumentFacts& facts() const { return facts_; }
  const std::vector<ReadingWarning>& warnings() const { return warnings_; }
  const LengthUnit& unit() const { return unit_; }
  // When set, extraction samples only inside the span, from its start (and up
  // to its end, both ends included), instead of over every key time.
  const std::optional<TimeSpan>& sampleSpan() const { return sampleSpan_; }
  UpAxis upAxis() const { return upAxis_; }

  // Frees the keys of one of this document's curves, which then holds none:
  // for a caller that has sampled the curve for the last time.
  void releaseCurve(const Curve& curve);

 private:
  struct Storage;
  std::unique_ptr<Storage> storage_;
  Node* sceneRoot_ = nullptr;
  std::vector<Controller> controllers_;
  DocumentFacts facts_;
  std::vector<ReadingWarning> warnings_;
  LengthUnit unit_;
  std::optional<TimeSpan> sampleSpan_;
  UpAxis upAxis_ = UpAxis::Y;
  std::string lastError_;
};

}  // namespace Zent::Scene
