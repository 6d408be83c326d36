/*
 * Looks an encoding name up in the built-in tables and expands its entry into a full 256-entry
 * byte map, which stays untouched when the name is not found.
 */
#include "libzentanimtool/import/collada/encoding_tables.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "libzentanimtool/import/collada/single_byte_tables.h"

namespace Zent::Collada {

bool builtInEncodingMap(std::string_view name, int map[256]) {
  std::string key(name);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const EncodingName* end = ENCODING_NAMES + ENCODING_NAME_COUNT;
  // The binary search needs ENCODING_NAMES sorted by name and spelled in upper case, like the key.
  const EncodingName* found = std::lower_bound(
      ENCODING_NAMES, end, key, [](const EncodingName& entry, const std::string& k) { return entry.name < k; });
  if (found == end || key != found->name) return false;
  for (int byte = 0; byte < 128; ++byte) map[byte] = byte;
  const uint16_t* high = ENCODING_TABLES[found->table].high;
  for (int byte = 128; byte < 256; ++byte) map[byte] = high[byte - 128] == NO_CHARACTER ? -1 : high[byte - 128];
  // Must follow the identity fill above, because these entries overwrite single bytes of it.
  for (size_t i = 0; i < LOW_BYTE_CHANGE_COUNT; ++i) {
    const LowByteChange& change = LOW_BYTE_CHANGES[i];
    if (change.table == found->table) map[change.byte] = change.codePoint == NO_CHARACTER ? -1 : change.codePoint;
  }
  return true;
}

}  // namespace Zent::Collada
