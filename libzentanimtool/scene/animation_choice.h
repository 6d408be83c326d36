#pragma once
// How a caller names the animation of a document it wants: empty for the
// default one, decimal digits for its index, anything else for its name.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Zent::Scene {

struct AnimationChoice {
  bool byDefault = true;
  std::optional<size_t> index;  // digits only (an index too large to exist reads as SIZE_MAX)
  std::string name;             // otherwise

  static AnimationChoice parse(const std::string& text) {
    AnimationChoice choice;
    if (text.empty()) return choice;
    choice.byDefault = false;
    bool digits = true;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (!digits) {
      choice.name = text;
      return choice;
    }
    size_t value = 0;
    for (char c : text) {
      const size_t digit = static_cast<size_t>(c - '0');
      value = value > (SIZE_MAX - digit) / 10 ? SIZE_MAX : value * 10 + digit;
    }
    choice.index = value;
    return choice;
  }
};

// The index that `text` chooses among animations named `names`, or why there
// is none ("no animation named 'Run' (the document has 'Walk', 'Idle')").
// The default is the first; a document without animations satisfies only
// the default (and then the index is 0).
inline std::optional<size_t> findAnimation(const std::string& text, const std::vector<std::string>& names,
                                           std::string& why) {
  const AnimationChoice choice = AnimationChoice::parse(text);
  if (choice.byDefault) return 0;
  if (choice.index && *choice.index < names.size()) return *choice.index;
  if (!choice.index) {
    for (size_t a = 0; a < names.size(); ++a)
      if (names[a] == choice.name) return a;
  }
  std::string known;
  for (size_t a = 0; a < names.size(); ++a) {
    known += a ? ", " : "";
    known += names[a].empty() ? "[" + std::to_string(a) + "] unnamed" : "[" + std::to_string(a) + "] '" + names[a] + "'";
  }
  if (names.empty()) known = "none";
  why = (choice.index ? "no animation with index " + text : "no animation named '" + text + "'") +
        " (the document's animations: " + known + ")";
  return std::nullopt;
}

}  // namespace Zent::Scene
