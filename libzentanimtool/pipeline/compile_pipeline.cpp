/*
 * Turns documents and a bind skeleton, from files or memory, into binary skeletons and animations.
 * Skeleton compiles load the scene, extract and check the skeleton, then write it; animation
 * compiles read the bind skeleton first, sample the document against it and pass the keys to the
 * compiler, either directly or under an error budget. The additive path samples two documents and
 * compiles their difference. The caller's hash list is passed along through the extraction, and
 * load failures print their reason before raising an identifier that tells which input failed.
 * Small translators turn the one settings value into what each stage takes.
 */
#include "libzentanimtool/pipeline/compile_pipeline.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/file_io.h"
#include "libzentanimtool/core/file_writer.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/core/output_file.h"
#include "libzentanimtool/skeleton/base_pose_check.h"
#include "libzentanimtool/skeleton/custom_data.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "libzentanimtool/skeleton/user_channel_file.h"
#include "libzentanimtool/extract/additive_animation.h"
#include "libzentanimtool/extract/animation_extraction.h"
#include "libzentanimtool/import/load_scene.h"
#include "libzentanimtool/extract/skeleton_extraction.h"

namespace Zent::Pipeline {
namespace {

// A document that cannot be loaded: the reader's reason, the fixed line, the
// identifier.
[[noreturn]] void documentFailure(const Scene::Document& document, const char* line, const Source& source,
                                  const char* identifier) {
  // The raise has to come last: it does not return, so both messages must be out before it.
  Tools::reasonMessage("%s\n", document.lastError().c_str());
  Tools::errorMessage("%s%s\n", line, source.name.c_str());
  Tools::raiseError(identifier);
}

// The bind skeleton, read from its file or bytes; identifier names the mode's
// failure when the file cannot be read.
Tools::Skeleton readBindSkeleton(const Source& source, const char* identifier) {
  std::optional<std::vector<uint8_t>> bytes;
  std::string reason;
  if (source.inMemory) {
    const uint8_t* data = static_cast<const uint8_t*>(source.data);
    // A null pointer counts as zero bytes whatever size says, which avoids arithmetic on null. The
    // optional is still set, so empty input goes on to the skeleton parser instead of the file
    // failure below.
    bytes.emplace(data, data + (data ? source.size : 0));
  } else {
    // A file that is not a skeleton is refused by its magic before the rest
    // of it is read.
    const Tools::LeadingBytesCheck magic = Tools::skeletonLeadingBytes();
    bytes = Tools::readWholeFile(source.name, &reason, &magic);
  }
  if (!bytes) {
    Tools::reasonMessage("%s\n", reason.c_str());
    Tools::errorMessage("Failed to load input skeleton file: %s\n", source.name.c_str());
    Tools::raiseError(identifier);
  }
  Tools::Skeleton skeleton;
  Tools::readSkeletonBinary(bytes->data(), bytes->size(), skeleton);
  return skeleton;
}

// Loads one animation document, builds its scene skeleton and extracts its
// animation against the bind skeleton. With jointNames, also the document's
// name of every bind-skeleton joint (empty for those it does not have).
Tools::Animation extractDocumentAnimation(const Source& source, const char* failureLine, const char* identifier,
                                          const Tools::Skeleton& bindSkeleton, const CompileSettings& settings,
                                          Tools::HashList& hashes, Extract::WarningPrinter& warnings,
                                          std::vector<std::string>* jointNames = nullptr,
                                          const Extract::SamplingLimits& limits = Extract::SamplingLimits{}) {
  Scene::Document document;
  // The source's own clip wins over the settings' clip, so the base and the animation of an
  // additive compile can use different clips.
  if (!loadDocument(document, withClip(source, settings))) documentFailure(document, failureLine, source, identifier);
  // The warnings come first: they may explain a failure of the extraction.
  if (document.sceneRoot() != nullptr) {
    // A document without a scene root skips only the warnings; the extraction below is still
    // called.
    const std::vector<Scene::Node*> joints = Extract::collectJoints(document.sceneRoot());
    warnings.print(source.name, Extract::documentWarnings(document, joints, Extract::WarningUse::Animation));
    warnings.print(source.name, Extract::bindingWarnings(document, joints, bindSkeleton));
  }
  Extract::ExtractionSettings extraction = animationExtractionSettings(settings);
  extraction.limits = limits;
  const Extract::ExtractedSkeleton scene = Extract::extractSkeletonFromDocument(document, extraction, hashes);
  // Names are put in bind skeleton order here, while the scene skeleton they belong to is at hand;
  // later stages index them by bind joint.
  if (jointNames) *jointNames = bindJointNames(bindSkeleton, scene.skeleton, scene.jointNames);
  return Extract::extractAnimation(document, bindSkeleton, scene.skeleton, extraction, hashes);
}

// The animation is moved in: it becomes the compiler's working copy.
Tools::CompiledAnimation compileExtracted(Tools::Animation animation, const Tools::Skeleton& bindSkeleton,
                                          const CompileSettings& settings) {
  return Tools::compileAnimationToMemory(std::move(animation), bindSkeleton, animationCompileSettings(settings));
}

// The compile of an animation under settings.errorBudget.
Tools::CompiledAnimation compileWithinBudget(const Tools::Animation& animation, const Tools::Skeleton& bindSkeleton,
                                             const CompileSettings& settings, std::vector<std::string> jointNames,
                                             Budget::AdditiveBase base = {}) {
  // Precondition: errorBudget is set, which both callers test before calling.
  const ErrorBudget& budget = *settings.errorBudget;
  Budget::ErrorLimits limits = budgetLimits(budget, bindSkeleton);
  Budget::BudgetTarget target;
  target.compile = animationCompileSettings(settings);
  target.base = base;
  // The names move into the target and are read from there again when the summary is built, so the
  // target must stay alive until then.
  target.jointNames = std::move(jointNames);
  Budget::BudgetOutcome outcome = Budget::compileWithinBudget(animation, bindSkeleton, limits, target);
  // Moves only the binary result out; the worst errors, settings and compile count are still read
  // from outcome below.
  Tools::CompiledAnimation compiled = std::move(outcome.compiled);
  Tools::BudgetSummary summary;
  // Falls back to a numbered label when the list is too short or the name is empty: index 5
  // without a name gives "joint 5".
  auto nameOf = [](const std::vector<std::string>& names, uint32_t index, const char* what) {
    if (index < names.size() && !names[index].empty()) return names[index];
    return std::string(what) + " " + std::to_string(index);
  };
  summary.worstError = outcome.worstJoint.error;
  summary.worstJoint = nameOf(target.jointNames, outcome.worstJoint.index, "joint");
  summary.worstFrame = outcome.worstJoint.frame;
  if (!animation.userChannelAnimations.empty()) {
    summary.worstUserChannelError = outcome.worstUserChannel.error;
    summary.worstUserChannel = nameOf(target.userChannelNames, outcome.worstUserChannel.index, "user channel");
    summary.worstUserChannelFrame = outcome.worstUserChannel.frame;
  }
  summary.compressionTypes = outcome.settings.compression.compressionTypes;
  summary.compiles = outcome.compiles;
  compiled.budget = summary;
  return compiled;
}

}  // namespace

// Matches by name hash instead of position, because the two skeletons may order their joints
// differently. If the bind skeleton holds hashes A, B and the scene holds only B, named hip, the
// result is an empty string and then hip. The map stores pointers into sceneNames, which outlives
// it.
std::vector<std::string> bindJointNames(const Tools::Skeleton& bindSkeleton, const Tools::Skeleton& scene,
                                        const std::vector<std::string>& sceneNames) {
  // The loop stops at the shorter of the two lists, and emplace ignores a repeated hash, so the
  // first joint with it supplies the name.
  std::unordered_map<uint32_t, const std::string*> byHash;
  for (size_t j = 0; j < sceneNames.size() && j < scene.jointNameHashes.size(); ++j)
    byHash.emplace(scene.jointNameHashes[j], &sceneNames[j]);
  std::vector<std::string> names(bindSkeleton.jointNameHashes.size());
  for (size_t j = 0; j < names.size(); ++j) {
    auto found = byHash.find(bindSkeleton.jointNameHashes[j]);
    if (found != byHash.end()) names[j] = *found->second;
  }
  return names;
}

// The overall limit is the starting point for each joint and named joints then override it. With
// maxError 0.01 and one entry giving hand 0.002, on three joints with hand last, the list becomes
// 0.01, 0.01, 0.002. A later entry for the same joint replaces an earlier one.
Budget::ErrorLimits budgetLimits(const ErrorBudget& budget, const Tools::Skeleton& bindSkeleton) {
  Budget::ErrorLimits limits;
  limits.maxError = budget.maxError;
  limits.shell = budget.shell;
  limits.userChannelError = budget.userChannelError.value_or(budget.maxError);
  if (budget.jointErrors.empty()) return limits;
  limits.jointMaxErrors.assign(bindSkeleton.jointNameHashes.size(), budget.maxError);
  for (const JointErrorLimit& joint : budget.jointErrors) {
    const uint32_t hash = Tools::nameHash(joint.joint);
    bool found = false;
    // The scan does not stop at the first match: joints that share the hash all get the limit.
    for (size_t j = 0; j < bindSkeleton.jointNameHashes.size(); ++j) {
      if (bindSkeleton.jointNameHashes[j] != hash) continue;
      limits.jointMaxErrors[j] = joint.maxError;
      found = true;
    }
    if (!found) {
      Tools::errorMessage("Error: the error budget names joint '%s', which the skeleton does not have\n",
                          joint.joint.c_str());
      Tools::raiseError("libzentanimtool_budget(4)");
    }
  }
  return limits;
}

bool isBigEndian(const CompileSettings& settings) { return settings.platform == Platform::Bex; }

uint32_t simdWidth(const CompileSettings& settings) { return settings.platform == Platform::Kyte ? 2 : 4; }

// Starts from the defaults of CompressionInfo and overwrites only what the settings specify, so an
// unset tolerance or default compression leaves those fields as constructed.
Tools::CompressionInfo compressionInfo(const CompileSettings& settings) {
  Tools::CompressionInfo info;
  if (settings.compression != Compression::Default) {
    const uint32_t type =
        settings.compression == Compression::Bitpacked ? Tools::COMPRESSION_TYPE_BITPACKED : Tools::COMPRESSION_TYPE_NONE;
    info.compressionTypes = Tools::PerKind<uint32_t>::all(type);
  }
  if (settings.tolerance) info.defaultTolerances = Tools::PerKind<float>::all(*settings.tolerance);
  // Has to come before the platform test below: off BEX a requested size is overwritten with 0.
  if (settings.bufferSize) info.maxEvalBufferSize = *settings.bufferSize;
  // 0: no limit; only BEX bounds the evaluation buffer.
  if (!isBigEndian(settings)) info.maxEvalBufferSize = 0;
  return info;
}

Tools::AnimationCompileSettings animationCompileSettings(const CompileSettings& settings) {
  Tools::AnimationCompileSettings compile;
  compile.bigEndian = isBigEndian(settings);
  compile.stats = settings.stats;
  compile.compression = compressionInfo(settings);
  compile.optimize = settings.optimize;
  compile.optimizerTolerance = settings.optimizerTolerance;
  return compile;
}

Extract::ExtractionSettings skeletonExtractionSettings(const CompileSettings& settings) {
  Extract::ExtractionSettings extraction;
  extraction.locomotionJoint = settings.locomotionJoint;
  extraction.basePoseTime = settings.basePoseTime;
  extraction.verbose = settings.verbose;
  extraction.excludedJoints = settings.excludedJoints;
  return extraction;
}

Extract::ExtractionSettings animationExtractionSettings(const CompileSettings& settings) {
  Extract::ExtractionSettings extraction = skeletonExtractionSettings(settings);
  // Written after the shared settings are copied, so a base pose time meant for skeleton compiles
  // has no effect on animations.
  extraction.basePoseTime = 0.0f;
  return extraction;
}

Source withClip(const Source& source, const CompileSettings& settings) {
  return source.animation.empty() ? source.withAnimation(settings.animation) : source;
}

bool loadDocument(Scene::Document& document, const Source& source, const Import::AnimationScope& scope) {
  if (source.inMemory)
    return Import::loadSceneDocument(source.data, source.size, source.name, document, source.animation, scope);
  return Import::loadSceneDocument(source.name, document, source.animation, scope);
}

Extract::ExtractedSkeleton extractSkeleton(const Source& source, const Extract::ExtractionSettings& settings,
                                           Tools::HashList& hashes, Extract::WarningPrinter* warnings) {
  if (settings.verbose) Tools::outputMessage("Loading Skeleton: %s\n", source.name.c_str());
  Scene::Document document;
  // Of the animation only the base pose is wanted.
  if (!loadDocument(document, source, Import::AnimationScope{settings.basePoseTime}))
    documentFailure(document, "Failed to load input skeleton file: ", source, "skeleton(214)");
  if (warnings != nullptr && document.sceneRoot() != nullptr) {
    const std::vector<Scene::Node*> joints = Extract::collectJoints(document.sceneRoot());
    warnings->print(source.name, Extract::documentWarnings(document, joints, Extract::WarningUse::Skeleton));
    if (joints.empty())
      warnings->print(source.name, {"the scene has no joints (no node of type JOINT, no glTF skin): the skeleton is "
                                    "empty and no animation can be bound to it"});
  }
  return Extract::extractSkeletonFromDocument(document, settings, hashes);
}

std::vector<uint8_t> compileSkeletonBytes(const Source& document, const CompileSettings& settings,
                                          Tools::HashList& hashes) {
  Extract::WarningPrinter warnings;
  Extract::ExtractedSkeleton extracted =
      extractSkeleton(withClip(document, settings), skeletonExtractionSettings(settings), hashes, &warnings);
  Tools::Skeleton& skeleton = extracted.skeleton;
  const std::vector<std::string>& names = extracted.jointNames;
  Tools::checkBasePoses(skeleton, names);

  if (!settings.userChannelFile.empty()) {
    // A user channel file replaces whatever list the skeleton had, and the separate count must be
    // kept equal to the list's size.
    skeleton.userChannels = Tools::parseUserChannelFile(settings.userChannelFile, hashes);
    skeleton.numUserChannels = static_cast<uint32_t>(skeleton.userChannels.size());
  }

  // The table holds a raw pointer to this entry, so the entry must live until the skeleton is
  // written. It is built in any case and only handed to the writer when jointNames is set.
  Tools::CustomDataJointNames jointNamesEntry(names);
  Tools::CustomDataTable table;
  table.entries.push_back(&jointNamesEntry);

  Tools::FileWriter writer(isBigEndian(settings));
  Tools::writeSkeletonBinary(writer, skeleton, simdWidth(settings), settings.jointNames ? &table : nullptr, &hashes);
  return writer.bytes();
}

Tools::CompiledAnimation compileAnimationBytes(const Source& document, const Source& skeleton,
                                               const CompileSettings& settings, Tools::HashList& hashes) {
  // The bind skeleton is read before the document, so a bad skeleton fails before the document is
  // loaded.
  const Tools::Skeleton bindSkeleton = readBindSkeleton(skeleton, "animation(442)");
  if (settings.verbose) Tools::outputMessage("Loading Animation: %s\n", document.name.c_str());
  // The document is released as soon as its animation is sampled; the
  // animation itself becomes the compiler's working copy.
  Extract::WarningPrinter warnings;
  std::vector<std::string> jointNames;
  // Joint names are collected only for a budget, the one path that reports errors by joint name.
  Tools::Animation animation =
      extractDocumentAnimation(document, "Failed to load input animation file: ", "animation(454)", bindSkeleton,
                               settings, hashes, warnings, settings.errorBudget ? &jointNames : nullptr);
  // The budget path keeps the animation and passes it by reference, because it can be compiled
  // more than once; the plain path gives it away.
  if (settings.errorBudget) return compileWithinBudget(animation, bindSkeleton, settings, std::move(jointNames));
  return compileExtracted(std::move(animation), bindSkeleton, settings);
}

Tools::CompiledAnimation compileAdditiveAnimationBytes(const Source& baseDocument, const Source& document,
                                                       const Source& skeleton, bool selfAdditive,
                                                       const CompileSettings& settings, Tools::HashList& hashes) {
  const Tools::Skeleton bindSkeleton = readBindSkeleton(skeleton, "animation(515)");
  if (settings.verbose) Tools::outputMessage("Loading Base Animation: %s\n", baseDocument.name.c_str());
  // Each document is released once its animation is sampled, and both
  // animations once their difference is built.
  Tools::Animation additive;
  Extract::WarningPrinter warnings;
  {
    // The keys of the base, the animation and their difference are held at
    // once: they share one bound. The base of a self-additive clip is the
    // animation itself, so all three are known from it.
    std::vector<std::string> jointNames;
    Extract::SamplingLimits baseLimits;
    // Self-additive counts 3: base, animation and difference all have the size of this one clip.
    // Otherwise only the base's own size is known yet, so it counts 1.
    baseLimits.copies = selfAdditive ? 3 : 1;
    Tools::Animation base = extractDocumentAnimation(baseDocument, "Failed to load input base animation file: ",
                                                     "animation(527)", bindSkeleton, settings, hashes, warnings, nullptr,
                                                     baseLimits);
    if (settings.verbose) Tools::outputMessage("Loading Animation: %s\n", document.name.c_str());
    Extract::SamplingLimits animationLimits;
    // The base is already in memory, so its bytes are charged against the bound; the 2 copies are
    // the animation and the difference still to be built.
    animationLimits.heldKeyBytes = Extract::keyBytes(base);
    animationLimits.copies = 2;
    const Tools::Animation animation =
        extractDocumentAnimation(document, "Failed to load input animation file: ", "animation(544)", bindSkeleton,
                                 settings, hashes, warnings, settings.errorBudget ? &jointNames : nullptr,
                                 animationLimits);
    // The difference is built while both animations are alive. A budget compile also returns from
    // inside this block, because it holds a pointer to one of them: the animation for a
    // self-additive clip, otherwise the base.
    additive = Extract::buildAdditiveAnimation(base, animation, bindSkeleton, selfAdditive);
    // Within a budget the additive clip is measured on the base it was made against.
    if (settings.errorBudget)
      return compileWithinBudget(additive, bindSkeleton, settings, std::move(jointNames),
                                 Budget::AdditiveBase{selfAdditive ? &animation : &base, selfAdditive});
  }
  return compileExtracted(std::move(additive), bindSkeleton, settings);
}

}  // namespace Zent::Pipeline
