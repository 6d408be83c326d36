// zentanim info FILE [--json]
#include <exception>
#include <memory>

#include "libzentanimtool/batch/build_report.h"
#include "libzentanimtool/inspect/document_summary.h"
#include "zentanim/commands.h"
#include "zentanim/console.h"

namespace Zent::Cli {
namespace {

struct InfoOptions {
  std::string file;
  bool json = false;
};

int runInfo(const InfoOptions& options) {
  Inspect::DocumentSummary summary;
  try {
    summary = Inspect::describeDocument(options.file);
  } catch (const std::exception& error) {
    printLines(error.what());
    printError("Failed to load the document " + options.file + "\n");
    return Batch::EXIT_FAILED;
  }
  printOut(options.json ? Inspect::summaryJson(summary) : Inspect::summaryText(summary));
  return 0;
}

}  // namespace

Subcommand addInfoCommand(CLI::App& program) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* info = program.add_subcommand(
      "info",
      "What a COLLADA or glTF document holds: the joint hierarchy, its animations (duration, key times, "
      "frame rate), morph targets, the exporter, and the warnings of reading it");
  info->add_option("file", options->file, "The document (.dae, .gltf, .glb)")->required();
  info->add_flag("--json", options->json, "Print the same as one JSON document");
  return {info, [options] { return runInfo(*options); }};
}

}  // namespace Zent::Cli
