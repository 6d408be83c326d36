// Prints one digest per function of the values the tools' own float
// functions, formatting and number reading give over a sample of every float
// (every 4099th bit pattern and the values around each power of two), so that
// same_bytes.py can compare a Linux and a Windows build of them: equal digests
// mean equal bits on every input of the sample.
//   float_probe [stride]
#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "libzentanimtool/core/c_number_text.h"
#include "libzentanimtool/core/float_math.h"
#include "libzentanimtool/core/printf_text.h"
#include "libzentanimtool/core/program_start.h"

namespace {

using namespace Zent::Tools;

struct Digest {
  uint64_t value = 0xcbf29ce484222325ull;  // FNV-1a
  void add(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 0x100000001b3ull;
  }
  void add(float x) { add(&x, sizeof x); }
  void add(double x) { add(&x, sizeof x); }
  void add(const std::string& text) { add(text.data(), text.size()); }
};

std::string format(const char* spec, ...) {
  va_list args;
  va_start(args, spec);
  std::string text;
  appendPrintf(text, spec, args);
  va_end(args);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  argv = startProgram(argc, argv);  // "\n" stays "\n" on Windows
  const uint64_t stride = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 4099;
  // libcStrtod: the C library's own strtod, which nlohmann-json reads glTF
  // numbers with (both C libraries round correctly: the digests must agree).
  Digest sine, sineCosine, arcCosine, arcTangent, arcSine, arcTangentDouble, printed, read, libcStrtod;
  auto probe = [&](uint32_t bits) {
    const float x = std::bit_cast<float>(bits);
    const float partner = std::bit_cast<float>(bits * 0x9E3779B1u ^ (bits >> 7));
    sine.add(sinFloat(x));
    float s, c;
    sinCosFloat(x, s, c);
    sineCosine.add(s);
    sineCosine.add(c);
    arcCosine.add(acosFloat(x));
    arcTangent.add(atan2Float(x, partner));
    arcSine.add(asinOfFloat(x));
    arcTangentDouble.add(atan2OfFloats(x, partner));
    const std::string text = format("% f|%3.2f|%g|%.9g|%e", x, x, x, x, x);
    printed.add(text);
    read.add(readDouble(format("%.9g", x)));
    const double wide = static_cast<double>(x) * (1.0 + static_cast<double>(partner) * 1e-9);
    libcStrtod.add(std::strtod(format("%.17g", wide).c_str(), nullptr));
    libcStrtod.add(std::strtod(format("%.25e", wide).c_str(), nullptr));
  };
  for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += stride) probe(static_cast<uint32_t>(bits));
  for (uint32_t exponent = 0; exponent < 256; ++exponent)
    for (uint32_t sign = 0; sign < 2; ++sign)
      for (uint32_t low : {0u, 1u, 0x7FFFFEu, 0x7FFFFFu, 0x400000u})
        probe(sign << 31 | exponent << 23 | low);
  std::printf("sinFloat %016llx\nsinCosFloat %016llx\nacosFloat %016llx\natan2Float %016llx\n"
              "asinOfFloat %016llx\natan2OfFloats %016llx\nprintf %016llx\nreadDouble %016llx\nstrtod %016llx\n",
              static_cast<unsigned long long>(sine.value), static_cast<unsigned long long>(sineCosine.value),
              static_cast<unsigned long long>(arcCosine.value), static_cast<unsigned long long>(arcTangent.value),
              static_cast<unsigned long long>(arcSine.value), static_cast<unsigned long long>(arcTangentDouble.value),
              static_cast<unsigned long long>(printed.value), static_cast<unsigned long long>(read.value),
              static_cast<unsigned long long>(libcStrtod.value));
  return 0;
}
