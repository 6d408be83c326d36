// The system's converter behind encoding_tables.h: glibc's iconv, asked what
// each byte alone converts to.
#include <iconv.h>

#include <cstdint>

#include "libzentanimtool/import/collada/encoding_tables.h"

namespace Zent::Collada {

bool systemEncodingMap(const char* name, int map[256]) {
  iconv_t converter = iconv_open("UTF-32LE", name);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  for (int byte = 0; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* inPointer = &in;
    char* outPointer = reinterpret_cast<char*>(out);
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    // Null arguments return the converter to its initial state, so a byte that failed or was
    // incomplete cannot affect the next one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // A byte must be consumed and fill all four output bytes by itself; the lead byte of a
    // multibyte character does not, and maps to -1.
    bool converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<size_t>(-1) &&
                     inLeft == 0 && outLeft == 0;
    uint32_t codePoint = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
    map[byte] = converted && codePoint <= 0x10FFFF ? static_cast<int>(codePoint) : -1;
  }
  iconv_close(converter);
  return true;
}

}  // namespace Zent::Collada
