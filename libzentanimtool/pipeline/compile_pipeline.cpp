#include "libzentanimtool/pipeline/compile_pipeline.h"

#include <optional>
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
    bytes.emplace(data, data + (data ? source.size : 0));
  } else {
    // A file that is not a skeleton is refused by its magic before the rest
    // of it is read.
    const Tools::LeadingBytesCheck magic{Tools::SKELETON_MAGIC_SIZE, [](std::span<const uint8_t> leading) {
                                           if (leading.size() == Tools::SKELETON_MAGIC_SIZE)
                                             Tools::checkSkeletonMagic(leading.data(), leading.size());
                                         }};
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
// animation against the bind skeleton.
Tools::Animation extractDocumentAnimation(const Source& source, const char* failureLine, const char* identifier,
                                          const Tools::Skeleton& bindSkeleton, const CompileSettings& settings,
                                          Tools::HashList& hashes, Extract::WarningPrinter& warnings) {
  Scene::Document document;
  if (!loadDocument(document, withClip(source, settings))) documentFailure(document, failureLine, source, identifier);
  // The warnings come first: they may explain a failure of the extraction.
  if (document.sceneRoot() != nullptr) {
    const std::vector<Scene::Node*> joints = Extract::collectJoints(document.sceneRoot());
    warnings.print(source.name, Extract::documentWarnings(document, joints, Extract::WarningUse::Animation));
    warnings.print(source.name, Extract::bindingWarnings(document, joints, bindSkeleton));
  }
  const Extract::ExtractionSettings extraction = animationExtractionSettings(settings);
  const Tools::Skeleton scene = Extract::extractSkeletonFromDocument(document, extraction, hashes).skeleton;
  return Extract::extractAnimation(document, bindSkeleton, scene, extraction, hashes);
}

// The animation is moved in: it becomes the compiler's working copy.
Tools::CompiledAnimation compileExtracted(Tools::Animation animation, const Tools::Skeleton& bindSkeleton,
                                          const CompileSettings& settings) {
  return Tools::compileAnimationToMemory(std::move(animation), bindSkeleton, animationCompileSettings(settings));
}

}  // namespace

bool isBigEndian(const CompileSettings& settings) { return settings.platform == Platform::Bex; }

uint32_t simdWidth(const CompileSettings& settings) { return settings.platform == Platform::Kyte ? 2 : 4; }

Tools::CompressionInfo compressionInfo(const CompileSettings& settings) {
  Tools::CompressionInfo info;
  if (settings.compression != Compression::Default) {
    const uint32_t type =
        settings.compression == Compression::Bitpacked ? Tools::COMPRESSION_TYPE_BITPACKED : Tools::COMPRESSION_TYPE_NONE;
    info.compressionTypes = Tools::PerKind<uint32_t>::all(type);
  }
  if (settings.tolerance) info.defaultTolerances = Tools::PerKind<float>::all(*settings.tolerance);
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
  return extraction;
}

Extract::ExtractionSettings animationExtractionSettings(const CompileSettings& settings) {
  Extract::ExtractionSettings extraction = skeletonExtractionSettings(settings);
  extraction.basePoseTime = 0.0f;
  return extraction;
}

Source withClip(const Source& source, const CompileSettings& settings) {
  return source.animation.empty() ? source.withAnimation(settings.animation) : source;
}

bool loadDocument(Scene::Document& document, const Source& source) {
  if (source.inMemory)
    return Import::loadSceneDocument(source.data, source.size, source.name, document, source.animation);
  return Import::loadSceneDocument(source.name, document, source.animation);
}

Extract::ExtractedSkeleton extractSkeleton(const Source& source, const Extract::ExtractionSettings& settings,
                                           Tools::HashList& hashes, Extract::WarningPrinter* warnings) {
  if (settings.verbose) Tools::outputMessage("Loading Skeleton: %s\n", source.name.c_str());
  Scene::Document document;
  if (!loadDocument(document, source))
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
    skeleton.userChannels = Tools::parseUserChannelFile(settings.userChannelFile, hashes);
    skeleton.numUserChannels = static_cast<uint32_t>(skeleton.userChannels.size());
  }

  Tools::CustomDataJointNames jointNamesEntry(names);
  Tools::CustomDataTable table;
  table.entries.push_back(&jointNamesEntry);

  Tools::FileWriter writer(isBigEndian(settings));
  Tools::writeSkeletonBinary(writer, skeleton, simdWidth(settings), settings.jointNames ? &table : nullptr, &hashes);
  return writer.bytes();
}

Tools::CompiledAnimation compileAnimationBytes(const Source& document, const Source& skeleton,
                                               const CompileSettings& settings, Tools::HashList& hashes) {
  const Tools::Skeleton bindSkeleton = readBindSkeleton(skeleton, "animation(442)");
  if (settings.verbose) Tools::outputMessage("Loading Animation: %s\n", document.name.c_str());
  // The document is released as soon as its animation is sampled; the
  // animation itself becomes the compiler's working copy.
  Extract::WarningPrinter warnings;
  Tools::Animation animation = extractDocumentAnimation(
      document, "Failed to load input animation file: ", "animation(454)", bindSkeleton, settings, hashes, warnings);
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
    const Tools::Animation base =
        extractDocumentAnimation(baseDocument, "Failed to load input base animation file: ", "animation(527)",
                                 bindSkeleton, settings, hashes, warnings);
    if (settings.verbose) Tools::outputMessage("Loading Animation: %s\n", document.name.c_str());
    const Tools::Animation animation = extractDocumentAnimation(
        document, "Failed to load input animation file: ", "animation(544)", bindSkeleton, settings, hashes, warnings);
    additive = Extract::buildAdditiveAnimation(base, animation, bindSkeleton, selfAdditive);
  }
  return compileExtracted(std::move(additive), bindSkeleton, settings);
}

}  // namespace Zent::Pipeline
