#include "libzentanimtool/check/accuracy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>
#include <numeric>

#include "libzentanimtool/budget/shell_error.h"
#include "libzentanimtool/check/check_errors.h"
#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/float_math.h"
#include "libzentanimtool/core/messages.h"

namespace Zent::Check {
namespace {

using Sampling::Float4;
using Sampling::JointPose;
using Sampling::Pose;

constexpr double DEGREES_PER_RADIAN = 180.0 / 3.14159265358979323846;
// Joints and user channels whose worst time is searched for more closely,
// and the golden-section steps of each search (the interval shrinks to
// 0.618^steps of two measured times).
constexpr size_t REFINED = 16;
constexpr int REFINE_STEPS = 16;

// ---------------------------------------------------------------- matrices in double precision

double columnLength(const Matrix4d& m, int column) {
  const double* c = &m[column * 4];
  return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// translation * rotation * scale of a stored pose, the rotation normalised.
Matrix4d matrixOf(const JointPose& pose) {
  double q[4] = {pose.rotation[0], pose.rotation[1], pose.rotation[2], pose.rotation[3]};
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (length > 0.0)
    for (double& c : q) c /= length;
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                          {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                          {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  Matrix4d m{};
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) m[column * 4 + row] = r[row][column] * pose.scale[column];
  for (int row = 0; row < 3; ++row) m[12 + row] = pose.translation[row];
  m[15] = 1.0;
  return m;
}

struct Vector3d {
  double x, y, z;
};

Vector3d columnOf(const Matrix4d& m, int column) { return {m[column * 4], m[column * 4 + 1], m[column * 4 + 2]}; }
Vector3d cross(const Vector3d& a, const Vector3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector3d normalized(const Vector3d& v) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(length > 0.0)) return v;
  return {v.x / length, v.y / length, v.z / length};
}

// The local transform a runtime can hold of a matrix: its translation, the
// lengths of its axes and the rotation of its axes made orthonormal (the
// first axis kept, shear and mirroring dropped), as the skeleton and
// animation formats store it.
struct Decomposed {
  double rotation[4];  // x, y, z, w
  double translation[3];
  double scale[3];
};

Decomposed decompose(const Matrix4d& m) {
  Decomposed d{};
  for (int i = 0; i < 3; ++i) {
    d.translation[i] = m[12 + i];
    d.scale[i] = columnLength(m, i);
  }
  const Vector3d x = normalized(columnOf(m, 0));
  const Vector3d z = normalized(cross(x, columnOf(m, 1)));
  const Vector3d y = normalized(cross(z, x));
  // Rotation matrix with columns x, y, z.
  const double r00 = x.x, r10 = x.y, r20 = x.z, r01 = y.x, r11 = y.y, r21 = y.z, r02 = z.x, r12 = z.y, r22 = z.z;
  const double trace = r00 + r11 + r22;
  double q[4];
  if (trace > 0.0) {
    const double s = 2.0 * std::sqrt(1.0 + trace);
    q[3] = 0.25 * s;
    q[0] = (r21 - r12) / s;
    q[1] = (r02 - r20) / s;
    q[2] = (r10 - r01) / s;
  } else if (r00 > r11 && r00 > r22) {
    const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + r00 - r11 - r22));
    q[3] = s > 0.0 ? (r21 - r12) / s : 1.0;
    q[0] = 0.25 * s;
    q[1] = s > 0.0 ? (r01 + r10) / s : 0.0;
    q[2] = s > 0.0 ? (r02 + r20) / s : 0.0;
  } else if (r11 > r22) {
    const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + r11 - r00 - r22));
    q[3] = s > 0.0 ? (r02 - r20) / s : 1.0;
    q[0] = s > 0.0 ? (r01 + r10) / s : 0.0;
    q[1] = 0.25 * s;
    q[2] = s > 0.0 ? (r12 + r21) / s : 0.0;
  } else {
    const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + r22 - r00 - r11));
    q[3] = s > 0.0 ? (r10 - r01) / s : 1.0;
    q[0] = s > 0.0 ? (r02 + r20) / s : 0.0;
    q[1] = s > 0.0 ? (r12 + r21) / s : 0.0;
    q[2] = 0.25 * s;
  }
  for (int i = 0; i < 4; ++i) d.rotation[i] = q[i];
  return d;
}

JointPose toJointPose(const Decomposed& d) {
  JointPose pose;
  for (int i = 0; i < 4; ++i) pose.rotation[i] = static_cast<float>(d.rotation[i]);
  for (int i = 0; i < 3; ++i) {
    pose.translation[i] = static_cast<float>(d.translation[i]);
    pose.scale[i] = static_cast<float>(d.scale[i]);
  }
  return pose;
}

// a * b for affine matrices: the bottom row is taken as 0, 0, 0, 1, as the
// runtime's transforms have it (a projective row of a document's matrix
// reaches no joint).
Matrix4d multiplyAffine(const Matrix4d& a, const Matrix4d& b) {
  Matrix4d result{};
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 3; ++row) {
      double sum = a[row] * b[column * 4] + a[4 + row] * b[column * 4 + 1] + a[8 + row] * b[column * 4 + 2];
      if (column == 3) sum += a[12 + row];
      result[column * 4 + row] = sum;
    }
  result[15] = 1.0;
  return result;
}

// Model space of local matrices through the skeleton: parent * local, or with
// segment scale compensation parent * translation * inverse(parent's local
// scale) * the rest of the local matrix, as the runtime composes its poses.
void modelSpaceOf(const Sampling::Skeleton& skeleton, const std::vector<Matrix4d>& local, std::vector<Matrix4d>& model) {
  model.resize(local.size());
  for (uint32_t j : skeleton.evaluationOrder) {
    if (j >= local.size()) continue;
    const int32_t parent = j < skeleton.parents.size() ? skeleton.parents[j] : -1;
    if (parent < 0 || static_cast<size_t>(parent) >= local.size()) {
      model[j] = local[j];
      continue;
    }
    const bool compensate = j < skeleton.scaleCompensate.size() && skeleton.scaleCompensate[j] != 0;
    if (!compensate) {
      model[j] = multiplyAffine(model[static_cast<size_t>(parent)], local[j]);
      continue;
    }
    Matrix4d adjusted = local[j];
    for (int axis = 0; axis < 3; ++axis) {
      const double parentScale = columnLength(local[static_cast<size_t>(parent)], axis);
      const double inverse = parentScale != 0.0 ? 1.0 / parentScale : 0.0;
      // Row `axis` of the 3x3 part is divided by the parent's scale on it.
      for (int column = 0; column < 3; ++column) adjusted[column * 4 + axis] *= inverse;
    }
    model[j] = multiplyAffine(model[static_cast<size_t>(parent)], adjusted);
  }
}

// ---------------------------------------------------------------- measures

void record(ErrorAt& at, double error, uint32_t frame, float time) {
  if (!std::isfinite(error)) error = std::numeric_limits<double>::infinity();
  if (error > at.max) at = {error, frame, time};
}

double angleDegrees(const double p[4], const Float4& b) {
  Float4 a{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), static_cast<float>(p[3])};
  // The reference quaternion is unit length in double; its float copy is
  // normalised again by rotationAngleDegrees.
  return rotationAngleDegrees(a, b);
}

// The object-space error of the error budget's measure, with the source's
// points in double precision.
double shellError(const Matrix4d& expected, const Sampling::Matrix4& compiled, double shell) {
  Budget::ShellPoints points;
  for (int axis = 0; axis < 3; ++axis)
    for (int r = 0; r < 3; ++r) points.p[axis][r] = expected[12 + r] + shell * expected[axis * 4 + r];
  return Budget::shellError(points, Budget::shellPoints(compiled, shell));
}

// ---------------------------------------------------------------- measured times

struct Sample {
  float documentTime;  // in the source document
  float clipTime;      // in the clip: from the source's first key
  bool isKey;
};

uint32_t nearestFrame(const Sampling::Clip& clip, float clipTime) {
  if (clip.numFrames == 0 || !(clip.samplePeriod > 0.0f) || !(clipTime > 0.0f)) return 0;
  const double position = std::floor(static_cast<double>(clipTime) / clip.samplePeriod + 0.5);
  return position < clip.numFrames - 1 ? static_cast<uint32_t>(position) : clip.numFrames - 1;
}

float clipEndTime(const Sampling::Clip& clip) {
  return clip.numFrames > 0 ? Sampling::frameTime(clip, clip.numFrames - 1) : 0.0f;
}

// Every key time of the source, and `subSteps` evenly spaced times per frame
// of the clip over the longer of the source's keys and the clip's frames.
std::vector<Sample> measuredTimes(const SourceDocument& source, const Sampling::Clip& clip, uint32_t subSteps,
                                  bool framesOnly) {
  const float first = source.firstTime();
  std::vector<Sample> samples;
  // Keys closer than 0.0001 s are one time, as they are one sample time of
  // the compiler: a document with keys jittered around its frames does not
  // multiply the times measured.
  // A document that jumps at its keys (STEP) is measured a thousandth of a
  // frame after each key, on the side of the jump both hold: at the key
  // itself a clip whose key sits a rounding away from the document's would
  // read as a whole step off.
  const double afterJump = source.hasSteps() && clip.samplePeriod > 0.0f ? clip.samplePeriod * 1e-3 : 0.0;
  if (!framesOnly) {
    float previous = 0.0f;
    for (float key : source.keyTimes()) {
      if (!samples.empty() && key - previous < 0.0001f) continue;
      previous = key;
      const float at = static_cast<float>(key + afterJump);
      samples.push_back({at, at - first, true});
    }
  }
  const double period = clip.samplePeriod;
  const double end = std::max<double>(clipEndTime(clip), source.lastTime() - first);
  if (period > 0.0 && std::isfinite(period)) {
    for (uint32_t frame = 0; frame < clip.numFrames; ++frame) {
      for (uint32_t step = 0; step < subSteps; ++step) {
        const double u = (frame + static_cast<double>(step) / subSteps) * period;
        if (u > end) break;
        const float clipTime = step == 0 ? Sampling::frameTime(clip, frame) : static_cast<float>(u);
        samples.push_back({first + clipTime, clipTime, false});
      }
    }
  }
  if (samples.empty()) samples.push_back({first, 0.0f, false});
  // One sample per clip time; a key time of the source wins.
  std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) {
    if (a.clipTime != b.clipTime) return a.clipTime < b.clipTime;
    return a.isKey && !b.isKey;
  });
  samples.erase(std::unique(samples.begin(), samples.end(),
                            [](const Sample& a, const Sample& b) { return a.clipTime == b.clipTime; }),
                samples.end());
  // A time of the grid that is a key time but for rounding is that key (and,
  // in a document that jumps, one that lies on the jump).
  const double same = period > 0.0 ? period * (afterJump > 0.0 ? 2e-3 : 1e-3) : 0.0;
  std::vector<Sample> kept;
  kept.reserve(samples.size());
  for (size_t k = 0; k < samples.size(); ++k) {
    const Sample& sample = samples[k];
    const auto near = [&](size_t other) {
      return samples[other].isKey && std::fabs(static_cast<double>(samples[other].clipTime) - sample.clipTime) < same;
    };
    if (!sample.isKey && ((k > 0 && near(k - 1)) || (k + 1 < samples.size() && near(k + 1)))) continue;
    kept.push_back(sample);
  }
  return kept;
}

// ---------------------------------------------------------------- the clip's and the source's poses

// Everything needed to compare one kind of clip with its source at a time.
class Comparison {
 public:
  Comparison(const CheckInputs& inputs, ClipKind kind) : in_(inputs), kind_(kind) {
    const size_t joints = in_.bind.jointNameHashes.size();
    const size_t channels = in_.bind.userChannels.size();
    bindLocal_.resize(joints);
    for (size_t j = 0; j < joints; ++j) {
      JointPose pose;
      const Tools::JointTransform& rest = in_.bind.basePose[j];
      for (int i = 0; i < 4; ++i) {
        pose.rotation[i] = rest.rotation[i];
        pose.translation[i] = rest.translation[i];
        pose.scale[i] = rest.scale[i];
      }
      bindLocal_[j] = matrixOf(pose);
      bindPose_.joints.push_back(pose);
    }
    bindPose_.userValues.assign(channels, 0.0f);
    sourceLocal_ = bindLocal_;
    sourceUser_.assign(channels, 0.0);
    baseLocal_ = bindLocal_;
    baseUser_.assign(channels, 0.0);
    basePose_ = bindPose_;
    if (kind_ == ClipKind::SelfAdditive) {
      // The base is the source's own first frame.
      in_.source.evaluate(in_.source.firstTime(), baseLocal_, baseUser_);
      setBasePose(in_.source);
    }
  }

  // The expected local matrices and user values, and the compiled pose, at
  // one sample.
  void at(const Sample& sample) {
    in_.source.evaluate(sample.documentTime, sourceLocal_, sourceUser_);
    if (kind_ == ClipKind::Additive && in_.base != nullptr) {
      // The base is read at the same clip time, held at its last key.
      SourceDocument& base = *in_.base;
      const float baseEnd = base.lastTime() - base.firstTime();
      const float baseTime = sample.clipTime >= baseEnd ? base.lastTime() : base.firstTime() + sample.clipTime;
      base.evaluate(baseTime, baseLocal_, baseUser_);
      setBasePose(base);
    }
    const size_t joints = sourceLocal_.size();
    expectedLocal_.resize(joints);
    for (size_t j = 0; j < joints; ++j) {
      // A joint the source does not have keeps the bind pose, or in an
      // additive clip the base's pose (its clip has no keys for it).
      if (in_.source.hasJoint(j)) expectedLocal_[j] = sourceLocal_[j];
      else expectedLocal_[j] = kind_ == ClipKind::Additive ? baseLocal_[j] : bindLocal_[j];
    }
    expectedUser_.resize(sourceUser_.size());
    for (size_t c = 0; c < sourceUser_.size(); ++c) {
      if (in_.source.hasUserChannel(c)) expectedUser_[c] = sourceUser_[c];
      else expectedUser_[c] = kind_ == ClipKind::Additive ? baseUser_[c] : 0.0;
    }
    if (kind_ == ClipKind::Absolute)
      Sampling::samplePose(in_.clip, in_.skeleton, sample.clipTime, compiled_);
    else
      Sampling::applyAdditive(in_.clip, sample.clipTime, basePose_, compiled_);
    modelSpaceOf(in_.skeleton, expectedLocal_, expectedModel_);
    Sampling::modelSpace(in_.skeleton, compiled_, compiledModel_);
  }

  const std::vector<Matrix4d>& expectedLocal() const { return expectedLocal_; }
  const std::vector<Matrix4d>& expectedModel() const { return expectedModel_; }
  const std::vector<double>& expectedUser() const { return expectedUser_; }
  const Pose& compiled() const { return compiled_; }
  const std::vector<Sampling::Matrix4>& compiledModel() const { return compiledModel_; }

  double largestObjectError(double shell) const {
    double largest = 0.0;
    for (size_t j = 0; j < expectedModel_.size() && j < compiledModel_.size(); ++j) {
      const double e = shellError(expectedModel_[j], compiledModel_[j], shell);
      if (!(e <= largest)) largest = e;
    }
    return largest;
  }

 private:
  // The base pose as the runtime holds it: the decomposed local transform of
  // every joint the base document has, the bind pose of the others.
  void setBasePose(const SourceDocument& document) {
    for (size_t j = 0; j < baseLocal_.size(); ++j) {
      if (document.hasJoint(j)) {
        basePose_.joints[j] = toJointPose(decompose(baseLocal_[j]));
      } else {
        basePose_.joints[j] = bindPose_.joints[j];
        baseLocal_[j] = bindLocal_[j];
      }
    }
    for (size_t c = 0; c < baseUser_.size(); ++c) {
      if (!document.hasUserChannel(c)) baseUser_[c] = 0.0;
      basePose_.userValues[c] = static_cast<float>(baseUser_[c]);
    }
  }

  const CheckInputs& in_;
  ClipKind kind_;
  std::vector<Matrix4d> bindLocal_;
  Pose bindPose_;
  std::vector<Matrix4d> sourceLocal_;
  std::vector<double> sourceUser_;
  std::vector<Matrix4d> baseLocal_;
  std::vector<double> baseUser_;
  Pose basePose_;
  std::vector<Matrix4d> expectedLocal_;
  std::vector<double> expectedUser_;
  std::vector<Matrix4d> expectedModel_;
  Pose compiled_;
  std::vector<Sampling::Matrix4> compiledModel_;
};

// What was compared at one time, for an observer: the source's local
// matrices as the runtime would hold them, and the model-space positions.
ComparedSample comparedSample(float time, uint32_t frame, const Comparison& comparison) {
  ComparedSample sample{time, frame, {}, comparison.compiled().joints, {}, {}};
  for (const Matrix4d& local : comparison.expectedLocal()) sample.sourceLocal.push_back(toJointPose(decompose(local)));
  for (const Matrix4d& m : comparison.expectedModel())
    sample.sourcePosition.push_back({static_cast<float>(m[12]), static_cast<float>(m[13]), static_cast<float>(m[14])});
  for (const Sampling::Matrix4& m : comparison.compiledModel()) sample.compiledPosition.push_back({m[12], m[13], m[14]});
  return sample;
}

// ---------------------------------------------------------------- does the clip belong to the source?

// The clip's frames span the source's keys to within half a frame (the
// compiler rounds the frame count), whatever the grid of the keys.
void requireSameSpan(const SourceDocument& source, const Sampling::Clip& clip) {
  const double sourceSpan = static_cast<double>(source.lastTime()) - source.firstTime();
  const double clipSpan = clipEndTime(clip);
  const double period = clip.samplePeriod;
  const double allowed = 0.5 * period * (1.0 + 1e-3) + 1e-6;
  if (std::fabs(clipSpan - sourceSpan) <= allowed) return;
  Tools::errorMessage("Error: the animation lasts %.6g s (%u frames of %.6g s) where the keys of %s span %.6g s; it "
                      "was not compiled from it\n",
                      clipSpan, clip.numFrames, period, source.path().c_str(), sourceSpan);
  Tools::raiseError(ERROR_FRAME_COUNT);
}

// A clip with keys where the source has none was compiled from something
// else.
void requireTracksOfSource(const SourceDocument& source, const Sampling::Clip& clip) {
  for (size_t j = 0; j < clip.rotations.size(); ++j) {
    const bool compiled = !clip.rotations[j].empty() || (j < clip.translations.size() && !clip.translations[j].empty()) ||
                          (j < clip.scales.size() && !clip.scales[j].empty());
    if (compiled && !source.hasJoint(j)) {
      Tools::errorMessage("Error: the animation has keys for joint '%s', which the source does not animate\n",
                          source.jointNames()[j].c_str());
      Tools::raiseError(ERROR_FOREIGN_TRACK);
    }
  }
  for (size_t c = 0; c < clip.userChannels.size(); ++c) {
    if (!clip.userChannels[c].empty() && !source.hasUserChannel(c)) {
      Tools::errorMessage("Error: the animation has keys for user channel '%s', which the source does not animate\n",
                          source.userChannelNames()[c].c_str());
      Tools::raiseError(ERROR_FOREIGN_TRACK);
    }
  }
}

// A document of another rig: joints, none of them the skeleton's, and no
// user channel either.
void requireSharedJoints(const SourceDocument& document, const Tools::Skeleton& bind) {
  if (document.documentJointCount() == 0 || document.animatesAnything() || bind.jointNameHashes.empty()) return;
  Tools::errorMessage("Error: none of the %zu joints of %s is in the skeleton (the first: '%s')\n",
                      document.documentJointCount(), document.path().c_str(),
                      document.jointsNotInSkeleton().empty() ? "" : document.jointsNotInSkeleton().front().c_str());
  Tools::raiseError(ERROR_FOREIGN_JOINT);
}

const char* optionFor(ClipKind kind) {
  switch (kind) {
    case ClipKind::Absolute: return "neither -base nor -selfadditive";
    case ClipKind::Additive: return "-base <document>";
    case ClipKind::SelfAdditive: return "-selfadditive";
  }
  return "";
}

const char* compiledWith(ClipKind kind) {
  switch (kind) {
    case ClipKind::Absolute: return "-anim";
    case ClipKind::Additive: return "-additiveanim";
    case ClipKind::SelfAdditive: return "-selfadditiveanim";
  }
  return "";
}

// Up to KIND_FRAMES of the frames, evenly spread from the first to the last:
// enough to tell one kind of clip from another.
std::vector<Sample> spreadFrames(const std::vector<Sample>& frames) {
  constexpr size_t KIND_FRAMES = 256;
  if (frames.size() <= KIND_FRAMES) return frames;
  std::vector<Sample> spread;
  for (size_t i = 0; i < KIND_FRAMES; ++i) spread.push_back(frames[i * (frames.size() - 1) / (KIND_FRAMES - 1)]);
  return spread;
}

// Largest object-space error of the clip read as `kind`, at its frames.
double errorAsKind(const CheckInputs& inputs, ClipKind kind, const std::vector<Sample>& frames) {
  Comparison comparison(inputs, kind);
  double largest = 0.0;
  for (const Sample& sample : frames) {
    comparison.at(sample);
    const double e = comparison.largestObjectError(inputs.shell);
    if (!(e <= largest)) largest = e;
  }
  return largest;
}

// An additive clip read as an absolute one (or the other way round) is off
// by whole poses: such a report would only mislead. When another kind of
// clip the inputs allow fits at least ten times better, the clip is refused
// with the option that fits.
void requireKindThatFits(const CheckInputs& inputs, const std::vector<Sample>& frames) {
  // Both readings are compared at the clip's frames, where the clip holds
  // what the compiler sampled.
  const double stated = errorAsKind(inputs, inputs.kind, frames);
  if (!(stated > 1e-4 * inputs.shell) || !std::isfinite(stated)) return;
  std::vector<ClipKind> others;
  for (ClipKind kind : {ClipKind::Absolute, ClipKind::SelfAdditive, ClipKind::Additive}) {
    if (kind == inputs.kind || (kind == ClipKind::Additive && inputs.base == nullptr)) continue;
    others.push_back(kind);
  }
  for (ClipKind other : others) {
    const double error = errorAsKind(inputs, other, frames);
    if (!(error * 10.0 < stated)) continue;
    Tools::errorMessage("Error: the animation fits %s as %s clip (object-space error %.6g) far better than as %s clip "
                        "(%.6g): it was compiled with %s; check it with %s\n",
                        inputs.source.path().c_str(), other == ClipKind::Absolute ? "an absolute" : other == ClipKind::Additive ? "an additive" : "a self-additive",
                        error, inputs.kind == ClipKind::Absolute ? "an absolute" : inputs.kind == ClipKind::Additive ? "an additive" : "a self-additive",
                        stated, compiledWith(other), optionFor(other));
    Tools::raiseError(ERROR_WRONG_KIND);
  }
}

// An additive clip holds no change as a zero translation: a joint whose
// clip translation is the one key (0, 0, 0) where the source's translation
// is not zero is an additive clip read as an absolute one, whatever the other
// readings give (an additive clip made on another document's motion fits
// neither).
void requireAbsoluteTranslations(const CheckInputs& inputs) {
  if (inputs.kind != ClipKind::Absolute) return;
  const Sampling::Clip& clip = inputs.clip;
  const size_t joints = inputs.bind.jointNameHashes.size();
  std::vector<Matrix4d> local(joints, Matrix4d{});
  std::vector<double> user(inputs.bind.userChannels.size(), 0.0);
  inputs.source.evaluate(inputs.source.firstTime(), local, user);
  for (size_t j = 0; j < joints && j < clip.translations.size(); ++j) {
    const Sampling::Track& track = clip.translations[j];
    if (!inputs.source.hasJoint(j) || track.keyCount != 1 || track.firstKey >= clip.keys.size()) continue;
    const Float4& value = clip.keys[track.firstKey].value;
    if (value[0] != 0.0f || value[1] != 0.0f || value[2] != 0.0f) continue;
    const double length = std::sqrt(local[j][12] * local[j][12] + local[j][13] * local[j][13] + local[j][14] * local[j][14]);
    // A translation that compression could have rounded to zero is no sign.
    if (!(length > std::max(1e-3, 0.05 * inputs.shell))) continue;
    Tools::errorMessage("Error: the animation holds joint '%s' at translation (0, 0, 0) where %s has it at (%.6g, "
                        "%.6g, %.6g): it is an additive clip (-additiveanim or -selfadditiveanim); check it with "
                        "-base <document> or -selfadditive\n",
                        inputs.source.jointNames()[j].c_str(), inputs.source.path().c_str(), local[j][12], local[j][13],
                        local[j][14]);
    Tools::raiseError(ERROR_WRONG_KIND);
  }
}

}  // namespace

const char* clipKindName(ClipKind kind) {
  switch (kind) {
    case ClipKind::Absolute: return "absolute";
    case ClipKind::Additive: return "additive";
    case ClipKind::SelfAdditive: return "self-additive";
  }
  return "";
}

double rotationAngleDegrees(const Float4& a, const Float4& b) {
  double p[4];
  double q[4];
  double lengthP = 0.0;
  double lengthQ = 0.0;
  for (int i = 0; i < 4; ++i) {
    p[i] = a[i];
    q[i] = b[i];
    lengthP += p[i] * p[i];
    lengthQ += q[i] * q[i];
  }
  lengthP = std::sqrt(lengthP);
  lengthQ = std::sqrt(lengthQ);
  double dot = 0.0;
  for (int i = 0; i < 4; ++i) {
    p[i] /= lengthP;
    q[i] /= lengthQ;
    dot += p[i] * q[i];
  }
  if (dot < 0.0)
    for (double& c : q) c = -c;
  double difference = 0.0;
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    difference += (p[i] - q[i]) * (p[i] - q[i]);
    sum += (p[i] + q[i]) * (p[i] + q[i]);
  }
  // The quaternions are half the rotation angle apart on the unit sphere.
  const double radians = 4.0 * Tools::atan2Double(std::sqrt(difference), std::sqrt(sum));
  return radians * DEGREES_PER_RADIAN;
}

std::vector<size_t> jointsWorstFirst(const Accuracy& accuracy) {
  std::vector<size_t> order(accuracy.jointErrors.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return accuracy.jointErrors[a].object.max > accuracy.jointErrors[b].object.max;
  });
  return order;
}

Accuracy measureAccuracy(const CheckInputs& inputs, uint64_t fileBytes, const SampleObserver& observer) {
  const Sampling::Clip& clip = inputs.clip;
  SourceDocument& source = inputs.source;
  requireSharedJoints(source, inputs.bind);
  if (inputs.base != nullptr) requireSharedJoints(*inputs.base, inputs.bind);
  requireSameSpan(source, clip);
  requireTracksOfSource(source, clip);
  requireAbsoluteTranslations(inputs);
  requireKindThatFits(inputs, spreadFrames(measuredTimes(source, clip, 1, true)));

  Accuracy accuracy;
  accuracy.kind = inputs.kind;
  accuracy.additive = inputs.kind != ClipKind::Absolute;
  accuracy.frames = clip.numFrames;
  accuracy.samplePeriod = clip.samplePeriod;
  accuracy.joints = static_cast<uint32_t>(clip.rotations.size());
  accuracy.userChannels = static_cast<uint32_t>(clip.userChannels.size());
  accuracy.fileBytes = fileBytes;
  accuracy.rawBytes = uint64_t{accuracy.joints} * accuracy.frames * 10 * 4 + uint64_t{accuracy.userChannels} * accuracy.frames * 4;
  accuracy.shell = inputs.shell;
  accuracy.unitName = source.document().unit().name;
  accuracy.unitMeters = source.document().unit().meters;
  accuracy.sourceKeyTimes = static_cast<uint32_t>(source.keyTimes().size());
  accuracy.jointErrors.resize(accuracy.joints);
  for (size_t j = 0; j < accuracy.joints; ++j) accuracy.jointErrors[j].name = source.jointNames()[j];
  accuracy.userChannelErrors.resize(accuracy.userChannels);
  for (size_t c = 0; c < accuracy.userChannels; ++c) accuracy.userChannelErrors[c].name = source.userChannelNames()[c];

  // SUB_STEPS times per frame, fewer when the per-joint errors over time would
  // not fit in memory; the source's key times always.
  constexpr uint64_t ERRORS_KEPT = uint64_t{1} << 25;
  const uint64_t perStep = std::max<uint64_t>(1, uint64_t{accuracy.joints} * std::max<uint32_t>(1, clip.numFrames));
  accuracy.subSteps = static_cast<uint32_t>(std::clamp<uint64_t>(ERRORS_KEPT / perStep, 1, SUB_STEPS));
  const std::vector<Sample> samples = measuredTimes(source, clip, accuracy.subSteps, false);
  accuracy.objectErrorOverTime.assign(accuracy.joints, std::vector<float>(samples.size(), 0.0f));

  // Every measure at one time, recorded where it is the largest so far; the
  // object-space errors per joint are left in `objectErrors`, the user
  // channels' in `userErrors`.
  Comparison comparison(inputs, inputs.kind);
  std::vector<double> objectErrors(accuracy.joints, 0.0);
  std::vector<double> userErrors(accuracy.userChannels, 0.0);
  const auto measure = [&](const Sample& sample) {
    const uint32_t frame = nearestFrame(clip, sample.clipTime);
    const float time = sample.clipTime;
    comparison.at(sample);
    const Pose& compiled = comparison.compiled();
    double largest = 0.0;
    for (size_t j = 0; j < accuracy.joints; ++j) {
      JointAccuracy& joint = accuracy.jointErrors[j];
      const Decomposed expected = decompose(comparison.expectedLocal()[j]);
      const JointPose& c = compiled.joints[j];
      record(joint.rotationDegrees, angleDegrees(expected.rotation, c.rotation), frame, time);
      double translation = 0.0;
      double scale = 0.0;
      for (int i = 0; i < 3; ++i) {
        const double dt = expected.translation[i] - static_cast<double>(c.translation[i]);
        translation += dt * dt;
        const double ds = std::fabs(expected.scale[i] - static_cast<double>(c.scale[i]));
        if (!(ds <= scale)) scale = ds;
      }
      record(joint.translation, std::sqrt(translation), frame, time);
      record(joint.scale, scale, frame, time);
      const double object = shellError(comparison.expectedModel()[j], comparison.compiledModel()[j], inputs.shell);
      record(joint.object, object, frame, time);
      objectErrors[j] = object;
      if (!(object <= largest)) largest = object;
    }
    record(sample.isKey ? accuracy.maxObjectAtKeys : accuracy.maxObjectBetweenKeys, largest, frame, time);
    if (observer) observer(comparedSample(time, frame, comparison));
    for (size_t c = 0; c < accuracy.userChannels; ++c) {
      const double error = std::fabs(comparison.expectedUser()[c] - static_cast<double>(compiled.userValues[c]));
      record(accuracy.userChannelErrors[c].value, error, frame, time);
      userErrors[c] = error;
    }
  };

  std::vector<std::vector<float>> userErrorOverTime(accuracy.userChannels, std::vector<float>(samples.size(), 0.0f));
  for (size_t k = 0; k < samples.size(); ++k) {
    const Sample& sample = samples[k];
    accuracy.sampleTimes.push_back(sample.clipTime);
    accuracy.sampleFrames.push_back(nearestFrame(clip, sample.clipTime));
    accuracy.sampleIsKey.push_back(sample.isKey ? 1 : 0);
    measure(sample);
    for (size_t j = 0; j < accuracy.joints; ++j) accuracy.objectErrorOverTime[j][k] = static_cast<float>(objectErrors[j]);
    for (size_t c = 0; c < accuracy.userChannels; ++c) userErrorOverTime[c][k] = static_cast<float>(userErrors[c]);
  }

  // The grid finds where each error peaks to within a fraction of a frame;
  // around the worst measured time of the worst joints and user channels a
  // search between the neighbouring times finds the peak itself.
  const float first = source.firstTime();
  const auto refine = [&](const std::vector<float>& errors, const std::function<double()>& errorOfInterest) {
    if (errors.empty()) return;
    const size_t k = static_cast<size_t>(std::max_element(errors.begin(), errors.end()) - errors.begin());
    if (!(errors[k] > 0.0f)) return;
    double low = accuracy.sampleTimes[k > 0 ? k - 1 : k];
    double high = accuracy.sampleTimes[k + 1 < samples.size() ? k + 1 : k];
    if (!(high > low)) return;
    const auto at = [&](double u) {
      const float clipTime = static_cast<float>(u);
      measure({first + clipTime, clipTime, false});
      return errorOfInterest();
    };
    constexpr double RATIO = 0.6180339887498949;
    double x1 = high - RATIO * (high - low);
    double x2 = low + RATIO * (high - low);
    double f1 = at(x1);
    double f2 = at(x2);
    for (int step = 0; step < REFINE_STEPS; ++step) {
      if (f1 < f2) {
        low = x1;
        x1 = x2;
        f1 = f2;
        x2 = low + RATIO * (high - low);
        f2 = at(x2);
      } else {
        high = x2;
        x2 = x1;
        f2 = f1;
        x1 = high - RATIO * (high - low);
        f1 = at(x1);
      }
    }
  };
  std::vector<size_t> order(accuracy.joints);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return accuracy.jointErrors[a].object.max > accuracy.jointErrors[b].object.max; });
  for (size_t i = 0; i < order.size() && i < REFINED; ++i) {
    const size_t j = order[i];
    refine(accuracy.objectErrorOverTime[j], [&] { return objectErrors[j]; });
  }
  for (size_t c = 0; c < accuracy.userChannels && c < REFINED; ++c)
    refine(userErrorOverTime[c], [&] { return userErrors[c]; });

  for (size_t j = 0; j < accuracy.joints; ++j) {
    const JointAccuracy& joint = accuracy.jointErrors[j];
    if (joint.object.max > accuracy.maxObject.max) accuracy.worstJoint = j;
    record(accuracy.maxObject, joint.object.max, joint.object.frame, joint.object.time);
    record(accuracy.maxRotationDegrees, joint.rotationDegrees.max, joint.rotationDegrees.frame,
           joint.rotationDegrees.time);
    record(accuracy.maxTranslation, joint.translation.max, joint.translation.frame, joint.translation.time);
    record(accuracy.maxScale, joint.scale.max, joint.scale.frame, joint.scale.time);
  }
  for (size_t c = 0; c < accuracy.userChannels; ++c) {
    const ErrorAt& value = accuracy.userChannelErrors[c].value;
    if (value.max > accuracy.maxUser.max) accuracy.worstUserChannel = c;
    record(accuracy.maxUser, value.max, value.frame, value.time);
  }

  return accuracy;
}

}  // namespace Zent::Check
