/*
 * Passes names and modes on unchanged, since a POSIX file name is just its bytes and needs no
 * conversion.
 */
#include "libzentanimtool/core/path_text.h"

namespace Zent::Tools {

std::filesystem::path pathFromUtf8(const std::string& name) { return std::filesystem::path(name); }

std::string utf8FromPath(const std::filesystem::path& path) { return path.string(); }

std::FILE* openFile(const std::string& name, const char* mode) { return std::fopen(name.c_str(), mode); }

}  // namespace Zent::Tools
