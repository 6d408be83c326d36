#pragma once
// The check's command line, shared by every program that offers the check
// (zentanimcheck, and a driver that runs it as one of its commands): the
// options, the usage text, and the whole run from the arguments to the exit
// code (check_errors.h).
#include <string>
#include <vector>

#include "libzentanimtool/check/check_settings.h"

namespace Zent::Check {

struct CheckCommand {
  enum class Action { Run, Help, Version, Invalid };
  Action action = Action::Invalid;
  CheckSettings settings;  // with Action::Run
  std::string problem;     // with Action::Invalid: the "Failed: " text, e.g. "-source is required"
  std::string reason;      // with Action::Invalid: the word at fault, e.g. "unknown option '-skell'"
};

// Parses the arguments after the program name.
CheckCommand parseCheckCommand(const std::vector<std::string>& arguments);

// The usage text for `program` (as the user typed it, e.g. "zentanimcheck"
// or "zentanim check"), every line ended by a line feed.
std::string checkUsage(const std::string& program);

// Parses and runs: the usage, the version, or the check with its report.
// Prints "Failed: " and the reason on standard output for everything that
// stops the check. Never throws; returns the exit code.
int runCheckCommand(const std::vector<std::string>& arguments, const std::string& program);

}  // namespace Zent::Check
