#pragma once
// Value encodings: raw floats, 48-bit smallest-three quaternions and
// bit-packed reduced-precision components described by a PackingSpec.
#include <cstdint>

#include "libzentanimtool/core/track_kind.h"
#include "libzentanimtool/encoding/bit_stream.h"

namespace Zent::Tools {

struct ComponentFormat {
  uint32_t signBits = 1;      // 0 or 1
  uint32_t exponentBits = 8;  // 0 selects the fixed-point form
  uint32_t mantissaBits = 23;
  uint32_t width() const { return signBits + exponentBits + mantissaBits; }
  bool operator==(const ComponentFormat&) const = default;
};

struct PackingSpec {
  uint32_t droppedComponent = 0;
  ComponentFormat components[3];
  bool operator==(const PackingSpec&) const = default;
};

// The first candidate of every search: (1, 8, 23) x 3, or for user channels
// (1, 8, 23), (0, 0, 0), (0, 0, 0).
PackingSpec startingPackingSpec(TrackKind kind);

// 48-bit smallest-three word (bits 47..0). Decoding rebuilds the dropped
// component as sqrtf(((1 - a*a) - b*b) - c*c) without clamping (NaN below 0).
uint64_t encodeSmallest3(const float q[4]);
void decodeSmallest3(uint64_t word, float q[4]);

// The field of x; a negative signed fixed-point field carries its two's
// complement in the bits above the field width as well.
uint32_t encodeComponent(const ComponentFormat& format, float x);
float decodeComponent(const ComponentFormat& format, uint32_t field);
// The field as stored: its low format.width() bits.
uint32_t cutToWidth(uint32_t field, const ComponentFormat& format);

// Fields of one value: three (user channels: one, the others are 0). A
// rotation whose dropped component is negative is stored negated; decoding
// rebuilds the dropped component as sqrt(1 - min(1, sum of squares)).
// Translations and scales decode with component 3 = 1, user values with
// components 1..3 = 0.
void encodePacked(TrackKind kind, const PackingSpec& spec, const float value[4], uint32_t fields[3]);
void decodePacked(TrackKind kind, const PackingSpec& spec, const uint32_t fields[3], float value[4]);
void writePacked(BitWriter& writer, TrackKind kind, const PackingSpec& spec, const float value[4]);
void readPacked(BitReader& reader, TrackKind kind, const PackingSpec& spec, float value[4]);

uint32_t valueWidth(TrackKind kind, const PackingSpec& spec);
uint32_t packSpecWord(const PackingSpec& spec);
PackingSpec unpackSpecWord(uint32_t word);
// A spec the encodings are defined for: dropped component 0..3 and for each
// component at most 1 sign bit, 8 exponent bits, 23 mantissa bits in the float
// form or 31 in the fixed-point form, 32 bits in all. Readers of files reject
// spec words that fail this.
bool isValidPackingSpec(const PackingSpec& spec);

}  // namespace Zent::Tools
