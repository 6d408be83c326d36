/*
 * Runs one accuracy check from its settings to an exit code. The skeleton is loaded first, because
 * both the compiled clip and the source documents are bound to it; then come the clip, the source
 * and, for an additive clip, the base. The measurement over these inputs yields one accuracy
 * result, from which the report forms and the limit tests are made. Input that cannot be used
 * raises an error, while a clip that was measured but exceeds a limit is told apart by the
 * returned exit code.
 */
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>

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
#include "libzentanimtool/check/source_document.h"
#include "libzentanimtool/extract/reading_warnings.h"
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
  // Dereferencing relies on raiseError not returning when the read failed; the move hands the
  // buffer on without copying the file.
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

// The warnings the compiler prints about the same document.
void printWarnings(const SourceDocument& document, const Tools::Skeleton& bind, Extract::WarningPrinter& printer) {
  printer.print(document.path(), Extract::documentWarnings(document.document(), document.documentJoints(),
                                                           Extract::WarningUse::Animation));
  printer.print(document.path(), Extract::bindingWarnings(document.document(), document.documentJoints(), bind));
}

void printLine(const std::string& line) {
  // Clearing errno first keeps a stale value from being noted as the cause. The flush makes a
  // failure of buffered output show here, and it is skipped when fputs has already failed.
  errno = 0;
  if (std::fputs(line.c_str(), stdout) < 0 || std::fflush(stdout) != 0) Tools::noteStandardOutputError(errno);
}

}  // namespace

int runCheck(const CheckSettings& settings) {
  // The same bytes are decoded twice: bind supplies the name hashes that documents are matched by,
  // and the sampling skeleton is what the clip is loaded and measured with.
  const std::vector<uint8_t> skeletonBytes = readInput(settings.skeletonPath, "skeleton", Tools::skeletonLeadingBytes(true), ERROR_SKELETON_FILE);
  Tools::Skeleton bind;
  Tools::readSkeletonBinary(skeletonBytes.data(), skeletonBytes.size(), bind);
  Sampling::SkeletonResult skeleton = Sampling::loadSkeleton(skeletonBytes.data(), skeletonBytes.size());
  if (!skeleton.ok()) Tools::raiseError(skeleton.error.c_str());

  const std::vector<uint8_t> animationBytes = readInput(settings.animationPath, "animation", Tools::animationLeadingBytes(), ERROR_ANIMATION_FILE);
  Sampling::ClipResult clip = Sampling::loadClip(animationBytes.data(), animationBytes.size(), skeleton.skeleton);
  if (!clip.ok()) Tools::raiseError(clip.error.c_str());

  // One printer serves both documents, so it has to outlive the source and base steps.
  Extract::WarningPrinter warnings;
  SourceDocument source(settings.sourcePath, settings.sourceAnimation, bind, "Failed to load source animation file: ",
                        ERROR_SOURCE_FILE, settings.excludedJoints);
  printWarnings(source, bind, warnings);
  std::optional<SourceDocument> base;
  // For other clip kinds base stays empty, and the measurement receives a null pointer for it.
  if (settings.kind() == ClipKind::Additive) {
    base.emplace(settings.basePath, settings.baseAnimation, bind, "Failed to load base animation file: ",
                 ERROR_BASE_FILE, settings.excludedJoints);
    printWarnings(*base, bind, warnings);
  }
  // The base pointer refers into the optional above, which must therefore stay alive and unchanged
  // until the measurement is done.
  const CheckInputs inputs{bind, skeleton.skeleton, clip.clip, source, base ? &*base : nullptr, settings.kind(),
                           settings.shell};
  std::optional<PreviewRecorder> preview;
  // The recorder must exist before the measurement, since it collects its poses through the
  // observer called from there; without an HTML path an empty observer is passed instead.
  if (!settings.htmlPath.empty()) preview.emplace(skeleton.skeleton, clip.clip, source.document().upAxis());
  const Accuracy accuracy =
      measureAccuracy(inputs, animationBytes.size(), preview ? preview->observer() : SampleObserver{});

  const ReportContext context{settings.animationPath, settings.sourcePath, settings.basePath,
                              settings.maxError,      settings.maxUserError, settings.svgScale};
  // The files first: a report that cannot be written fails the check before
  // anything is reported.
  if (!settings.jsonPath.empty()) writeOutput(settings.jsonPath, jsonReport(accuracy, context));
  if (!settings.svgPath.empty()) writeOutput(settings.svgPath, svgReport(accuracy, context));
  // finish() belongs after measureAccuracy, when the poses have been recorded.
  if (preview) writeOutput(settings.htmlPath, htmlReport(accuracy, context, preview->finish()));
  printLine(textReport(accuracy, context));

  // The two limits are tested independently, so a clip over both prints two failure lines and
  // still returns the one code EXIT_OVER_LIMIT.
  int exitCode = EXIT_PASSED;
  if (!withinObjectLimit(accuracy, context)) {
    // Reading worstJoint and *settings.maxError here relies on withinObjectLimit being false only
    // when a limit was given and a joint was measured.
    const JointAccuracy& worst = accuracy.jointErrors[accuracy.worstJoint];
    std::string line;
    Tools::appendFormat(line, "Failed: object-space error %.6g of joint %s at frame %u exceeds -maxerror %.6g\n",
                        worst.object.max, worst.name.c_str(), worst.object.frame, *settings.maxError);
    printLine(line);
    exitCode = EXIT_OVER_LIMIT;
  }
  if (!withinUserLimit(accuracy, context)) {
    const UserChannelAccuracy& worst = accuracy.userChannelErrors[accuracy.worstUserChannel];
    std::string line;
    Tools::appendFormat(line, "Failed: error %.6g of user channel %s at frame %u exceeds -maxusererror %.6g\n",
                        worst.value.max, worst.name.c_str(), worst.value.frame, *settings.maxUserError);
    printLine(line);
    exitCode = EXIT_OVER_LIMIT;
  }
  return exitCode;
}

}  // namespace Zent::Check
