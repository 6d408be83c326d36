#pragma once
// A cheap look at a glTF document's JSON text before it is parsed, in one
// pass and without recursion: how deep its arrays and objects nest (the JSON
// parser and the glTF reader recurse once per level, so a deep document
// must be refused before them), and the uri and byteLength of every entry of
// its top-level "buffers" array (which files the document reads, and how
// much of each). Text that is not JSON gives some outline; the parser then
// refuses it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Zent::Gltf {

struct BufferEntry {
  std::optional<std::string> uri;      // the string, escapes decoded
  std::optional<uint64_t> byteLength;  // when it is a non-negative integer
};

struct JsonOutline {
  size_t depth = 0;  // of the deepest array or object; the document object is 1
  std::vector<BufferEntry> buffers;
};

JsonOutline outlineJson(std::string_view text);

}  // namespace Zent::Gltf
