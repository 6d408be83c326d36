#include "libzentanimtool/core/hash_list.h"

#include <array>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"

namespace Zent::Tools {
namespace {

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t h = i;
    for (int bit = 0; bit < 8; ++bit) h = (h & 1u) ? (h >> 1) ^ 0xEDB88320u : h >> 1;
    table[i] = h;
  }
  return table;
}
constexpr std::array<uint32_t, 256> crcTable = makeCrcTable();

}  // namespace

uint32_t nameHash(const char* name) {
  uint32_t h = 0xFFFFFFFFu;
  if (!name) return h;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    h = (h >> 8) ^ crcTable[(h ^ *p) & 0xFFu];
  return h;
}

uint32_t nameHash(const std::string& name) { return nameHash(name.c_str()); }

uint32_t HashList::hashName(const char* name) {
  const char* text = name ? name : "";
  uint32_t h = nameHash(text);
  auto found = firstNameByHash_.find(h);
  if (found != firstNameByHash_.end()) {
    if (found->second != text) {
      errorMessage("[ERROR] Hash Clash: \"%s\" vs \"%s\"\n", text, found->second.c_str());
      raiseError("libzentanimtool_hashlist(58)");
    }
  } else {
    firstNameByHash_.emplace(h, text);
  }
  entries_.push_back({h, text});
  return h;
}

uint32_t HashList::hashName(const std::string& name) { return hashName(name.c_str()); }

}  // namespace Zent::Tools
