#include "zentanimcompiler/file_modes.h"

#include "libzentanimtool/core/output_file.h"
#include "libzentanimtool/pipeline/compile_pipeline.h"

namespace Zent::Compiler {
namespace {

// The binary and, with -stats, its report: put in place together or not at
// all.
void writeAnimationFiles(Tools::OutputFile& output, const Tools::CompiledAnimation& compiled,
                         const std::string& outputPath, const CompileSettings& settings) {
  output.write(compiled.bytes);
  Tools::OutputFile report;
  if (settings.stats) {
    Tools::openStatsReport(report, outputPath);
    report.write(compiled.statsReport);
  }
  Tools::commitTogether({&output, &report});
}

}  // namespace

void compileSkeleton(const std::string& documentPath, const std::string& outputPath, const CompileSettings& settings,
                     Tools::HashList& hashes) {
  Tools::OutputFile output;
  output.openOrRaise(outputPath);
  output.write(Pipeline::compileSkeletonBytes(Source::file(documentPath), settings, hashes));
  output.commit();
}

void compileAnimationMode(const std::string& documentPath, const std::string& skeletonPath,
                          const std::string& outputPath, const CompileSettings& settings, Tools::HashList& hashes) {
  Tools::OutputFile output;
  output.openOrRaise(outputPath);
  const Tools::CompiledAnimation compiled =
      Pipeline::compileAnimationBytes(Source::file(documentPath), Source::file(skeletonPath), settings, hashes);
  writeAnimationFiles(output, compiled, outputPath, settings);
}

void compileAdditiveAnimationMode(const std::string& basePath, const std::string& documentPath,
                                  const std::string& skeletonPath, const std::string& outputPath, bool selfAdditive,
                                  const CompileSettings& settings, Tools::HashList& hashes) {
  Tools::OutputFile output;
  output.openOrRaise(outputPath);
  const Tools::CompiledAnimation compiled = Pipeline::compileAdditiveAnimationBytes(
      Source::file(basePath), Source::file(documentPath), Source::file(skeletonPath), selfAdditive, settings, hashes);
  writeAnimationFiles(output, compiled, outputPath, settings);
}

}  // namespace Zent::Compiler
