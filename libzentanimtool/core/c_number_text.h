#pragma once
// Numbers in option values, read as the C library of the tools' first build
// reads them with atof/strtod and strtol (GNU libc, long of 64 bits), in one
// implementation for every build: Microsoft's C library has a long of 32 bits
// and reads no hexadecimal floats, and C libraries differ in what they make
// of "nan(...)".
//
// readDouble: leading white space, a sign, then a decimal number (digits
// with an optional point and exponent), a hexadecimal one ("0x", hex digits,
// an optional point and binary exponent "p"), "inf", "infinity" or "nan"
// with an optional "(characters)", letters in any case; the longest such
// prefix counts, rounded to the nearest double. No number: 0. Out of range:
// ±infinity or ±0.
// readLong: leading white space, a sign and decimal digits; no digits: 0;
// beyond 64 bits: the largest or smallest 64-bit value.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Zent::Tools {

// `used` (when given) receives the number of characters the number took
// (0 when there is none).
double readDouble(std::string_view text, size_t* used = nullptr);
int64_t readLong(std::string_view text, size_t* used = nullptr);

}  // namespace Zent::Tools
