#include "libzentanimtool/import/gltf/accessor_reads.h"

#include <iterator>
#include <string>

#include "libzentanimtool/import/gltf/gltf_error.h"

namespace Zent::Gltf {
namespace {

constexpr uint64_t NUMBERS_FOR_NOTHING = uint64_t{1} << 24;
// A float takes four bytes and a normalized byte one: four numbers per byte
// let accessors share their bytes a few times over, as interleaved and
// reused data does.
constexpr uint64_t NUMBERS_PER_BYTE = 4;

}  // namespace

AccessorReads::AccessorReads(const tinygltf::Model& model) : model_(model), left_(NUMBERS_FOR_NOTHING) {
  for (const tinygltf::Buffer& buffer : model.buffers) left_ += NUMBERS_PER_BYTE * buffer.data.size();
}

const std::vector<float>& AccessorReads::values(int index, const AccessorRule& rule) {
  const auto key = std::make_tuple(index, rule.type, rule.normalizedIntegersAllowed);
  if (const auto known = read_.find(key); known != read_.end()) return known->second;
  // The size is known before anything is read (readAccessor refuses the
  // other types on its own).
  if (index >= 0 && static_cast<size_t>(index) < model_.accessors.size()) {
    const tinygltf::Accessor& accessor = model_.accessors[static_cast<size_t>(index)];
    const int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type));
    const uint64_t numbers = uint64_t{accessor.count} * static_cast<uint64_t>(components > 0 ? components : 0);
    if (accessor.type == rule.type) spend(numbers, "accessors[" + std::to_string(index) + "]: its");
  }
  return read_.emplace(key, readAccessor(model_, index, rule)).first->second;
}

void AccessorReads::spend(uint64_t numbers, const std::string& what) {
  if (numbers > left_) {
    throw GltfError(what + " " + std::to_string(numbers) + " numbers are more than the " + std::to_string(left_) +
                    " the document's accessors may still give (2^24 and four per byte of its buffers)");
  }
  left_ -= numbers;
}

void AccessorReads::release(int index) {
  for (auto entry = read_.begin(); entry != read_.end();) {
    entry = std::get<0>(entry->first) == index ? read_.erase(entry) : std::next(entry);
  }
}

}  // namespace Zent::Gltf
