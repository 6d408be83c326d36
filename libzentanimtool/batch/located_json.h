#pragma once
// JSON read with the place of every value, so that a message about a value
// can name the line and column where it is written.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace Zent::Batch {

struct TextPlace {
  size_t line = 1;    // from 1
  size_t column = 1;  // from 1, in bytes
};

// A syntax error, a duplicate key or text that is not UTF-8, with where.
class JsonSyntaxError : public std::runtime_error {
 public:
  JsonSyntaxError(const std::string& what, TextPlace place) : std::runtime_error(what), place(place) {}
  TextPlace place;
};

class LocatedJson {
 public:
  // Throws JsonSyntaxError.
  explicit LocatedJson(const std::string& text);

  const nlohmann::json& root() const { return root_; }
  // Where the value at a JSON pointer ("/rigs/0/name") is written: for a
  // member, its key; the start of the text for an unknown pointer.
  TextPlace placeOf(const std::string& pointer) const;

 private:
  // The place of the character before `offset`, or with tokenStart of the
  // first character of the token that ends there.
  TextPlace placeAt(size_t offset, bool tokenStart) const;

  std::string text_;
  nlohmann::json root_;
  std::unordered_map<std::string, size_t> offsets_;  // pointer -> offset of its last character read
};

// "rigs[0].clips[3].source" for "/rigs/0/clips/3/source".
std::string readablePath(const std::string& pointer);

}  // namespace Zent::Batch
