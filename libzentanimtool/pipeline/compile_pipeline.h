#pragma once
// The four compile modes in memory, each taking one settings value and the
// compile's hash list: inputs from files or bytes, the binary (and its
// report) as bytes. The public API and the programs' file modes stand on
// these.
#include <cstdint>
#include <string>
#include <vector>

#include "libzentanimtool/animation/compile_animation.h"
#include "libzentanimtool/budget/error_budget.h"
#include "libzentanimtool/core/compression_info.h"
#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/skeleton.h"
#include "libzentanimtool/extract/extraction_settings.h"
#include "libzentanimtool/extract/reading_warnings.h"
#include "libzentanimtool/extract/skeleton_extraction.h"
#include "libzentanimtool/import/animation_scope.h"
#include "libzentanimtool/scene/document.h"
#include "zentanim/compile.h"

namespace Zent::Pipeline {

// What the settings mean for the writers, the extraction and the animation
// compiler.
bool isBigEndian(const CompileSettings& settings);
uint32_t simdWidth(const CompileSettings& settings);
Tools::CompressionInfo compressionInfo(const CompileSettings& settings);
Tools::AnimationCompileSettings animationCompileSettings(const CompileSettings& settings);
// -skel; the animation modes extract each document's own skeleton at time 0.
Extract::ExtractionSettings skeletonExtractionSettings(const CompileSettings& settings);
Extract::ExtractionSettings animationExtractionSettings(const CompileSettings& settings);

// The document's name of every bind-skeleton joint, from the scene skeleton
// extracted from it and its names (empty where the document has none).
std::vector<std::string> bindJointNames(const Tools::Skeleton& bindSkeleton, const Tools::Skeleton& scene,
                                        const std::vector<std::string>& sceneNames);

// The limits of an error budget for this skeleton: joint limits by name;
// raises "libzentanimtool_budget(4)" for a name the skeleton does not have.
Budget::ErrorLimits budgetLimits(const ErrorBudget& budget, const Tools::Skeleton& bindSkeleton);

// The source with the clip it names, else the settings' clip.
Source withClip(const Source& source, const CompileSettings& settings);

// Loads a document from its file or bytes, with the source's clip; false
// with lastError() as for Document::load. `scope`: how much of the animation
// becomes curves.
bool loadDocument(Scene::Document& document, const Source& source, const Import::AnimationScope& scope = {});

// Loads the document (its reason and "skeleton(214)" when it cannot) and
// extracts the skeleton with its joint names. With a printer, the document's
// warnings about its base pose are printed.
Extract::ExtractedSkeleton extractSkeleton(const Source& document, const Extract::ExtractionSettings& settings,
                                           Tools::HashList& hashes, Extract::WarningPrinter* warnings = nullptr);

std::vector<uint8_t> compileSkeletonBytes(const Source& document, const CompileSettings& settings,
                                          Tools::HashList& hashes);
Tools::CompiledAnimation compileAnimationBytes(const Source& document, const Source& skeleton,
                                               const CompileSettings& settings, Tools::HashList& hashes);
// Self-additive when base and document are one document (read twice).
Tools::CompiledAnimation compileAdditiveAnimationBytes(const Source& baseDocument, const Source& document,
                                                       const Source& skeleton, bool selfAdditive,
                                                       const CompileSettings& settings, Tools::HashList& hashes);

}  // namespace Zent::Pipeline
