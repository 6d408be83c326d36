#include "libzentanimtool/import/collada/number_text.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <system_error>

namespace Zent::Collada {
namespace {

const char* skipSpace(const char* p, const char* end) {
  while (p != end && isXmlSpace(*p)) ++p;
  return p;
}

const char* tokenEnd(const char* p, const char* end) {
  while (p != end && !isXmlSpace(*p)) ++p;
  return p;
}

std::string badToken(std::string_view token, size_t index, const char* why) {
  constexpr size_t shown = 40;
  std::string text(token.substr(0, shown));
  if (token.size() > shown) text += "...";
  return "value " + std::to_string(index) + " '" + text + "' " + why;
}

// Powers of ten that are exact doubles (5^22 < 2^53).
constexpr double EXACT_POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int LARGEST_EXACT_POWER = 22;
constexpr uint64_t EXACT_DOUBLE_INTEGER_LIMIT = uint64_t{1} << 53;

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Rounds digits * 10^power (power within +-22, digits below 2^53) to the
// nearest float. Both operands are exact doubles, so one IEEE multiplication
// or division gives the nearest double d. Rounding d to float gives the
// nearest float of the exact value unless d lies exactly halfway between two
// floats: a halfway point (a double) strictly between the exact value and d
// would be nearer to the exact value than d is. False for halfway d and
// outside the normal float range, which the full parser then decides.
bool roundToFloat(uint64_t digits, int power, bool negative, float& value) {
  const double magnitude = power < 0 ? static_cast<double>(digits) / EXACT_POWERS_OF_TEN[-power]
                                     : static_cast<double>(digits) * EXACT_POWERS_OF_TEN[power];
  if (magnitude != 0.0) {
    if (!(magnitude >= static_cast<double>(FLT_MIN) && magnitude <= static_cast<double>(FLT_MAX))) return false;
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    // The 29 mantissa bits a float does not keep, exactly one half of its last place.
    constexpr uint64_t DROPPED = (uint64_t{1} << 29) - 1;
    if ((bits & DROPPED) == uint64_t{1} << 28) return false;
  }
  const float rounded = static_cast<float>(magnitude);
  value = negative ? -rounded : rounded;
  return true;
}

// Reads a plain decimal number from p: an optional '-', digits with an
// optional fraction, an optional exponent ("-0.9986731", "9.99999e-9").
// Returns where the number ends, or nullptr when the text there is not of
// that form or its value is left to the full parser (more than 19 digits,
// digits beyond 2^53, a power of ten beyond 10^22, ties, float range ends).
// Nearly every number of an exported array is read here.
const char* readPlainNumber(const char* p, const char* end, float& value) {
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  uint64_t digits = 0;
  int digitCount = 0;
  int fractionDigits = 0;
  for (; p != end && isDigit(*p) && digitCount < 19; ++p, ++digitCount) digits = digits * 10 + static_cast<unsigned>(*p - '0');
  if (p != end && *p == '.') {
    for (++p; p != end && isDigit(*p) && digitCount < 19; ++p, ++digitCount, ++fractionDigits) {
      digits = digits * 10 + static_cast<unsigned>(*p - '0');
    }
  }
  if (digitCount == 0 || (p != end && isDigit(*p))) return nullptr;
  int exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negativeExponent = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    int exponentDigits = 0;
    for (; p != end && isDigit(*p) && exponentDigits < 4; ++p, ++exponentDigits) exponent = exponent * 10 + (*p - '0');
    if (exponentDigits == 0 || (p != end && isDigit(*p))) return nullptr;
    if (negativeExponent) exponent = -exponent;
  }
  const int power = exponent - fractionDigits;
  if (digits >= EXACT_DOUBLE_INTEGER_LIMIT || power < -LARGEST_EXACT_POWER || power > LARGEST_EXACT_POWER) {
    return nullptr;
  }
  return roundToFloat(digits, power, negative, value) ? p : nullptr;
}

bool hasNegativeExponent(std::string_view token) {
  size_t e = token.find_first_of("eE");
  return e != std::string_view::npos && e + 1 < token.size() && token[e + 1] == '-';
}

// Parses one whole float token; returns what is wrong with it, or nothing.
std::string parseToken(std::string_view token, float& value) {
  const char* first = token.data();
  const char* last = first + token.size();
  // from_chars does not take the leading '+' that xs:float allows.
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') ++first;
  if (readPlainNumber(first, last, value) == last) return {};
  std::from_chars_result result = std::from_chars(first, last, value);
  if (result.ptr != last || (result.ec != std::errc() && result.ec != std::errc::result_out_of_range)) {
    return "is not a number";
  }
  if (result.ec == std::errc::result_out_of_range) {
    // Too small for a float rounds to zero; too large is an error.
    double wide = 0.0;
    std::from_chars_result again = std::from_chars(first, last, wide);
    bool tiny = again.ec == std::errc() ? std::fabs(wide) < 1.0 : hasNegativeExponent(token);
    if (!tiny) return "is out of the float range";
    value = *first == '-' ? -0.0f : 0.0f;
    return {};
  }
  if (!std::isfinite(value)) return "is not a finite number";
  return {};
}

}  // namespace

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimXmlSpace(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size() && isXmlSpace(text[begin])) ++begin;
  size_t end = text.size();
  while (end > begin && isXmlSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

void FloatListParser::take(std::string_view token) {
  float value = 0.0f;
  std::string problem = parseToken(token, value);
  if (problem.empty()) {
    out_.push_back(value);
  } else {
    problem_ = badToken(token, out_.size(), problem.c_str());
  }
}

void FloatListParser::feed(std::string_view piece) {
  const char* p = piece.data();
  const char* end = p + piece.size();
  if (!problem_.empty()) return;
  if (!pending_.empty()) {
    const char* stop = tokenEnd(p, end);
    pending_.append(p, stop);
    if (stop == end) return;  // the token may go on in the next piece
    take(pending_);
    pending_.clear();
    p = stop;
  }
  for (p = skipSpace(p, end); p != end && problem_.empty(); p = skipSpace(p, end)) {
    // Most numbers are plain decimals: read them in the same pass that finds
    // their end, and leave everything else to the full parser.
    float value;
    const char* stop = readPlainNumber(p, end, value);
    if (stop != nullptr && stop != end && isXmlSpace(*stop)) {
      out_.push_back(value);
      p = stop;
      continue;
    }
    stop = tokenEnd(p, end);
    if (stop == end) {
      pending_.assign(p, stop);
      return;
    }
    take(std::string_view(p, static_cast<size_t>(stop - p)));
    p = stop;
  }
}

void FloatListParser::finish() {
  if (!pending_.empty() && problem_.empty()) take(pending_);
  pending_.clear();
}

std::string parseFloats(std::string_view text, std::vector<float>& out) {
  FloatListParser parser(out);
  parser.feed(text);
  parser.finish();
  return parser.problem();
}

std::optional<uint64_t> parseUnsigned(std::string_view text) {
  text = trimXmlSpace(text);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> splitTokens(std::string_view text, size_t expected) {
  std::vector<std::string_view> tokens;
  tokens.reserve(std::min(expected, maxTokenCount(text)));
  const char* p = text.data();
  const char* end = p + text.size();
  for (p = skipSpace(p, end); p != end; p = skipSpace(p, end)) {
    const char* stop = tokenEnd(p, end);
    tokens.emplace_back(p, static_cast<size_t>(stop - p));
    p = stop;
  }
  return tokens;
}

}  // namespace Zent::Collada
