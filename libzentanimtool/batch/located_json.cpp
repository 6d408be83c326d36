/*
 * Parses a JSON text into a tree and keeps beside it a map from JSON pointer to the number of
 * bytes read when that value was met. LocatedJson's constructor runs nlohmann's SAX parser over a
 * CountingIterator, whose copies push one shared mark forward, and Builder turns the events into
 * nodes and offsets. An offset tells where a token ends, so placeAt walks back through the kept
 * text to the token's start when a line and column are asked for. A syntax error or a repeated key
 * leaves the constructor as a JsonSyntaxError. readablePath works on the pointer alone.
 */
#include "libzentanimtool/batch/located_json.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace Zent::Batch {
namespace {

// A character iterator that notes how far the parser has read, so that each
// parse event knows where in the text it happens.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    // The parser may copy the iterator, so progress is kept outside it; the test lets an older
    // copy advance without moving the mark back.
    if (at_ > *furthest_) *furthest_ = at_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
  bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_;
  const char** furthest_;
};

// Escapes a key as JSON pointers require: "a/b" becomes "a~1b". ObjectReader::childPointer in
// manifest.cpp must escape the same way, or placeOf would not find the key.
std::string escapePointerToken(const std::string& key) {
  std::string token;
  for (char c : key) {
    if (c == '~')
      token += "~0";
    else if (c == '/')
      token += "~1";
    else
      token += c;
  }
  return token;
}

// Builds the document and records the offset of every value.
class Builder : public nlohmann::json::json_sax_t {
 public:
  Builder(const char* begin, const char** furthest, std::unordered_map<std::string, size_t>& offsets)
      : begin_(begin), furthest_(furthest), offsets_(offsets) {}

  nlohmann::json root;

  bool null() override { return value(nullptr); }
  bool boolean(bool v) override { return value(v); }
  bool number_integer(number_integer_t v) override { return value(v); }
  bool number_unsigned(number_unsigned_t v) override { return value(v); }
  bool number_float(number_float_t v, const string_t&) override { return value(v); }
  bool string(string_t& v) override { return value(v); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(nlohmann::json::object()); }
  bool start_array(std::size_t) override { return open(nlohmann::json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    Level& level = levels_.back();
    // The earlier member is already in the container, since its value was placed before this key
    // was read. Without the test the second value would replace the first in place().
    if (level.container->contains(key)) {
      duplicate = key;
      duplicateAt = offset();
      return false;
    }
    level.key = key;
    // The key's place stands for the member, so place() records no offset when the value follows.
    offsets_[childPointer()] = offset();
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    errorPosition = position;
    errorText = error.what();
    return false;
  }

  std::string duplicate;
  size_t duplicateAt = 0;
  size_t errorPosition = 0;
  std::string errorText;

 private:
  // A container still open. `container` points into the tree under `root` and stays valid, since a
  // parent gets no new child until the one above it on the stack is closed.
  struct Level {
    nlohmann::json* container;
    std::string pointer;
    std::string key;   // of the member being read, in an object
    size_t index = 0;  // of the element being read, in an array
  };

  size_t offset() const { return static_cast<size_t>(*furthest_ - begin_); }

  std::string childPointer() const {
    const Level& level = levels_.back();
    if (level.container->is_object()) return level.pointer + "/" + escapePointerToken(level.key);
    return level.pointer + "/" + std::to_string(level.index);
  }

  // Puts a value where the parser is: the root, a member or an element.
  nlohmann::json* place(nlohmann::json&& v, std::string& pointer) {
    if (levels_.empty()) {
      root = std::move(v);
      pointer.clear();
      offsets_[pointer] = offset();
      return &root;
    }
    Level& level = levels_.back();
    pointer = childPointer();
    // childPointer() reads the index, so the index is raised only after the element has been
    // recorded and added.
    if (level.container->is_array()) {
      offsets_[pointer] = offset();
      level.container->push_back(std::move(v));
      ++level.index;
      return &level.container->back();
    }
    return &((*level.container)[level.key] = std::move(v));
  }

  bool value(nlohmann::json&& v) {
    std::string pointer;
    place(std::move(v), pointer);
    return true;
  }

  bool open(nlohmann::json&& container) {
    std::string pointer;
    nlohmann::json* at = place(std::move(container), pointer);
    levels_.push_back({at, pointer, {}, 0});
    return true;
  }

  bool close() {
    levels_.pop_back();
    return true;
  }

  const char* begin_;
  const char** furthest_;
  std::unordered_map<std::string, size_t>& offsets_;
  std::vector<Level> levels_;
};

}  // namespace

LocatedJson::LocatedJson(const std::string& text) : text_(text) {
  // Offsets are counted in text_, the object's own copy, because placeAt reads that copy later.
  const char* begin = text_.data();
  const char* furthest = begin;
  Builder builder(begin, &furthest, offsets_);
  CountingIterator first(begin, &furthest), last(begin + text_.size(), &furthest);
  const bool parsed = nlohmann::json::sax_parse(first, last, &builder);
  if (!builder.duplicate.empty())
    throw JsonSyntaxError("duplicate key '" + builder.duplicate + "'", placeAt(builder.duplicateAt, true));
  if (!parsed) {
    // nlohmann's text: "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ...".
    std::string what = builder.errorText;
    // The place is passed on separately, so the library's prefix up to the first ": " is cut; a
    // text without one is kept whole.
    const size_t colon = what.find(": ");
    if (colon != std::string::npos) what = what.substr(colon + 2);
    throw JsonSyntaxError(what, placeAt(builder.errorPosition, false));
  }
  root_ = std::move(builder.root);
}

TextPlace LocatedJson::placeAt(size_t offset, bool tokenStart) const {
  // The offset counts bytes read, so the last one read is at offset - 1. Offset 0 lands on the
  // first byte, and a position past the end on the last one.
  size_t at = std::min(offset > 0 ? offset - 1 : 0, text_.empty() ? 0 : text_.size() - 1);
  if (tokenStart && !text_.empty()) {
    // The parser knows a number ends only when it has read the character
    // after it: step back to the token's last character, then to its first.
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    auto isDelimiter = [&](char c) { return isSpace(c) || c == ',' || c == '}' || c == ']' || c == ':'; };
    if (isDelimiter(text_[at]) && at > 0) {
      --at;
      while (at > 0 && isSpace(text_[at])) --at;
    }
    if (text_[at] == '"') {
      // A string: back to its opening quote.
      size_t quote = at;
      while (quote > 0) {
        --quote;
        if (text_[quote] != '"') continue;
        // A quote after an odd number of backslashes is escaped and belongs to the string. In
        // "a\"b" the walk from the last quote passes the inner one, with one backslash before it,
        // and stops at the first.
        size_t backslashes = 0;
        while (quote >= backslashes + 1 && text_[quote - backslashes - 1] == '\\') ++backslashes;
        if (backslashes % 2 == 0) break;
      }
      at = quote;
    } else if (text_[at] != '{' && text_[at] != '[') {
      while (at > 0 && !isDelimiter(text_[at - 1]) && text_[at - 1] != '[' && text_[at - 1] != '{') --at;
    }
  }
  TextPlace place;
  for (size_t i = 0; i < at; ++i) {
    if (text_[i] == '\n') {
      ++place.line;
      place.column = 1;
    } else {
      ++place.column;
    }
  }
  return place;
}

TextPlace LocatedJson::placeOf(const std::string& pointer) const {
  auto found = offsets_.find(pointer);
  return found == offsets_.end() ? TextPlace{} : placeAt(found->second, true);
}

std::string readablePath(const std::string& pointer) {
  std::string path;
  size_t start = 1;
  // `<=` lets an empty last key through: "/a/" gives "a.". The empty pointer, which is the root,
  // skips the loop.
  while (start <= pointer.size() && !pointer.empty()) {
    size_t end = pointer.find('/', start);
    if (end == std::string::npos) end = pointer.size();
    std::string token = pointer.substr(start, end - start);
    std::string key;
    for (size_t i = 0; i < token.size(); ++i) {
      if (token[i] == '~' && i + 1 < token.size()) {
        key += token[i + 1] == '1' ? '/' : '~';
        ++i;
      } else {
        key += token[i];
      }
    }
    // The pointer does not tell a member from an element, so a token of digits alone is written as
    // an index.
    const bool index = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
    if (index)
      path += "[" + key + "]";
    else
      path += (path.empty() ? "" : ".") + key;
    start = end + 1;
  }
  return path.empty() ? "(top level)" : path;
}

}  // namespace Zent::Batch
