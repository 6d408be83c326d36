#pragma once
// Character encodings expat does not know itself (it knows UTF-8, UTF-16,
// ISO-8859-1 and US-ASCII): the COLLADA reader gives expat a table of what
// each byte stands for. The tables of the encodings documents use are built
// in (single_byte_tables.cpp), the same in every build; names are matched as
// the C library's converter matches them, in any letter case, with all its
// aliases. A POSIX build falls back on the C library's converter (iconv) for
// any other name; Windows has none, and refuses such a name as unknown.
#include <string_view>

namespace Zent::Collada {

// Fills map[byte] with the code point the byte stands for, or -1 where it
// stands for no character by itself (expat's XML_Encoding map); false when
// the name is not a built-in encoding.
bool builtInEncodingMap(std::string_view name, int map[256]);

// The same from the system's converter; false when it knows no such name.
bool systemEncodingMap(const char* name, int map[256]);

}  // namespace Zent::Collada
