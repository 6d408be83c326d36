#pragma once
// Numbers on the command line read as the fixed compiler reads them (the C
// library's text-to-double, then narrowed to float where the setting is a
// float), but refused when they are not a whole, finite number.
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace Zent::Cli {

// The value of a finite number that is the whole text.
std::optional<double> numberOf(const std::string& text);

// Accepts a finite number at least `least` (above it when `strictly`).
CLI::Validator numberAtLeast(double least, bool strictly = false);
// Accepts any finite number.
CLI::Validator finiteNumber();

}  // namespace Zent::Cli
