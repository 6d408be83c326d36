#pragma once
// What the glTF reader must know about a document's JSON before tinygltf
// reads it: the extensions it requires, which buffers name a uri, and the
// index data of mesh primitives, read in one pass that builds no tree and
// does not recurse (so any nesting depth costs only memory).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zent::Gltf {

struct DocumentOutline {
  bool parsed = false;  // false: not valid JSON (tinygltf then says why)
  std::vector<std::string> extensionsRequired;
  std::vector<bool> bufferHasUri;          // per buffer
  std::vector<int64_t> accessorView;       // per accessor: its bufferView, or -1
  size_t bufferViewCount = 0;
  // Per mesh, per primitive: its "indices" accessor, or -1.
  std::vector<std::vector<int64_t>> primitiveIndices;
  size_t depth = 0;  // deepest nesting of arrays and objects
};

DocumentOutline outlineOf(std::string_view json);

// Mesh primitives whose "indices" tinygltf would refuse (no such accessor,
// or an accessor without a buffer view, which is legal glTF): as (mesh,
// primitive) pairs. Meshes are never read, so such data must not stop a load.
std::vector<std::pair<size_t, size_t>> unreadableIndices(const DocumentOutline& outline);

// The same JSON without the "indices" of those primitives, for a document
// whose nesting is shallow enough to be rewritten (see the caller).
std::string withoutIndices(std::string_view json, const std::vector<std::pair<size_t, size_t>>& primitives);

}  // namespace Zent::Gltf
