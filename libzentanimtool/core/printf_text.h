#pragma once
// printf-style formatting of the tools' own, so that every build prints the
// same characters: C libraries differ where the C standard leaves room (the
// sign of a NaN, "nan" or "-nan(ind)") and, in older ones, in the last digits
// of %f and %g. It follows C99 and the GNU C library's choices within it:
// flags "-+ #0", width and precision (also "*"), the length modifiers hh h l
// ll j z t L, and the conversions d i u o x X c s f F e E g G %. Floating
// values are converted exactly (std::to_chars), rounded to the nearest
// digit, ties to even; NaN prints as "nan" or "-nan" after its sign bit.
// %a, %p and wide characters, which the tools do not print, go to the C
// library.
#include <cstdarg>
#include <string>

namespace Zent::Tools {

void appendPrintf(std::string& text, const char* format, va_list args);

}  // namespace Zent::Tools
