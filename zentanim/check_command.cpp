// zentanim check: the accuracy check of zentanimcheck, its options, its
// report and its exit codes, run by the library's check command, so that
// both programs offer one check.
#include <memory>
#include <string>
#include <vector>

#include "libzentanimtool/check/check_command.h"
#include "libzentanimtool/check/check_errors.h"
#include "zentanim/commands.h"

namespace Zent::Cli {

Subcommand addCheckCommand(CLI::App& program) {
  CLI::App* command = program.add_subcommand(
      "check",
      "Measure how far a compiled animation is from its source document, as zentanimcheck does, with its options "
      "(zentanim check -help)");
  // Every argument goes to the check's own command line, -help included.
  command->set_help_flag();
  command->prefix_command();
  command->allow_extras();
  return {command, [command] {
            const int code = Check::runCheckCommand(command->remaining(), "zentanim check");
            // A clip over its limit has the exit code it has in every zentanim
            // command; a check that could not be run keeps zentanimcheck's.
            return code == Check::EXIT_OVER_LIMIT ? 3 : code;
          }};
}

}  // namespace Zent::Cli
