// zentanim: the tool chain's command line for people and build scripts:
// what a document holds (info), compiling one skeleton or clip (compile),
// measuring a compiled clip (check) and compiling whole asset sets from a
// manifest (build).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "libzentanimtool/batch/build_report.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/core/program_start.h"
#include "libzentanimtool/core/temporary_files.h"
#include "zentanim/commands.h"
#include "zentanim/console.h"
#include "zentanim/version.h"

namespace {

int run(int argc, char** argv) {
  CLI::App program{"Compiles skeletons and animations for the zentanim runtime and measures them.", "zentanim"};
  program.set_version_flag("--version", std::string("zentanim ") + ZENTANIM_VERSION_STRING);
  program.require_subcommand(1);
  // CLI11 would take "/name" for an option on Windows: there it is a path
  // from the drive's root, as on POSIX systems a path from the root.
  program.allow_windows_style_options(false);
  program.footer(
      "Exit codes: 0 success; 1 a document, clip or output failed; 2 bad command line; 3 a clip exceeds its "
      "accuracy limit; 4 bad manifest (nothing compiled).\nRun 'zentanim SUBCOMMAND --help' for a subcommand's "
      "options.");
  std::vector<Zent::Cli::Subcommand> subcommands{
      Zent::Cli::addInfoCommand(program), Zent::Cli::addCompileCommand(program), Zent::Cli::addCheckCommand(program),
      Zent::Cli::addBuildCommand(program)};
  try {
    program.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = program.exit(error);
    return code == 0 ? 0 : Zent::Batch::EXIT_USAGE;
  }
  for (const Zent::Cli::Subcommand& subcommand : subcommands)
    if (subcommand.app->parsed()) return subcommand.run();
  return Zent::Batch::EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
  argv = Zent::Tools::startProgram(argc, argv);
  Zent::Tools::removeTemporaryFilesOnSignals();
  int exitCode = Zent::Batch::EXIT_FAILED;
  try {
    exitCode = run(argc, argv);
  } catch (const std::exception& error) {
    Zent::Cli::printError(std::string("Failed: ") + error.what() + "\n");
    exitCode = Zent::Batch::EXIT_FAILED;
  }
  std::string reason;
  if (Zent::Tools::finishStandardOutput(reason)) return exitCode;
  std::fprintf(stderr, "Cannot write standard output: %s\nFailed: zentanim(31)\n", reason.c_str());
  return Zent::Batch::EXIT_FAILED;
}
