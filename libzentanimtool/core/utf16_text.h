#pragma once
// UTF-8 and UTF-16, as Windows names files: its file names are sequences of
// 16-bit units that need not be valid UTF-16. A unit that is not part of a
// surrogate pair becomes its own three-byte sequence (the generalized form of
// UTF-8, "WTF-8"), so that every name Windows gives back converts to text and
// back to the same units. Bytes that are not UTF-8 become U+FFFD.
#include <string>
#include <string_view>

namespace Zent::Tools {

std::u16string utf16FromUtf8(std::string_view text);
std::string utf8FromUtf16(std::u16string_view text);

}  // namespace Zent::Tools
