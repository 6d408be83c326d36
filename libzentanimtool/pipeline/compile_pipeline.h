#pragma once
// The four compile modes in memory, each taking one settings value and the
// compile's hash list: inputs from files or bytes, the binary (and its
// report) as bytes. The public API and the programs' file modes stand on
// these.
#include <cstdint>
#include <string>
#include <vector>

#include "libzentanimtool/animation/compile_animation.h"
#include "libzentanimtool/core/compression_info.h"
#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/skeleton.h"
#include "zentanim/compile.h"
#include "libzentanimtool/scene/document.h"

namespace Zent::Pipeline {

// What the settings mean for the writers.
bool isBigEndian(const CompileSettings& settings);
uint32_t simdWidth(const CompileSettings& settings);
Tools::CompressionInfo compressionInfo(const CompileSettings& settings);

// Loads a document from its file or bytes, with the curves of the animation
// `animation` chooses (empty: the default); false with lastError() as for
// Import::loadSceneDocument.
bool loadDocument(Scene::Document& document, const Source& source, const std::string& animation = {});

// Which animation a skeleton's base pose is sampled from, and the joints it
// leaves out (CompileSettings::animation and ::excludedJoints).
struct SkeletonChoice {
  std::string animation;
  std::vector<std::string> excludedJoints;
};

// Loads the document (its reason and "skeleton(214)" when it cannot) and
// extracts the skeleton; returns the joint names in joint order.
std::vector<std::string> extractSkeleton(const Source& document, const std::string& locomotionJoint,
                                         float basePoseTime, bool verbose, Tools::HashList& hashes,
                                         Tools::Skeleton& skeleton, const SkeletonChoice& choice = {},
                                         std::vector<std::string>* externalFiles = nullptr);

// The modes. Each adds the files its documents read besides themselves (a
// glTF document's buffer files) to externalFiles, when given, so that a
// build knows everything an output depends on.
std::vector<uint8_t> compileSkeletonBytes(const Source& document, const CompileSettings& settings,
                                          Tools::HashList& hashes, std::vector<std::string>* externalFiles = nullptr);
Tools::CompiledAnimation compileAnimationBytes(const Source& document, const Source& skeleton,
                                               const CompileSettings& settings, Tools::HashList& hashes,
                                               std::vector<std::string>* externalFiles = nullptr);
// Self-additive when base and document are one document (read twice); the
// base document's clip is settings.baseAnimation, a self-additive clip's
// base is its own clip.
Tools::CompiledAnimation compileAdditiveAnimationBytes(const Source& baseDocument, const Source& document,
                                                       const Source& skeleton, bool selfAdditive,
                                                       const CompileSettings& settings, Tools::HashList& hashes,
                                                       std::vector<std::string>* externalFiles = nullptr);

}  // namespace Zent::Pipeline
