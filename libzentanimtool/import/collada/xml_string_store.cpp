/*
 * Hands out pieces of heap blocks by moving a cursor forward, so that text and attribute lists
 * keep their addresses until the store is destroyed or assigned to. Both public methods draw on
 * allocate, which opens a block when the current one cannot hold the request.
 */
#include "libzentanimtool/import/collada/xml_string_store.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace Zent::Collada {
namespace {

constexpr size_t BLOCK_SIZE = size_t{16} << 10;

}  // namespace

// The source's cursor is cleared too; otherwise it would go on writing into blocks this store now
// owns.
XmlStringStore::XmlStringStore(XmlStringStore&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      next_(std::exchange(other.next_, nullptr)),
      left_(std::exchange(other.left_, 0)) {}

XmlStringStore& XmlStringStore::operator=(XmlStringStore&& other) noexcept {
  // Frees the blocks held here before, which ends every view into them.
  blocks_ = std::move(other.blocks_);
  next_ = std::exchange(other.next_, nullptr);
  left_ = std::exchange(other.left_, 0);
  return *this;
}

void* XmlStringStore::allocate(size_t size, size_t alignment) {
  // Address 13 with alignment 8 needs (8 - 5) % 8 = 3 bytes; the outer modulo turns 8 into 0 for
  // an aligned address.
  size_t padding = (alignment - reinterpret_cast<uintptr_t>(next_) % alignment) % alignment;
  if (next_ == nullptr || padding + size > left_) {
    // Something larger than a quarter block gets a block of its own, so that
    // the rest of the current block is not wasted.
    if (size > BLOCK_SIZE / 4) {
      // The cursor stays in the earlier block, which small requests go on filling.
      blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
      return blocks_.back().get();
    }
    // A new block is aligned for any type.
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(BLOCK_SIZE));
    next_ = blocks_.back().get();
    left_ = BLOCK_SIZE;
    padding = 0;
  }
  std::byte* start = next_ + padding;
  next_ = start + size;
  left_ -= padding + size;
  return start;
}

std::string_view XmlStringStore::copy(std::string_view text) {
  if (text.empty()) return {};
  char* bytes = static_cast<char*>(allocate(text.size(), 1));
  std::memcpy(bytes, text.data(), text.size());
  return {bytes, text.size()};
}

XmlAttribute* XmlStringStore::attributes(size_t count) {
  if (count == 0) return nullptr;
  auto* list = static_cast<XmlAttribute*>(allocate(count * sizeof(XmlAttribute), alignof(XmlAttribute)));
  std::uninitialized_value_construct_n(list, count);
  return list;
}

}  // namespace Zent::Collada
