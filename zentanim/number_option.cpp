#include "zentanim/number_option.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Zent::Cli {

std::optional<double> numberOf(const std::string& text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

CLI::Validator numberAtLeast(double least, bool strictly) {
  char bound[64];
  std::snprintf(bound, sizeof bound, "%g", least);
  const std::string description = std::string(strictly ? "NUMBER > " : "NUMBER >= ") + bound;
  return CLI::Validator(
      [least, strictly, description](std::string& text) -> std::string {
        const std::optional<double> value = numberOf(text);
        if (!value || *value < least || (strictly && *value == least))
          return "needs a " + description + ", not '" + text + "'";
        return std::string();
      },
      description);
}

CLI::Validator finiteNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return numberOf(text) ? std::string() : "needs a finite number, not '" + text + "'";
      },
      "NUMBER");
}

}  // namespace Zent::Cli
