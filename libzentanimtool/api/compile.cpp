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
    if (result.reason.empty()) result.reason = messages.reason;
    result.explanation = messages.errors;
  }
  result.output = messages.output;
  result.warnings = messages.warnings;
  for (const Tools::HashListEntry& entry : hashes.entries()) result.hashLog.push_back({entry.hash, entry.name});
  return result;
}

void keep(Tools::CompiledAnimation&& compiled, CompileResult& result) {
  result.bytes = std::move(compiled.bytes);
  result.statsReport = std::move(compiled.statsReport);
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
