#pragma once
// What the glTF reader must know about a document's JSON before tinygltf
// reads it: how deep it nests, the extensions it requires, the uri and
// byteLength of each buffer (which files the document reads, and how much of
// each), the index
// data of mesh primitives and which animation channels name a node, read in
// one pass that builds no tree and does not recurse (so any nesting depth
// costs only memory).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Zent::Gltf {

struct DocumentOutline {
  bool parsed = false;  // false: not valid JSON (tinygltf then says why)
  std::vector<std::string> extensionsRequired;
  std::vector<bool> bufferHasUri;          // per buffer
  std::vector<std::optional<std::string>> bufferUri;     // per buffer, when it is a string
  std::vector<std::optional<uint64_t>> bufferByteLength;  // per buffer, when it is an unsigned integer
  std::vector<int64_t> accessorView;       // per accessor: its bufferView, or -1
  size_t bufferViewCount = 0;
  // Per mesh, per primitive: its "indices" accessor, or -1.
  std::vector<std::vector<int64_t>> primitiveIndices;
  // Per animation, per channel: whether its target names a node (a channel
  // that an extension targets, such as KHR_animation_pointer's, has none).
  std::vector<std::vector<bool>> channelHasNode;
  size_t depth = 0;  // deepest nesting of arrays and objects
};

DocumentOutline outlineOf(std::string_view json);

// What tinygltf would refuse although it is legal glTF, or data that is
// never read: mesh primitives whose "indices" name no accessor or an
// accessor without a buffer view (meshes are never read), and channel
// targets without a node (tinygltf requires one). As (mesh, primitive) and
// (animation, channel) pairs.
struct Repairs {
  std::vector<std::pair<size_t, size_t>> primitivesWithoutIndices;
  std::vector<std::pair<size_t, size_t>> channelsWithoutNode;
  bool empty() const { return primitivesWithoutIndices.empty() && channelsWithoutNode.empty(); }
};
Repairs repairsOf(const DocumentOutline& outline);

// The same JSON with the repairs made: those "indices" removed, and those
// targets given the node -1 (which the reader takes for "no node"). For a
// document whose nesting is shallow enough to be rewritten (see the caller).
std::string repaired(std::string_view json, const Repairs& repairs);

}  // namespace Zent::Gltf
