/*
 * Computes XXH64 from input that arrives in pieces. add mixes each full block of 32 bytes into
 * four lanes and keeps the bytes short of a block in pending_; where the input is cut makes no
 * difference. value folds lanes, total length and pending bytes into the result without changing
 * the object, so more can be added afterwards. hashBytes and hashFile are built on these two
 * calls.
 */
#include "libzentanimtool/batch/content_hash.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "libzentanimtool/core/file_io.h"
#include "libzentanimtool/core/file_system.h"
#include "libzentanimtool/core/path_text.h"

namespace Zent::Batch {
namespace {

// The fixed multipliers of XXH64. Changing one changes the hashes, and those saved by earlier
// builds would no longer match.
constexpr uint64_t PRIME1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t PRIME2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t PRIME3 = 0x165667B19E3779F9ull;
constexpr uint64_t PRIME4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t PRIME5 = 0x27D4EB2F165667C5ull;

// bits must be 1 to 63: with 0 the right shift would be by 64, which is undefined.
uint64_t rotateLeft(uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

// Little-endian reads whatever the machine's byte order, so that a hash is
// the same everywhere.
uint64_t read64(const unsigned char* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

// Each byte is widened to unsigned first; as a plain int, a high byte shifted by 24 could reach
// the sign bit.
uint32_t read32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint64_t round(uint64_t lane, uint64_t input) {
  lane += input * PRIME2;
  lane = rotateLeft(lane, 31);
  return lane * PRIME1;
}

uint64_t mergeRound(uint64_t hash, uint64_t lane) {
  hash ^= round(0, lane);
  return hash * PRIME1 + PRIME4;
}

}  // namespace

ContentHash::ContentHash(uint64_t seed)
    : lanes_{seed + PRIME1 + PRIME2, seed + PRIME2, seed, seed - PRIME1}, seed_(seed) {}

void ContentHash::add(const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  total_ += size;
  // pendingSize_ stays below 32 between calls. With 20 bytes pending, adding 50 takes 12 to fill a
  // block, mixes 32 straight from the input and leaves 6 pending.
  if (pendingSize_ + size < 32) {
    // The test keeps memcpy from being called with a null pointer for empty input.
    if (size) std::memcpy(pending_ + pendingSize_, bytes, size);
    pendingSize_ += size;
    return;
  }
  if (pendingSize_ > 0) {
    const size_t fill = 32 - pendingSize_;
    std::memcpy(pending_ + pendingSize_, bytes, fill);
    for (int lane = 0; lane < 4; ++lane) lanes_[lane] = round(lanes_[lane], read64(pending_ + 8 * lane));
    bytes += fill;
    size -= fill;
    pendingSize_ = 0;
  }
  while (size >= 32) {
    for (int lane = 0; lane < 4; ++lane) lanes_[lane] = round(lanes_[lane], read64(bytes + 8 * lane));
    bytes += 32;
    size -= 32;
  }
  if (size) std::memcpy(pending_, bytes, size);
  pendingSize_ = size;
}

uint64_t ContentHash::value() const {
  uint64_t hash;
  // Below 32 bytes no block was ever mixed, so the lanes hold only their start values and the seed
  // is used instead.
  if (total_ >= 32) {
    hash = rotateLeft(lanes_[0], 1) + rotateLeft(lanes_[1], 7) + rotateLeft(lanes_[2], 12) + rotateLeft(lanes_[3], 18);
    for (uint64_t lane : lanes_) hash = mergeRound(hash, lane);
  } else {
    hash = seed_ + PRIME5;
  }
  hash += total_;
  const unsigned char* p = pending_;
  size_t left = pendingSize_;
  // The tail is taken in steps of 8, then 4, then 1 byte: 15 pending bytes make one step of 8, one
  // of 4 and three of 1.
  for (; left >= 8; p += 8, left -= 8) hash = rotateLeft(hash ^ round(0, read64(p)), 27) * PRIME1 + PRIME4;
  if (left >= 4) {
    hash = rotateLeft(hash ^ (static_cast<uint64_t>(read32(p)) * PRIME1), 23) * PRIME2 + PRIME3;
    p += 4;
    left -= 4;
  }
  for (; left > 0; ++p, --left) hash = rotateLeft(hash ^ (*p * PRIME5), 11) * PRIME1;
  // The final shifts and multiplications spread each input bit over the whole result.
  hash ^= hash >> 33;
  hash *= PRIME2;
  hash ^= hash >> 29;
  hash *= PRIME3;
  hash ^= hash >> 32;
  return hash;
}

uint64_t hashBytes(const void* data, size_t size, uint64_t seed) {
  ContentHash hash(seed);
  hash.add(data, size);
  return hash.value();
}

std::optional<uint64_t> hashFile(const std::string& path, std::string& reason) {
  errno = 0;
  const Tools::FileHandle in(Tools::openFile(path, "rb"));
  if (!in) {
    reason = Tools::systemErrorText(errno);
    return std::nullopt;
  }
  ContentHash hash;
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
    hash.add(buffer.data(), got);
    // A short read means the end or an error, and ferror below decides which. A file of exactly
    // 65536 bytes takes a second read of 0 bytes, which adds nothing.
    if (got < buffer.size()) break;
  }
  if (std::ferror(in.get())) {
    reason = Tools::systemErrorText(errno ? errno : EIO);
    return std::nullopt;
  }
  return hash.value();
}

std::string hashText(uint64_t hash) {
  // Room for 16 digits and the terminating zero; 255 gives "00000000000000ff".
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace Zent::Batch
