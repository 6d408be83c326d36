/*
 * Converts names between UTF-8 and Windows wide characters, in both directions, around the file
 * calls.
 */
#include "libzentanimtool/core/path_text.h"

#include <string>

#include "libzentanimtool/core/windows_text.h"

namespace Zent::Tools {

std::filesystem::path pathFromUtf8(const std::string& name) { return std::filesystem::path(wideFromUtf8(name)); }

std::string utf8FromPath(const std::filesystem::path& path) { return utf8FromWide(path.native()); }

std::FILE* openFile(const std::string& name, const char* mode) {
  // Widens the mode character by character, which suffices for ASCII modes such as "wb".
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(wideFromUtf8(name).c_str(), wideMode.c_str());
}

}  // namespace Zent::Tools
