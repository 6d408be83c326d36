// zentanimcheck: measures how far a compiled animation is from its source
// document, and can refuse a clip whose error is too large. The command line
// and the check itself live in the tool library (check_command.h).
#include <cstdio>
#include <string>
#include <vector>

#include "libzentanimtool/check/check_command.h"
#include "libzentanimtool/check/check_errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/core/program_start.h"
#include "libzentanimtool/core/standard_streams.h"
#include "libzentanimtool/core/temporary_files.h"

int main(int argc, char** argv) {
  argv = Zent::Tools::startProgram(argc, argv);
  // Before any file is opened: a closed standard stream must not lend its
  // number to one.
  Zent::Tools::reserveStandardStreams();
  Zent::Tools::removeTemporaryFilesOnSignals();
  const std::string program = argc > 0 ? argv[0] : "zentanimcheck";
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int exitCode = Zent::Check::runCheckCommand(arguments, program);
  // A report that did not arrive is a failure, reported where it can be seen.
  std::string reason;
  if (Zent::Tools::finishStandardOutput(reason)) return exitCode;
  std::fprintf(stderr, "Cannot write standard output: %s\nFailed: %s\n", reason.c_str(),
               Zent::Check::ERROR_STANDARD_OUTPUT);
  return Zent::Check::EXIT_REFUSED;
}
