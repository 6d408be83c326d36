#pragma once
// A source document as the check reads it: loaded on its own, its joints and
// morph weights bound to the bind skeleton's joints and user channels by
// name, and its curves evaluated with their own interpolation at any time.
// Nothing of the compiler's extraction is used (no sample-time grid, no
// sampled keys): what the document means at a time is the value of its
// curves at that time and the product of each node's transforms.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libzentanimtool/core/skeleton.h"
#include "libzentanimtool/scene/document.h"

namespace Zent::Check {

// 4x4 matrix in double precision, by columns (element [column * 4 + row]),
// translation in the fourth column.
using Matrix4d = std::array<double, 16>;

class SourceDocument {
 public:
  // Loads the document at `path` with the clip `animation` names (empty: the
  // document's default, as for a compile); when it cannot be loaded prints the
  // reader's reason and "<failureLine><path>" on standard error and raises
  // `identifier`.
  // Joints of `excludedJoints` are left out with the joints below them, as a
  // compile with the same list leaves them out.
  SourceDocument(const std::string& path, const std::string& animation, const Tools::Skeleton& bind,
                 const char* failureLine, const char* identifier, const std::vector<std::string>& excludedJoints = {});
  ~SourceDocument();
  SourceDocument(const SourceDocument&) = delete;
  SourceDocument& operator=(const SourceDocument&) = delete;

  const std::string& path() const { return path_; }
  const Scene::Document& document() const { return *document_; }

  // Whether bind joint j / user channel c is in the document.
  bool hasJoint(size_t j) const { return joints_[j].node != nullptr; }
  bool hasUserChannel(size_t c) const { return channels_[c] != nullptr; }
  bool animatesAnything() const;

  // Names for the report: the document's node name, or "joint <index>
  // (0x<hash>)"; "controller/target geometry", or "channel <index> (0x<hash>)".
  const std::vector<std::string>& jointNames() const { return jointNames_; }
  const std::vector<std::string>& userChannelNames() const { return userChannelNames_; }
  // The document's joints that the skeleton does not have.
  const std::vector<std::string>& jointsNotInSkeleton() const { return jointsNotInSkeleton_; }
  size_t documentJointCount() const { return documentJoints_.size(); }
  const std::vector<Scene::Node*>& documentJoints() const { return documentJoints_; }

  // Every key time of the curves that drive a bound joint or user channel,
  // ascending, each once; for a chosen clip with a time span (a COLLADA
  // <animation_clip>), its start, the key times inside it and its end. The
  // clip starts at the first of them.
  const std::vector<float>& keyTimes() const { return keyTimes_; }
  // Whether a bound curve has a STEP segment: the document jumps at some of
  // its key times.
  bool hasSteps() const { return hasSteps_; }
  float firstTime() const { return keyTimes_.empty() ? 0.0f : keyTimes_.front(); }
  float lastTime() const { return keyTimes_.empty() ? 0.0f : keyTimes_.back(); }

  // The local matrix of every bound joint and the value of every bound user
  // channel at document time t; entries of unbound ones are left alone.
  void evaluate(float t, std::vector<Matrix4d>& localMatrices, std::vector<double>& userValues);

 private:
  struct BoundJoint {
    Scene::Node* node = nullptr;
    std::vector<Scene::AnimatedObject*> animated;
    std::optional<Scene::LocalMatrixSampler> matrix;
  };

  std::string path_;
  std::unique_ptr<Scene::Document> document_;
  std::vector<Scene::Node*> documentJoints_;
  std::vector<BoundJoint> joints_;                 // per bind joint
  std::vector<Scene::AnimatedObject*> channels_;   // per bind user channel
  std::vector<float> keyTimes_;
  bool hasSteps_ = false;
  std::vector<std::string> jointNames_;
  std::vector<std::string> userChannelNames_;
  std::vector<std::string> jointsNotInSkeleton_;
};

}  // namespace Zent::Check
