// Windows has no converter that would match the C library's of the POSIX
// build byte for byte: only the built-in encodings are read there.
#include "libzentanimtool/import/collada/encoding_tables.h"

namespace Zent::Collada {

bool systemEncodingMap(const char*, int[256]) { return false; }

}  // namespace Zent::Collada
