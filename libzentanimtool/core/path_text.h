#pragma once
// File names as the tools hold them: UTF-8 text (what the command line gave,
// on Windows converted from its wide characters). These turn such a name into
// the system's form and open it; on POSIX systems the bytes are the name, on
// Windows the wide-character file calls take it, so that any name the command
// line can give, drive letters, backslashes and non-ASCII letters included,
// opens the file it names.
#include <cstdio>
#include <filesystem>
#include <string>

namespace Zent::Tools {

std::filesystem::path pathFromUtf8(const std::string& name);
std::string utf8FromPath(const std::filesystem::path& path);

// std::fopen with the name in UTF-8; errno says why when it returns null.
std::FILE* openFile(const std::string& name, const char* mode);

}  // namespace Zent::Tools
