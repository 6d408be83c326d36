#include <cerrno>
#include <cmath>
#include <cstdio>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/file_io.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/core/output_file.h"
#include "libzentanimtool/reader/animation_reader.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "libzentanimtool/check/accuracy.h"
#include "libzentanimtool/check/check_errors.h"
#include "libzentanimtool/check/check_settings.h"
#include "libzentanimtool/check/preview_poses.h"
#include "libzentanimtool/check/reference.h"
#include "libzentanimtool/check/report.h"

namespace Zent::Check {
namespace {

// A file of the wrong kind is refused by its magic before the rest of it is
// read, and a skeleton longer than its header says is not read beyond that
// (a read that fails says why and raises the file error).
std::vector<uint8_t> readInput(const std::string& path, const char* what, const Tools::LeadingBytesCheck& leading,
                               const char* identifier) {
  std::optional<std::vector<uint8_t>> bytes = Tools::readWholeFile(path, nullptr, &leading);
  if (!bytes) {
    Tools::errorMessage("Failed to load input %s file: %s\n", what, path.c_str());
    Tools::raiseError(identifier);
  }
  return std::move(*bytes);
}

void writeOutput(const std::string& path, const std::string& text) {
  Tools::OutputFile file;
  if (!file.open(path)) {
    Tools::errorMessage("Failed to create output file: %s\n", path.c_str());
    Tools::raiseError(ERROR_OUTPUT_FILE);
  }
  file.write(text);
  file.commit();
}

}  // namespace

int runCheck(const CheckSettings& settings) {
  const std::vector<uint8_t> skeletonBytes = readInput(settings.skeletonPath, "skeleton", Tools::skeletonLeadingBytes(true), ERROR_SKELETON_FILE);
  Tools::Skeleton bind;
  Tools::readSkeletonBinary(skeletonBytes.data(), skeletonBytes.size(), bind);
  Sampling::SkeletonResult skeleton = Sampling::loadSkeleton(skeletonBytes.data(), skeletonBytes.size());
  if (!skeleton.ok()) Tools::raiseError(skeleton.error.c_str());

  const std::vector<uint8_t> animationBytes = readInput(settings.animationPath, "animation", Tools::animationLeadingBytes(), ERROR_ANIMATION_FILE);
  Sampling::ClipResult clip = Sampling::loadClip(animationBytes.data(), animationBytes.size(), skeleton.skeleton);
  if (!clip.ok()) Tools::raiseError(clip.error.c_str());

  const Reference reference = loadReference(settings.sourcePath, settings.basePath, bind, settings.sourceAnimation,
                                            settings.baseAnimation, settings.excludedJoints);
  std::optional<PreviewRecorder> preview;
  if (!settings.htmlPath.empty()) preview.emplace(skeleton.skeleton, clip.clip, reference.upAxis);
  const Accuracy accuracy = measureAccuracy(reference, bind, skeleton.skeleton, clip.clip, settings.shell,
                                            animationBytes.size(), preview ? preview->observer() : SampleObserver{});

  ReportContext context{settings.animationPath, settings.sourcePath, settings.basePath, settings.maxError};
  errno = 0;
  if (std::fputs(textReport(accuracy, context).c_str(), stdout) < 0 || std::fflush(stdout) != 0)
    Tools::noteStandardOutputError(errno);
  if (!settings.jsonPath.empty()) writeOutput(settings.jsonPath, jsonReport(accuracy, context));
  if (!settings.svgPath.empty()) writeOutput(settings.svgPath, svgReport(accuracy, context));
  if (preview) writeOutput(settings.htmlPath, htmlReport(accuracy, context, preview->finish()));

  if (settings.maxError && !(accuracy.maxObject.max <= *settings.maxError)) {
    const JointAccuracy& worst = accuracy.jointErrors[accuracy.worstJoint];
    std::printf("Failed: object-space error %.6g of joint %s at frame %u exceeds -maxerror %.6g\n", worst.object.max,
                worst.name.c_str(), worst.object.frame, *settings.maxError);
    if (std::fflush(stdout) != 0) Tools::noteStandardOutputError(errno);
    return 1;
  }
  return 0;
}

}  // namespace Zent::Check
