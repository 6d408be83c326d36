#pragma once
// Windows only: text between the tools' UTF-8 and the wide characters
// (UTF-16 units in wchar_t) of the Windows calls.
#include <string>
#include <string_view>

#include "libzentanimtool/core/utf16_text.h"

namespace Zent::Tools {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

inline std::wstring wideFromUtf8(std::string_view text) {
  const std::u16string units = utf16FromUtf8(text);
  return std::wstring(units.begin(), units.end());
}

inline std::string utf8FromWide(std::wstring_view text) {
  const std::u16string units(text.begin(), text.end());
  return utf8FromUtf16(units);
}

}  // namespace Zent::Tools
