#pragma once
// Command-line parser shared by both programs: "-word value..." with a fixed
// number of values per registered word; the last occurrence of a word wins.
#include <map>
#include <string>
#include <vector>

namespace Zent::Tools {

class OptionParser {
 public:
  void addOption(const std::string& word, int valueCount);
  bool parse(int argc, const char* const* argv);
  // After a failed parse: what is wrong and with which word, for example
  // "unknown option '-skell'" or "'-skel' needs 2 values, 1 given".
  const std::string& problem() const { return problem_; }
  bool isSet(const std::string& word) const;
  std::string getValue(const std::string& word, int index = 0) const;

 private:
  struct Registered {
    std::string word;
    int valueCount;
  };
  struct Parsed {
    std::string word;
    int valueCount;
    std::vector<std::string> values;
  };
  std::vector<Registered> registered_;
  std::map<std::string, Parsed> parsed_;
  std::string problem_;
};

}  // namespace Zent::Tools
