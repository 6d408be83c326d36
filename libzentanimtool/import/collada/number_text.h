#pragma once
// Numbers and names in COLLADA text: whitespace separated lists.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Zent::Collada {

bool isXmlSpace(char c);
std::string_view trimXmlSpace(std::string_view text);

// Appends every number of `text` to `out` as the correctly rounded float.
// Finite numbers only: on a token that is not a decimal number, or is NaN,
// infinite or beyond the float range, returns a description of it (and
// `out` holds the numbers before it); otherwise an empty string. Values too
// small for a float round to zero.
std::string parseFloats(std::string_view text, std::vector<float>& out);

// Parses numbers from text that arrives in pieces; a number may be split
// between two pieces. Stops at the first bad token and keeps its description.
class FloatListParser {
 public:
  explicit FloatListParser(std::vector<float>& out) : out_(out) {}
  void feed(std::string_view piece);
  void finish();  // after the last piece
  const std::string& problem() const { return problem_; }

 private:
  void take(std::string_view token);

  std::vector<float>& out_;
  std::string pending_;  // a token cut by the end of a piece
  std::string problem_;
};

// A whole unsigned decimal (surrounding white space allowed), or nullopt.
std::optional<uint64_t> parseUnsigned(std::string_view text);

// The tokens of `text`; `expected` only sizes the result up front.
std::vector<std::string_view> splitTokens(std::string_view text, size_t expected = 0);

// Upper bound of the number of tokens a text of this length can hold.
inline size_t maxTokenCount(std::string_view text) { return (text.size() + 1) / 2; }

}  // namespace Zent::Collada
