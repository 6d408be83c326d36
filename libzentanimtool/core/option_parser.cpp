#include "libzentanimtool/core/option_parser.h"

namespace Zent::Tools {

void OptionParser::addOption(const std::string& word, int valueCount) {
  registered_.push_back({word, valueCount});
}

bool OptionParser::parse(int argc, const char* const* argv) {
  if (argc < 2) return true;
  int index = 1;
  while (index < argc) {
    const std::string argument = argv[index];
    if (argument.empty() || argument[0] != '-') {
      problem_ = "'" + argument + "' is not an option (options begin with '-')";
      return false;
    }
    const std::string word = argument.substr(1);
    const Registered* match = nullptr;
    for (const Registered& option : registered_) {
      if (option.word == word) {
        match = &option;
        break;
      }
    }
    if (!match) {
      problem_ = "unknown option '" + argument + "'";
      return false;
    }
    ++index;
    Parsed record{match->word, match->valueCount, {}};
    for (int v = 0; v < match->valueCount; ++v) {
      if (index >= argc) {
        problem_ = "'" + argument + "' needs " + std::to_string(match->valueCount) +
                   (match->valueCount == 1 ? " value, " : " values, ") + std::to_string(v) + " given";
        return false;
      }
      record.values.push_back(argv[index++]);
    }
    parsed_[word] = std::move(record);
  }
  return true;
}

bool OptionParser::isSet(const std::string& word) const { return parsed_.count(word) != 0; }

std::string OptionParser::getValue(const std::string& word, int index) const {
  auto it = parsed_.find(word);
  if (it == parsed_.end() || index < 0 || index >= static_cast<int>(it->second.values.size())) return {};
  return it->second.values[static_cast<size_t>(index)];
}

}  // namespace Zent::Tools
