#pragma once
// Storage for the names, attribute values and attribute lists of an element
// tree: copied into large blocks that never move, so that the tree can point
// into them and a document of thousands of elements costs a few allocations
// instead of several per element.
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace Zent::Collada {

struct XmlAttribute {
  std::string_view name;
  std::string_view value;
};

class XmlStringStore {
 public:
  XmlStringStore() = default;
  XmlStringStore(XmlStringStore&& other) noexcept;
  XmlStringStore& operator=(XmlStringStore&& other) noexcept;

  // A copy of text that lives as long as the store.
  std::string_view copy(std::string_view text);
  // Room for count attributes, each empty until set.
  XmlAttribute* attributes(size_t count);

 private:
  void* allocate(size_t size, size_t alignment);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;  // the free part of the newest block
  size_t left_ = 0;
};

}  // namespace Zent::Collada
