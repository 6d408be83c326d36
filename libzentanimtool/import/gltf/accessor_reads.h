#pragma once
// The accessors one document's animation reads: each read once however many
// samplers and channels use it, and all of them together, with the curves
// made of them, bounded by what the document holds. An accessor without a
// buffer view declares its elements (zeros) for nothing, and any number of
// accessors and samplers may lie over the same bytes, so a small document
// could otherwise ask for gigabytes: the numbers read and put into curves may
// not exceed 2^24 plus four per byte of the document's buffers.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <tiny_gltf.h>

#include "libzentanimtool/import/gltf/accessor_data.h"

namespace Zent::Gltf {

class AccessorReads {
 public:
  explicit AccessorReads(const tinygltf::Model& model);

  // readAccessor, the first time an accessor is asked for with this rule;
  // throws GltfError before reading one that would exceed the bound.
  const std::vector<float>& values(int index, const AccessorRule& rule);
  // Lets the values of an accessor go; what was read still counts.
  void release(int index);
  // Counts numbers made of what was read; throws GltfError naming `what`
  // (say "animations[0].samplers[2]: its curves'") when they would exceed
  // the bound.
  void spend(uint64_t numbers, const std::string& what);

 private:
  const tinygltf::Model& model_;
  uint64_t left_;  // numbers that may still be read
  std::map<std::tuple<int, int, bool>, std::vector<float>> read_;
};

}  // namespace Zent::Gltf
