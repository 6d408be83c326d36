// The library entry points: each runs one mode in memory with its own hash
// list and message capture, and turns the outcome into a CompileResult.
#include "zentanim/compile.h"

#include <cstdio>
#include <exception>
#include <new>

#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/pipeline/compile_pipeline.h"

namespace Zent {
namespace {

// Runs a compile that yields the output bytes and the report; no exception
// leaves it.
template <typename Compile>
CompileResult run(const CompileSettings& settings, Compile compile) {
  CompileResult result;
  Tools::HashList hashes;
  Tools::MessageCapture messages;
  if (settings.platform != Platform::Bex && settings.bufferSize)
    Tools::outputMessage("Warning: user specified buffersize ignored (using MAX_UINT32 for non-bex platforms)\n");
  try {
    compile(hashes, result);
    result.succeeded = true;
  } catch (const std::bad_alloc&) {
    result.identifier = "std::bad_alloc";
    result.reason = "out of memory";
  } catch (const std::exception& error) {
    result.identifier = error.what();
  } catch (...) {
    result.identifier = "unknown error";
  }
  if (!result.succeeded) {
    result.bytes.clear();
    result.statsReport.clear();
    result.budget.reset();
    if (result.reason.empty()) result.reason = messages.reason;
    result.explanation = messages.errors;
  }
  result.output = messages.output;
  result.warnings = messages.warnings;
  for (const Tools::HashListEntry& entry : hashes.entries()) result.hashLog.push_back({entry.hash, entry.name});
  return result;
}

Encoding encodingOf(uint32_t compressionType) {
  switch (compressionType) {
    case Tools::COMPRESSION_TYPE_SMALLEST_3:
      return Encoding::SmallestThree;
    case Tools::COMPRESSION_TYPE_BITPACKED:
      return Encoding::Bitpacked;
    default:
      return Encoding::Plain;
  }
}

void keep(Tools::CompiledAnimation&& compiled, CompileResult& result) {
  result.bytes = std::move(compiled.bytes);
  result.statsReport = std::move(compiled.statsReport);
  if (!compiled.budget) return;
  const Tools::BudgetSummary& summary = *compiled.budget;
  BudgetReport report;
  report.worstError = summary.worstError;
  report.worstJoint = summary.worstJoint;
  report.worstFrame = summary.worstFrame;
  report.worstUserChannelError = summary.worstUserChannelError;
  report.worstUserChannel = summary.worstUserChannel;
  report.worstUserChannelFrame = summary.worstUserChannelFrame;
  report.rotations = encodingOf(summary.compressionTypes[Tools::TrackKind::Rotation]);
  report.translations = encodingOf(summary.compressionTypes[Tools::TrackKind::Translation]);
  report.scales = encodingOf(summary.compressionTypes[Tools::TrackKind::Scale]);
  report.userChannels = encodingOf(summary.compressionTypes[Tools::TrackKind::User]);
  report.compiles = summary.compiles;
  result.budget = report;
}

}  // namespace

CompileResult compileSkeleton(const Source& document, const CompileSettings& settings) {
  return run(settings, [&](Tools::HashList& hashes, CompileResult& result) {
    result.bytes = Pipeline::compileSkeletonBytes(document, settings, hashes);
  });
}

CompileResult compileAnimation(const Source& document, const Source& skeleton, const CompileSettings& settings) {
  return run(settings, [&](Tools::HashList& hashes, CompileResult& result) {
    keep(Pipeline::compileAnimationBytes(document, skeleton, settings, hashes), result);
  });
}

CompileResult compileAdditiveAnimation(const Source& baseDocument, const Source& document, const Source& skeleton,
                                       const CompileSettings& settings) {
  return run(settings, [&](Tools::HashList& hashes, CompileResult& result) {
    keep(Pipeline::compileAdditiveAnimationBytes(baseDocument, document, skeleton, false, settings, hashes), result);
  });
}

CompileResult compileSelfAdditiveAnimation(const Source& document, const Source& skeleton,
                                           const CompileSettings& settings) {
  return run(settings, [&](Tools::HashList& hashes, CompileResult& result) {
    keep(Pipeline::compileAdditiveAnimationBytes(document, document, skeleton, true, settings, hashes), result);
  });
}

std::string formatHashLog(const std::vector<HashLogEntry>& entries) {
  std::string text;
  for (const HashLogEntry& entry : entries) {
    char hash[16];
    std::snprintf(hash, sizeof hash, "0x%08X , ", entry.hash);
    text += hash;
    text += entry.name;
    text += '\n';
  }
  return text;
}

}  // namespace Zent
