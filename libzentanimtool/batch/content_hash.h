#pragma once
// A fast 64-bit content hash (the XXH64 function) for telling whether a file
// or a job's description changed since the last build. Not for security:
// only the build's own outputs depend on it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Zent::Batch {

// Fed in pieces of any size, gives the hash of everything fed.
class ContentHash {
 public:
  explicit ContentHash(uint64_t seed = 0);
  void add(const void* data, size_t size);
  void add(std::string_view text) { add(text.data(), text.size()); }
  uint64_t value() const;

 private:
  uint64_t lanes_[4];
  uint64_t seed_;
  uint64_t total_ = 0;
  unsigned char pending_[32];
  size_t pendingSize_ = 0;
};

uint64_t hashBytes(const void* data, size_t size, uint64_t seed = 0);

// The hash of a file's content, read in pieces; none (and the system's
// reason) when it cannot be read.
std::optional<uint64_t> hashFile(const std::string& path, std::string& reason);

// 16 lower-case hexadecimal digits.
std::string hashText(uint64_t hash);

}  // namespace Zent::Batch
