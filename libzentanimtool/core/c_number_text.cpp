#include "libzentanimtool/core/c_number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <algorithm>

namespace Zent::Tools {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (lower(text[at + i]) != word[i]) return false;
  return true;
}

// The digits from `at` with one optional point among them; `end` is where
// they stop, `count` how many digits there are.
struct Digits {
  size_t end;
  size_t count;
};
Digits scanDigits(std::string_view text, size_t at, bool hex) {
  Digits digits{at, 0};
  bool point = false;
  for (; digits.end < text.size(); ++digits.end) {
    const char c = text[digits.end];
    if (hex ? isHexDigit(c) : isDigit(c)) {
      ++digits.count;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  return digits;
}

// An exponent ("e" or "p", an optional sign, decimal digits) at `at`: where
// it ends, or `at` when there is none.
size_t scanExponent(std::string_view text, size_t at, char letter) {
  if (at >= text.size() || lower(text[at]) != letter) return at;
  size_t i = at + 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i >= text.size() || !isDigit(text[i])) return at;
  while (i < text.size() && isDigit(text[i])) ++i;
  return i;
}

// The n-char-sequence of "nan(...)" read as strtoull with base 0 reads it;
// the payload of the NaN when the whole sequence is that number.
bool nanPayload(std::string_view sequence, uint64_t& payload) {
  int base = 10;
  size_t i = 0;
  if (sequence.size() >= 2 && sequence[0] == '0' && lower(sequence[1]) == 'x' &&
      (sequence.size() > 2 && isHexDigit(sequence[2]))) {
    base = 16;
    i = 2;
  } else if (!sequence.empty() && sequence[0] == '0') {
    base = 8;
  }
  if (i == sequence.size()) return sequence.empty();  // "nan()": payload 0
  uint64_t value = 0;
  bool overflow = false;
  size_t digitsEnd = i;
  for (; digitsEnd < sequence.size(); ++digitsEnd) {
    const char c = lower(sequence[digitsEnd]);
    int digit = isDigit(c) ? c - '0' : (c >= 'a' && c <= 'z' ? c - 'a' + 10 : 99);
    if (digit >= base) break;
    if (value > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base))
      overflow = true;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  if (digitsEnd != sequence.size()) return false;
  payload = overflow ? std::numeric_limits<uint64_t>::max() : value;
  return true;
}

double withSign(bool negative, double value) { return negative ? -value : value; }

// A number too large or too small for a double (from_chars reports either
// as out of range): infinity or zero, told by where its first non-zero
// digit stands, in digits of the base, with its exponent (decimal for base
// 10, binary for base 16) added.
double outOfRange(std::string_view digits, std::string_view exponent, bool hex) {
  const size_t point = std::min(digits.find('.'), digits.size());
  const size_t first = digits.find_first_not_of("0.");
  if (first == std::string_view::npos) return 0.0;
  long long position = first < point ? static_cast<long long>(point - first) : -static_cast<long long>(first - point - 1);
  if (hex) position *= 4;
  // The exponent, saturated: its size alone decides.
  long long value = 0;
  bool exponentNegative = false;
  for (char c : exponent) {
    if (c == '-') exponentNegative = true;
    if (isDigit(c) && value < 1'000'000'000'000LL) value = value * 10 + (c - '0');
  }
  return position + (exponentNegative ? -value : value) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

double readDouble(std::string_view text, size_t* used) {
  if (used) *used = 0;
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  if (startsWithNoCase(text, i, "inf")) {
    if (used) *used = i + (startsWithNoCase(text, i + 3, "inity") ? 8 : 3);
    return withSign(negative, std::numeric_limits<double>::infinity());
  }
  if (startsWithNoCase(text, i, "nan")) {
    i += 3;
    uint64_t bits = std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN());
    if (i < text.size() && text[i] == '(') {
      size_t close = i + 1;
      while (close < text.size() && (isDigit(text[close]) || (lower(text[close]) >= 'a' && lower(text[close]) <= 'z') ||
                                     text[close] == '_'))
        ++close;
      if (close < text.size() && text[close] == ')') {
        uint64_t payload = 0;
        if (nanPayload(text.substr(i + 1, close - i - 1), payload))
          bits = (bits & ~((uint64_t{1} << 51) - 1)) | (payload & ((uint64_t{1} << 51) - 1));
        i = close + 1;
      }
    }
    if (used) *used = i;
    return withSign(negative, std::bit_cast<double>(bits));
  }

  // Hexadecimal: "0x" and at least one hex digit, before or after a point;
  // "0x" without digits is the number 0 followed by an "x".
  const bool hex = i + 1 < text.size() && text[i] == '0' && lower(text[i + 1]) == 'x' &&
                   scanDigits(text, i + 2, true).count > 0;
  const size_t start = hex ? i + 2 : i;
  const Digits digits = scanDigits(text, start, hex);
  if (digits.count == 0) return 0.0;
  const size_t end = scanExponent(text, digits.end, hex ? 'p' : 'e');
  if (used) *used = end;
  const std::string_view number = text.substr(start, end - start);
  double value = 0;
  const std::from_chars_result result = std::from_chars(number.data(), number.data() + number.size(), value,
                                                        hex ? std::chars_format::hex : std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range)
    value = outOfRange(text.substr(start, digits.end - start), text.substr(digits.end, end - digits.end), hex);
  return withSign(negative, value);
}

int64_t readLong(std::string_view text, size_t* used) {
  if (used) *used = 0;
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !isDigit(text[i])) return 0;
  // Accumulated as a negative number, which reaches the smallest value.
  int64_t value = 0;
  bool overflow = false;
  constexpr int64_t LOWEST = std::numeric_limits<int64_t>::min();
  for (; i < text.size() && isDigit(text[i]); ++i) {
    const int digit = text[i] - '0';
    if (value < (LOWEST + digit) / 10) overflow = true;
    if (!overflow) value = value * 10 - digit;
  }
  if (used) *used = i;
  if (overflow) return negative ? LOWEST : std::numeric_limits<int64_t>::max();
  if (!negative && value == LOWEST) return std::numeric_limits<int64_t>::max();
  return negative ? value : -value;
}

}  // namespace Zent::Tools
