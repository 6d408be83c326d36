#include "libzentanimtool/import/gltf/json_outline.h"

namespace Zent::Gltf {
namespace {

// Appends code point `c` as UTF-8.
void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Four hexadecimal digits at text[at]; none when they are not.
std::optional<uint32_t> hex4(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  uint32_t value = 0;
  for (size_t k = at; k < at + 4; ++k) {
    const char c = text[k];
    const uint32_t digit = c >= '0' && c <= '9'   ? static_cast<uint32_t>(c - '0')
                           : c >= 'a' && c <= 'f' ? static_cast<uint32_t>(c - 'a' + 10)
                           : c >= 'A' && c <= 'F' ? static_cast<uint32_t>(c - 'A' + 10)
                                                  : 16;
    if (digit == 16) return std::nullopt;
    value = value << 4 | digit;
  }
  return value;
}

// The string starting at the quote text[at]: sets `end` past its closing
// quote and, when `decoded` is given, fills it.
void readString(std::string_view text, size_t at, size_t& end, std::string* decoded) {
  size_t i = at + 1;
  while (i < text.size() && text[i] != '"') {
    if (text[i] != '\\') {
      if (decoded) *decoded += text[i];
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;
    const char escape = text[i + 1];
    i += 2;
    if (!decoded) {
      continue;
    }
    switch (escape) {
      case 'b': *decoded += '\b'; break;
      case 'f': *decoded += '\f'; break;
      case 'n': *decoded += '\n'; break;
      case 'r': *decoded += '\r'; break;
      case 't': *decoded += '\t'; break;
      case 'u': {
        std::optional<uint32_t> c = hex4(text, i);
        if (!c) break;
        i += 4;
        // A high surrogate and the low one after it make one code point.
        if (*c >= 0xD800 && *c < 0xDC00 && i + 1 < text.size() && text[i] == '\\' && text[i + 1] == 'u') {
          const std::optional<uint32_t> low = hex4(text, i + 2);
          if (low && *low >= 0xDC00 && *low < 0xE000) {
            c = 0x10000 + ((*c - 0xD800) << 10) + (*low - 0xDC00);
            i += 6;
          }
        }
        appendUtf8(*decoded, *c);
        break;
      }
      default: *decoded += escape; break;  // " \ /
    }
  }
  end = i < text.size() ? i + 1 : i;
}

bool isDelimiter(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':' || c == ']' || c == '}' ||
         c == '[' || c == '{' || c == '"';
}

// A JSON number made of digits only, as the parser keeps it unsigned.
std::optional<uint64_t> unsignedInteger(std::string_view token) {
  if (token.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

struct Level {
  bool object;
  bool expectKey;  // objects: the next string is a key
};

}  // namespace

JsonOutline outlineJson(std::string_view text) {
  JsonOutline outline;
  std::vector<Level> open;
  std::string rootKey;   // the key of the document object's current member
  std::string entryKey;  // the key of the current member of a buffers entry
  bool inBuffers = false;  // the array at level 2 is the document's "buffers"
  // Levels: 1 the document object, 2 the buffers array, 3 one of its entries.
  auto inBufferEntry = [&] { return inBuffers && open.size() == 3 && open[2].object; };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    switch (c) {
      case '{':
      case '[': {
        const bool object = c == '{';
        if (!object && open.size() == 1 && open[0].object && !open[0].expectKey && rootKey == "buffers") {
          inBuffers = true;
          outline.buffers.clear();  // of two "buffers" members the last counts
        }
        open.push_back({object, object});
        if (open.size() > outline.depth) outline.depth = open.size();
        if (object && inBufferEntry()) outline.buffers.emplace_back();
        ++i;
        break;
      }
      case '}':
      case ']':
        if (!open.empty()) open.pop_back();
        if (open.size() < 2) inBuffers = false;
        ++i;
        break;
      case ':':
        if (!open.empty() && open.back().object) open.back().expectKey = false;
        ++i;
        break;
      case ',':
        if (!open.empty() && open.back().object) open.back().expectKey = true;
        ++i;
        break;
      case '"': {
        size_t end = i;
        const bool key = !open.empty() && open.back().object && open.back().expectKey;
        if (key && open.size() == 1) {
          rootKey.clear();
          readString(text, i, end, &rootKey);
        } else if (key && inBufferEntry()) {
          entryKey.clear();
          readString(text, i, end, &entryKey);
        } else if (!key && inBufferEntry() && entryKey == "uri") {
          std::string uri;
          readString(text, i, end, &uri);
          outline.buffers.back().uri = std::move(uri);
        } else {
          readString(text, i, end, nullptr);
        }
        i = end;
        break;
      }
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        ++i;
        break;
      default: {
        size_t end = i;
        while (end < text.size() && !isDelimiter(text[end])) ++end;
        if (end == i) ++end;
        if (inBufferEntry() && !open.back().expectKey && entryKey == "byteLength")
          outline.buffers.back().byteLength = unsignedInteger(text.substr(i, end - i));
        i = end;
        break;
      }
    }
  }
  return outline;
}

}  // namespace Zent::Gltf
