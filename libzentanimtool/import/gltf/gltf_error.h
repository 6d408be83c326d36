#pragma once
// Why a glTF document cannot be read: what is wrong and where, e.g.
// "accessors[3]: bytes 96..108 lie outside bufferViews[1] (64 bytes)".
#include <stdexcept>
#include <string>

namespace Zent::Gltf {

class GltfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace Zent::Gltf
