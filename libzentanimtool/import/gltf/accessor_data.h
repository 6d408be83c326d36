#pragma once
// The values of a glTF accessor as floats, element after element, each
// component checked against its buffer view and buffer, sparse substitutions
// applied, normalized integers mapped to [0, 1] or [-1, 1].
#include <string>
#include <vector>

#include <tiny_gltf.h>

namespace Zent::Gltf {

struct AccessorRule {
  int type = TINYGLTF_TYPE_SCALAR;  // the accessor type that is required
  bool normalizedIntegersAllowed = false;  // else FLOAT only
};

// Throws GltfError for an index out of range, a wrong type or component type,
// any byte outside its view or buffer, or a value that is not finite.
std::vector<float> readAccessor(const tinygltf::Model& model, int index, const AccessorRule& rule);

}  // namespace Zent::Gltf
