#pragma once
// The subcommands of zentanim. Each registers its options on the program's
// command line and returns what runs it with the values parsed.
#include <functional>

#include <CLI/CLI.hpp>

namespace Zent::Cli {

struct Subcommand {
  CLI::App* app = nullptr;
  std::function<int()> run;  // the exit code
};

Subcommand addInfoCommand(CLI::App& program);
Subcommand addCompileCommand(CLI::App& program);
Subcommand addCheckCommand(CLI::App& program);
Subcommand addBuildCommand(CLI::App& program);

}  // namespace Zent::Cli
