// zentanim check CLIP --skeleton SKEL --source DOCUMENT: the accuracy check
// of zentanimcheck, its options and its report, run by the library's check.
#include <memory>

#include "libzentanimtool/batch/build_report.h"
#include "libzentanimtool/check/check_errors.h"
#include "libzentanimtool/check/check_settings.h"
#include "libzentanimtool/core/output_conflicts.h"
#include "zentanim/commands.h"
#include "zentanim/console.h"
#include "zentanim/number_option.h"

namespace Zent::Cli {
namespace {

struct CheckOptions {
  Check::CheckSettings settings;
  std::string shell;
  std::string maxError;
};

int runCheck(CheckOptions& options) {
  Check::CheckSettings& settings = options.settings;
  if (!options.shell.empty()) settings.shell = *numberOf(options.shell);
  if (!options.maxError.empty()) settings.maxError = *numberOf(options.maxError);
  // The reports must not replace an input of the check or each other.
  Tools::RunFiles files;
  Tools::StepFiles& check = files.steps.emplace_back();
  check.inputs = {settings.skeletonPath, settings.animationPath, settings.sourcePath};
  if (!settings.basePath.empty()) check.inputs.push_back(settings.basePath);
  for (const std::string& report : {settings.jsonPath, settings.svgPath})
    if (!report.empty()) check.outputs.push_back(report);
  Tools::refuseConflictingOutputs(files, Check::ERROR_SAME_FILE);
  // The check prints its report; a clip over the limit is its own exit code.
  return Check::runCheck(settings) == 0 ? 0 : Batch::EXIT_OVER_LIMIT;
}

}  // namespace

Subcommand addCheckCommand(CLI::App& program) {
  auto options = std::make_shared<CheckOptions>();
  Check::CheckSettings& settings = options->settings;
  CLI::App* command = program.add_subcommand(
      "check",
      "Measure how far a compiled animation is from its source document, frame by frame, as zentanimcheck "
      "does; with --max-error, fail when it is too far");
  command->add_option("clip", settings.animationPath, "The compiled animation (-anim)")->required();
  command->add_option("-s,--skeleton", settings.skeletonPath, "Its binary skeleton (-skel)")->required();
  command->add_option("--source", settings.sourcePath, "The document it was compiled from (-source)")->required();
  command->add_option("-b,--base", settings.basePath,
                      "The clip is additive (-additiveanim) on this document's animation (-base)");
  command->add_option("--shell", options->shell, "Distance of the measured points from each joint, default 1 (-shell)")
      ->check(numberAtLeast(0.0, true));
  command
      ->add_option("--max-error", options->maxError,
                   "Exit with 3 when the object-space error exceeds this distance (-maxerror)")
      ->check(numberAtLeast(0.0));
  command->add_option("--json", settings.jsonPath, "Also write the report as JSON to this file (-json)");
  command->add_option("--svg", settings.svgPath, "Also write the error over time as an SVG picture (-svg)");
  const char* const how = "How the clip was compiled";
  command->add_option("--animation", settings.sourceAnimation, "The source document's animation, by name or index")
      ->group(how);
  command->add_option("--base-animation", settings.baseAnimation, "The base document's animation, by name or index")
      ->group(how);
  command->add_option("--exclude", settings.excludedJoints, "A joint left out of the clip (repeatable)")
      ->group(how)
      ->allow_extra_args(false);
  return {command, [options] { return runCheck(*options); }};
}

}  // namespace Zent::Cli
