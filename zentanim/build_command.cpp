// zentanim build MANIFEST: every skeleton and clip of a manifest, in
// parallel, rebuilding only what changed.
#include <exception>
#include <memory>

#include "libzentanimtool/batch/build_plan.h"
#include "libzentanimtool/batch/build_report.h"
#include "libzentanimtool/batch/manifest.h"
#include "libzentanimtool/batch/run_build.h"
#include "libzentanimtool/core/file_system.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/core/output_file.h"
#include "zentanim/commands.h"
#include "zentanim/console.h"
#include "zentanim/progress_display.h"

namespace Zent::Cli {
namespace {

// Plans the build a manifest describes, runs its jobs under a progress display and turns the
// outcome into a summary, an optional JSON report and an exit code. addBuildCommand ties the
// command line to one shared options object, which the function it returns reads after parsing. A
// bad manifest, or a report path that collides with a file of the build, returns before any job
// starts.
struct BuildCommandOptions {
  std::string manifest;
  // 0 means that no -j was given; the option accepts 1 to 256, so 0 cannot come from the command
  // line.
  unsigned jobs = 0;
  bool force = false;
  std::string report;
  std::string outputDir;
  std::string progress = "auto";
};

// The report must not replace a file the build reads or writes.
std::string reportConflict(const Batch::BuildPlan& plan, const std::string& report) {
  // The manifest and the state file belong to no job, so they are listed first; the jobs add their
  // own files below.
  std::vector<std::string> files{plan.manifestPath, plan.statePath};
  for (const Batch::BuildJob& job : plan.jobs) {
    // A job without a base document, user channel file or statistics output leaves that path
    // empty, and an empty path is no file to compare.
    for (const std::string* file :
         {&job.document, &job.baseDocument, &job.settings.userChannelFile, &job.output, &job.statsOutput})
      if (!file->empty()) files.push_back(*file);
  }
  for (const std::string& file : files)
    if (Tools::isSameFile(report, file)) return "the report " + report + " is the same file as " + file;
  return "";
}

// The final return handles "auto", since the option's check admits no other value. Output sent to
// a file or pipe gets lines rather than a bar.
ProgressDisplay::Style styleOf(const std::string& progress) {
  if (progress == "bar") return ProgressDisplay::Style::Bar;
  if (progress == "lines") return ProgressDisplay::Style::Lines;
  if (progress == "none") return ProgressDisplay::Style::Quiet;
  return standardOutputIsTerminal() ? ProgressDisplay::Style::Bar : ProgressDisplay::Style::Lines;
}

int runBuildCommand(const BuildCommandOptions& options) {
  Batch::BuildPlan plan;
  try {
    Batch::PlanOptions planOptions;
    // Left unset without --output-dir, so that the manifest's own output_dir applies.
    if (!options.outputDir.empty()) planOptions.outputDir = options.outputDir;
    plan = Batch::planBuild(Batch::readManifest(options.manifest), planOptions);
  } catch (const Batch::ManifestError& error) {
    printError(std::string(error.what()) + "\n");
    return Batch::EXIT_BAD_MANIFEST;
  }
  if (!options.report.empty()) {
    // Needs the finished plan, which names the files of every job, and must come before runBuild
    // so that a conflict leaves them all untouched.
    if (const std::string conflict = reportConflict(plan, options.report); !conflict.empty()) {
      printError("zentanim build: " + conflict + "\n");
      return Batch::EXIT_USAGE;
    }
  }

  Batch::BuildOptions buildOptions;
  buildOptions.jobs = options.jobs;
  buildOptions.force = options.force;
  buildOptions.toolIdentity = Batch::toolIdentity();
  ProgressDisplay display(plan, styleOf(options.progress));
  const Batch::BuildOutcome outcome = Batch::runBuild(plan, buildOptions, display);
  // Ends the display before the summary is printed, so that the two do not mix.
  display.finish();
  printOut(Batch::summaryText(plan, outcome));

  int exitCode = Batch::buildExitCode(outcome);
  if (!options.report.empty()) {
    Tools::OutputFile report;
    std::string reason;
    if (report.open(options.report, &reason)) {
      report.write(Batch::reportJson(plan, outcome));
      report.commit();
    } else {
      printError("Cannot write the report " + options.report + ": " + reason + "\n");
      // Replaces whatever the build returned, even 0: the outputs stay written, but a caller
      // waiting for the report learns that there is none.
      exitCode = Batch::EXIT_FAILED;
    }
  }
  return exitCode;
}

}  // namespace

Subcommand addBuildCommand(CLI::App& program) {
  // The parser fills these fields after this function has returned. The copy of the pointer in the
  // returned function keeps them alive until the command has run.
  auto options = std::make_shared<BuildCommandOptions>();
  CLI::App* command = program.add_subcommand(
      "build",
      "Compile every skeleton and clip a manifest lists, in parallel; only what changed since the last "
      "build is compiled again");
  command->footer(
      "Exit codes: 0 every output compiled (or was up to date) within its limit; 1 an output failed (its file is "
      "left as it was; the others are written); 3 every output compiled but a clip exceeds its max_error (that "
      "clip is not written); 4 the manifest is bad (nothing is compiled); 2 bad command line.");
  command->add_option("manifest", options->manifest, "The build manifest (JSON; see docs/manifest.md)")->required();
  command->add_option("-j,--jobs", options->jobs, "Jobs run at once (default: one per core)")
      ->check(CLI::Range(1u, 256u));
  command->add_flag("--force", options->force, "Compile every output again, changed or not");
  command->add_option("--report", options->report, "Write what was done as JSON to this file");
  command->add_option("--output-dir", options->outputDir,
                      "Write the outputs here instead of the manifest's output_dir");
  command
      ->add_option("--progress", options->progress,
                   "auto (a progress bar on a terminal, else one line per job), bar, lines or none")
      ->check(CLI::IsMember({"auto", "bar", "lines", "none"}));
  return {command, [options] { return runBuildCommand(*options); }};
}

}  // namespace Zent::Cli
