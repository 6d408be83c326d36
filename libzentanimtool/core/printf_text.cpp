/*
 * Formats printf-style text into a string, with the digits of decimal, octal, hexadecimal and
 * floating-point numbers made by std::to_chars, so that they do not depend on the locale.
 * appendPrintf walks the format, fills a Spec for each conversion and takes the argument in the
 * type its length modifier names. The number formatters split their result into a prefix (sign or
 * "0x") and a body, which emitField pads to the width; plain characters and strings go to
 * emitField directly. Hexadecimal floats, pointers and wide characters are handed to snprintf with
 * a format rebuilt from the Spec.
 */
#include "libzentanimtool/core/printf_text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <type_traits>

namespace Zent::Tools {
namespace {

// One conversion as parsed. Precision -1 and 0 differ: %f prints six decimals, %.0f none. At most
// two letters go into length, so its last element stays 0 and it can be appended as a C string.
struct Spec {
  bool left = false;      // -
  bool plus = false;      // +
  bool space = false;     // ' '
  bool alternate = false; // #
  bool zero = false;      // 0
  int width = 0;
  int precision = -1;     // none
  char length[3] = {};    // "", "hh", "h", "l", "ll", "j", "z", "t", "L"
  char conversion = 0;
};

// Compares the second character as well, so that "h" does not match "hh". For an empty length it
// is taken as 0 instead of being read from beyond the literal's end.
bool isLength(const Spec& spec, const char* length) {
  return spec.length[0] == length[0] && spec.length[1] == (length[0] ? length[1] : 0);
}

// A negative count, from a field already longer than its width, adds nothing; the field is never
// cut.
void pad(std::string& text, int count, char c) {
  if (count > 0) text.append(static_cast<size_t>(count), c);
}

// Puts prefix (sign, "0x") and body into text within the spec's width:
// spaces before, zeros between prefix and body, or spaces after.
void emitField(std::string& text, const Spec& spec, const std::string& prefix, const std::string& body,
               bool zerosAllowed) {
  const int length = static_cast<int>(prefix.size() + body.size());
  const int fill = spec.width - length;
  // '-' wins over '0': %-5d of 42 gives "42" and three spaces. With zeros the sign stays in front:
  // %05d of -42 has the prefix "-", the body "42" and a fill of 2, which gives "-0042".
  if (spec.left) {
    text += prefix;
    text += body;
    pad(text, fill, ' ');
  } else if (spec.zero && zerosAllowed) {
    text += prefix;
    pad(text, fill, '0');
    text += body;
  } else {
    pad(text, fill, ' ');
    text += prefix;
    text += body;
  }
}

// The sign comes apart from the magnitude so that one unsigned type holds every value, the most
// negative one included. The body is built first, then lengthened to the precision, then given its
// prefix.
void formatInteger(std::string& text, const Spec& spec, bool negative, unsigned long long magnitude) {
  const char c = spec.conversion;
  const int base = c == 'o' ? 8 : (c == 'x' || c == 'X') ? 16 : 10;
  // Ample room: a 64-bit value has at most 22 digits in octal, the smallest base used.
  char digits[64];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, magnitude, base);
  std::string body(digits, result.ptr);
  if (c == 'X')
    for (char& d : body)
      if (d >= 'a' && d <= 'f') d = static_cast<char>(d - 'a' + 'A');
  // C prints no digits for zero with precision 0, so %.0d of 0 is empty, and %+.0d of 0 is just
  // "+".
  if (spec.precision == 0 && magnitude == 0) body.clear();
  if (spec.precision > static_cast<int>(body.size()))
    body.insert(0, static_cast<size_t>(spec.precision) - body.size(), '0');
  std::string prefix;
  if (c == 'd' || c == 'i') {
    if (negative)
      prefix = "-";
    else if (spec.plus)
      prefix = "+";
    else if (spec.space)
      prefix = " ";
  } else if (spec.alternate && c == 'o' && (body.empty() || body[0] != '0')) {
    // In octal the '#' flag asks for a leading zero, not a prefix, and adds it only where the
    // precision has not: %#o of 8 gives "010", and so does %#.3o. A zero emptied by precision 0
    // becomes "0" again.
    body.insert(body.begin(), '0');
  } else if (spec.alternate && (c == 'x' || c == 'X') && magnitude != 0) {
    // Kept out of the body so that zero padding falls behind it: %#06x of 255 gives "0x00ff".
    prefix = '0';
    prefix += c;
  }
  // A given precision turns the '0' flag off, as C requires: %05.2d of 7 gives three spaces and
  // "07".
  emitField(text, spec, prefix, body, spec.precision < 0);
}

// Digits of a finite, non-negative value in the given format. The buffer is sized for the longest
// result because the outcome of to_chars is not checked; long double gets 4600 more for its larger
// exponent range.
template <class Float>
std::string toChars(Float value, std::chars_format format, int precision) {
  // A fixed-point double has at most 309 digits before the point.
  const size_t size = 400 + static_cast<size_t>(precision) + (sizeof(Float) > sizeof(double) ? 4600 : 0);
  // Precisions up to 112 fit here for a double (400 + 112 = 512), so usual calls need no large
  // buffer.
  char small[512];
  std::string large;
  char* buffer = small;
  if (size > sizeof small) {
    large.resize(size);
    buffer = large.data();
  }
  const std::to_chars_result result = std::to_chars(buffer, buffer + size, value, format, precision);
  return std::string(buffer, result.ptr);
}

// %#g: as %g, but trailing zeros stay and the point is always written.
template <class Float>
std::string alternateGeneral(Float value, int precision) {
  // As in C, a precision of 0 counts as 1 significant digit.
  const int p = precision == 0 ? 1 : precision;
  // The exponent is read from the rounded text, because rounding can raise it: 999999.5 with six
  // digits becomes 1.00000e+06 and so takes the scientific form.
  const std::string scientific = toChars(value, std::chars_format::scientific, p - 1);
  int exponent = 0;
  const size_t e = scientific.find('e');
  // from_chars accepts a '-' but no '+', so a plus sign is stepped over.
  std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1), scientific.data() + scientific.size(),
                  exponent);
  std::string body;
  if (p > exponent && exponent >= -4) {
    // Leaves p significant digits in all: 0.5 with p = 6 has exponent -1, so 6 decimals are asked
    // for and the result is "0.500000".
    body = toChars(value, std::chars_format::fixed, p - 1 - exponent);
    if (body.find('.') == std::string::npos) body += '.';
  } else {
    body = scientific;
    // Only p = 1 gives no point; it goes right before the 'e', as in "5.e+01" for %#.0g of 50.
    if (body.find('.') == std::string::npos) body.insert(body.begin() + static_cast<std::ptrdiff_t>(e), '.');
  }
  return body;
}

template <class Float>
void formatFloating(std::string& text, const Spec& spec, Float value) {
  const char c = spec.conversion;
  const bool upper = c == 'F' || c == 'E' || c == 'G';
  // signbit rather than a comparison with 0, so that -0.0 and a negative NaN keep their sign.
  const bool negative = std::signbit(value);
  std::string prefix = negative ? "-" : spec.plus ? "+" : spec.space ? " " : "";
  std::string body;
  const bool finite = std::isfinite(value);
  if (!finite) {
    body = std::isnan(value) ? "nan" : "inf";
  } else {
    // The sign is already in the prefix, so only the magnitude is turned into digits.
    const Float magnitude = std::fabs(value);
    const int precision = spec.precision < 0 ? 6 : spec.precision;
    switch (c) {
      case 'f':
      case 'F':
        body = toChars(magnitude, std::chars_format::fixed, precision);
        if (spec.alternate && precision == 0) body += '.';
        break;
      case 'e':
      case 'E':
        body = toChars(magnitude, std::chars_format::scientific, precision);
        // The point belongs after the single leading digit: %#.0e of 5 turns "5e+00" into
        // "5.e+00".
        if (spec.alternate && precision == 0) body.insert(body.begin() + 1, '.');
        break;
      default:
        body = spec.alternate ? alternateGeneral(magnitude, precision)
                              : toChars(magnitude, std::chars_format::general, precision == 0 ? 1 : precision);
        break;
    }
  }
  // Raises the exponent's letter as well as "inf" and "nan".
  if (upper)
    for (char& d : body)
      if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
  // Infinities and NaNs are padded with spaces even under '0': %06f of infinity gives three spaces
  // and "inf".
  emitField(text, spec, prefix, body, finite);
}

// One conversion handed to the C library: those the tools never print.
template <class Value>
void formatByCLibrary(std::string& text, const Spec& spec, Value value) {
  // Width and precision are written out as numbers, since a '*' has already taken its argument.
  std::string format = "%";
  if (spec.left) format += '-';
  if (spec.plus) format += '+';
  if (spec.space) format += ' ';
  if (spec.alternate) format += '#';
  if (spec.zero) format += '0';
  if (spec.width > 0) format += std::to_string(spec.width);
  if (spec.precision >= 0) {
    format += '.';
    format += std::to_string(spec.precision);
  }
  format += spec.length;
  format += spec.conversion;
  // The first call only measures and the second writes, with one character more for the
  // terminator. An error or an empty result adds nothing.
  const int size = std::snprintf(nullptr, 0, format.c_str(), value);
  if (size <= 0) return;
  std::string piece(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(piece.data(), piece.size(), format.c_str(), value);
  text.append(piece.data(), static_cast<size_t>(size));
}

}  // namespace

// Appends to text and keeps what is there. The arguments must match the format in number and
// promoted type, for each va_arg moves on by the type it is given. The caller may only end args
// afterwards, not read on from it.
void appendPrintf(std::string& text, const char* format, va_list args) {
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      const char* next = p;
      while (*next != '\0' && *next != '%') ++next;
      text.append(p, static_cast<size_t>(next - p));
      // Steps back by one because the loop's own ++p then lands on the '%' or on the terminator.
      p = next - 1;
      continue;
    }
    ++p;
    Spec spec;
    // Flags may come in any order and be repeated. A '0' here is a flag, so the width parsed next
    // starts with another digit.
    for (;; ++p) {
      if (*p == '-') spec.left = true;
      else if (*p == '+') spec.plus = true;
      else if (*p == ' ') spec.space = true;
      else if (*p == '#') spec.alternate = true;
      else if (*p == '0') spec.zero = true;
      else break;
    }
    if (*p == '*') {
      spec.width = va_arg(args, int);
      // A negative width from an argument means left alignment: %*d with -8 acts as %-8d.
      if (spec.width < 0) {
        spec.left = true;
        spec.width = -spec.width;
      }
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') spec.width = spec.width * 10 + (*p++ - '0');
    }
    if (*p == '.') {
      ++p;
      spec.precision = 0;
      if (*p == '*') {
        spec.precision = va_arg(args, int);  // a negative precision counts as none
        if (spec.precision < 0) spec.precision = -1;
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') spec.precision = spec.precision * 10 + (*p++ - '0');
      }
    }
    // The doubled letters are tested first, or "hh" would be read as "h" with the conversion 'h'.
    if ((p[0] == 'h' && p[1] == 'h') || (p[0] == 'l' && p[1] == 'l')) {
      spec.length[0] = p[0];
      spec.length[1] = p[1];
      p += 2;
    } else if (*p == 'h' || *p == 'l' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'L') {
      spec.length[0] = *p++;
    }
    spec.conversion = *p;
    switch (*p) {
      case 'd':
      case 'i': {
        long long value;
        // Types narrower than int arrive promoted and are cut back here: %hhd of 300 gives 44 (300
        // - 256).
        if (isLength(spec, "hh")) value = static_cast<signed char>(va_arg(args, int));
        else if (isLength(spec, "h")) value = static_cast<short>(va_arg(args, int));
        else if (isLength(spec, "l")) value = va_arg(args, long);
        else if (isLength(spec, "ll")) value = va_arg(args, long long);
        else if (isLength(spec, "j")) value = va_arg(args, intmax_t);
        else if (isLength(spec, "z")) value = va_arg(args, std::make_signed_t<size_t>);
        else if (isLength(spec, "t")) value = va_arg(args, ptrdiff_t);
        else value = va_arg(args, int);
        // Negated in unsigned arithmetic, because the most negative long long has no positive
        // counterpart and negating it directly would overflow.
        const unsigned long long magnitude =
            value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        formatInteger(text, spec, value < 0, magnitude);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        unsigned long long value;
        if (isLength(spec, "hh")) value = static_cast<unsigned char>(va_arg(args, unsigned));
        else if (isLength(spec, "h")) value = static_cast<unsigned short>(va_arg(args, unsigned));
        else if (isLength(spec, "l")) value = va_arg(args, unsigned long);
        else if (isLength(spec, "ll")) value = va_arg(args, unsigned long long);
        else if (isLength(spec, "j")) value = va_arg(args, uintmax_t);
        else if (isLength(spec, "z")) value = va_arg(args, size_t);
        else if (isLength(spec, "t")) value = static_cast<std::make_unsigned_t<ptrdiff_t>>(va_arg(args, ptrdiff_t));
        else value = va_arg(args, unsigned);
        formatInteger(text, spec, false, value);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
        if (isLength(spec, "L"))
          formatFloating(text, spec, va_arg(args, long double));
        else
          formatFloating(text, spec, va_arg(args, double));
        break;
      case 'a':
      case 'A':
        if (isLength(spec, "L"))
          formatByCLibrary(text, spec, va_arg(args, long double));
        else
          formatByCLibrary(text, spec, va_arg(args, double));
        break;
      case 'c':
        if (isLength(spec, "l")) {
          // A wint_t narrower than int arrives promoted.
          using Promoted = std::conditional_t<(sizeof(wint_t) < sizeof(int)), int, wint_t>;
          formatByCLibrary(text, spec, static_cast<wint_t>(va_arg(args, Promoted)));
        } else {
          // Built with a count of 1, so that a zero character is kept as one character of output.
          const std::string body(1, static_cast<char>(va_arg(args, int)));
          emitField(text, spec, "", body, false);
        }
        break;
      case 's':
        if (isLength(spec, "l")) {
          formatByCLibrary(text, spec, va_arg(args, const wchar_t*));
        } else {
          const char* value = va_arg(args, const char*);
          if (!value) value = "(null)";
          size_t length = 0;
          while (value[length] != '\0' && (spec.precision < 0 || length < static_cast<size_t>(spec.precision))) ++length;
          emitField(text, spec, "", std::string(value, length), false);
        }
        break;
      case 'p':
        formatByCLibrary(text, spec, va_arg(args, void*));
        break;
      // The argument is still taken, so that the conversions after it read their own.
      case 'n':
        (void)va_arg(args, void*);  // nothing is written through a format
        break;
      case '%':
        text += '%';
        break;
      case '\0':
        return;  // a lone '%' at the end
      default:
        // Not a conversion: printed as it stands, as the GNU C library does.
        text += '%';
        text += *p;
        break;
    }
  }
}

}  // namespace Zent::Tools
