#pragma once
// Name hashes: every stored name becomes a 32-bit hash. A HashList belongs to
// one compile: it records each name hashed through it (for the hash log) and
// stops the compile when two different names share a hash. Compiles that run
// at the same time each have their own list.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zent::Tools {

struct HashListEntry {
  uint32_t hash;
  std::string name;
};

// CRC-32 (reflected 0xEDB88320, initial 0xFFFFFFFF, no final inversion).
uint32_t nameHash(const char* name);
uint32_t nameHash(const std::string& name);

class HashList {
 public:
  // nameHash plus the clash check and the record; raises
  // "libzentanimtool_hashlist(58)" on a clash (the clashing name is not
  // recorded).
  uint32_t hashName(const char* name);
  uint32_t hashName(const std::string& name);

  // Every recorded name in the order hashed; a name hashed twice is listed twice.
  const std::vector<HashListEntry>& entries() const { return entries_; }

 private:
  std::vector<HashListEntry> entries_;
  // The first name recorded under each hash. A clash is any other name with
  // the same hash, so one name per hash is all the check needs.
  std::unordered_map<uint32_t, std::string> firstNameByHash_;
};

}  // namespace Zent::Tools
