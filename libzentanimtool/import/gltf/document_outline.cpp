/*
 * Reads a glTF document's JSON as a stream of parser events and notes the few facts wanted before
 * tinygltf sees it. A stack of open levels gives the path to the current value; when an array
 * element's object opens, its record is appended with "nothing found" defaults, and later events
 * fill in the last record. A second step compares those records to find index data and channels
 * needing a change, as index pairs. Only the last step builds a JSON tree, to apply those pairs to
 * the same text.
 */
#include "libzentanimtool/import/gltf/document_outline.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace Zent::Gltf {
namespace {

// One open array or object on the way from the document's root.
struct Level {
  bool array = false;
  size_t elements = 0;  // arrays: elements seen so far
  std::string key;      // objects: the key of the member being read
};

// SAX events with the path to each value kept as a stack of levels. Only
// the first few levels are ever looked at.
class OutlineReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit OutlineReader(DocumentOutline& outline) : outline_(outline) {}

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t n) override { return integer(n); }
  bool number_unsigned(number_unsigned_t n) override {
    // Negative lengths arrive at number_integer and fractions at number_float, so for those the
    // entry stays empty.
    if (at({"buffers", "", "byteLength"}) && !outline_.bufferByteLength.empty()) outline_.bufferByteLength.back() = n;
    // Clamped so that a huge index stays positive and out of range: 18446744073709551615 cast
    // directly would become -1, which means "no index" here.
    return integer(n > static_cast<number_unsigned_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(n));
  }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t& text) override {
    if (at({"extensionsRequired", ""}) ) outline_.extensionsRequired.push_back(text);
    if (at({"buffers", "", "uri"}) && !outline_.bufferUri.empty()) outline_.bufferUri.back() = text;
    return value();
  }
  bool binary(binary_t&) override { return value(); }
  // The paths are tested before open() pushes the new level, so a path ending in "" means an
  // element of that array is starting.
  bool start_object(std::size_t) override {
    // A new element of a top-level array the outline counts.
    if (at({"buffers", ""})) {
      // The three buffer lists grow together, so one index addresses the same buffer in all of
      // them.
      outline_.bufferHasUri.push_back(false);
      outline_.bufferUri.emplace_back();
      outline_.bufferByteLength.emplace_back();
    }
    if (at({"accessors", ""})) outline_.accessorView.push_back(-1);
    if (at({"bufferViews", ""})) ++outline_.bufferViewCount;
    if (at({"meshes", ""})) outline_.primitiveIndices.emplace_back();
    if (at({"meshes", "", "primitives", ""}) && !outline_.primitiveIndices.empty()) {
      outline_.primitiveIndices.back().push_back(-1);
    }
    if (at({"animations", ""})) outline_.channelHasNode.emplace_back();
    if (at({"animations", "", "channels", ""}) && !outline_.channelHasNode.empty()) {
      outline_.channelHasNode.back().push_back(false);
    }
    return open(false);
  }
  bool key(string_t& name) override {
    // Must come before the tests below, since at() compares against the key stored in the
    // innermost level.
    levels_.back().key = name;
    // Set for a uri of whatever type; bufferUri is filled only when the value is a string.
    if (at({"buffers", "", "uri"}) && !outline_.bufferHasUri.empty()) outline_.bufferHasUri.back() = true;
    if (at({"animations", "", "channels", "", "target", "node"}) && !outline_.channelHasNode.empty() &&
        !outline_.channelHasNode.back().empty()) {
      outline_.channelHasNode.back().back() = true;
    }
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_array() override { return close(); }
  // Returning false makes sax_parse return false, which ends up in outline.parsed.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // True when the path to the value being read is `path`: keys of objects,
  // "" for any element of an array.
  bool at(std::initializer_list<std::string_view> path) const {
    // The depth must match exactly, so a "uri" inside buffers[0].extras is not taken for the
    // buffer's own.
    if (levels_.size() != path.size()) return false;
    size_t i = 0;
    for (std::string_view step : path) {
      const Level& level = levels_[i++];
      // An empty step matches only an array level, so an object member whose key is "" does not
      // pass for an element.
      if (level.array != step.empty()) return false;
      if (!level.array && level.key != step) return false;
    }
    return true;
  }

  bool integer(int64_t n) {
    if (at({"accessors", "", "bufferView"}) && !outline_.accessorView.empty()) outline_.accessorView.back() = n;
    if (at({"meshes", "", "primitives", "", "indices"}) && !outline_.primitiveIndices.empty() &&
        !outline_.primitiveIndices.back().empty()) {
      outline_.primitiveIndices.back().back() = n;
    }
    return value();
  }

  bool value() {
    if (!levels_.empty() && levels_.back().array) ++levels_.back().elements;
    return true;
  }

  bool open(bool array) {
    value();  // the new array or object is one element of an enclosing array
    levels_.push_back(Level{array, 0, {}});
    // The root counts as one level: {"a":[{}]} has depth 3.
    if (levels_.size() > outline_.depth) outline_.depth = levels_.size();
    return true;
  }

  bool close() {
    levels_.pop_back();
    return true;
  }

  DocumentOutline& outline_;
  std::vector<Level> levels_;
};

}  // namespace

// What was gathered before a syntax error stays in the outline, so parsed must be checked where
// completeness matters.
DocumentOutline outlineOf(std::string_view json) {
  DocumentOutline outline;
  OutlineReader reader(outline);
  outline.parsed = nlohmann::json::sax_parse(json.begin(), json.end(), &reader);
  return outline;
}

Repairs repairsOf(const DocumentOutline& outline) {
  Repairs repairs;
  std::vector<std::pair<size_t, size_t>>& primitives = repairs.primitivesWithoutIndices;
  for (size_t m = 0; m < outline.primitiveIndices.size(); ++m) {
    for (size_t p = 0; p < outline.primitiveIndices[m].size(); ++p) {
      int64_t accessor = outline.primitiveIndices[m][p];
      if (accessor < 0) continue;  // no indices
      // Readable takes both links: with accessorView {0, -1} and one buffer view, indices 0 is
      // kept, 1 has no view and 5 names no accessor, so the last two are listed. The sign is
      // tested before each cast to unsigned.
      bool readable = static_cast<uint64_t>(accessor) < outline.accessorView.size() &&
                      outline.accessorView[static_cast<size_t>(accessor)] >= 0 &&
                      static_cast<uint64_t>(outline.accessorView[static_cast<size_t>(accessor)]) <
                          outline.bufferViewCount;
      if (!readable) primitives.emplace_back(m, p);
    }
  }
  for (size_t a = 0; a < outline.channelHasNode.size(); ++a) {
    for (size_t c = 0; c < outline.channelHasNode[a].size(); ++c) {
      if (!outline.channelHasNode[a][c]) repairs.channelsWithoutNode.emplace_back(a, c);
    }
  }
  return repairs;
}

// Precondition: json is the text the repairs were derived from. Invalid JSON makes parse throw,
// and operator[] would create members that do not exist instead of reporting them.
std::string repaired(std::string_view json, const Repairs& repairs) {
  nlohmann::json document = nlohmann::json::parse(json.begin(), json.end());
  for (const auto& [mesh, primitive] : repairs.primitivesWithoutIndices) {
    document["meshes"][mesh]["primitives"][primitive].erase("indices");
  }
  for (const auto& [animation, channel] : repairs.channelsWithoutNode) {
    nlohmann::json& target = document["animations"][animation]["channels"][channel]["target"];
    // A channel without any target object is left for tinygltf to refuse.
    if (target.is_object()) target["node"] = -1;
  }
  return document.dump();
}

}  // namespace Zent::Gltf
