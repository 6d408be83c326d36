// A loader written only from docs/binary-formats.md: it reads compiled
// skeletons and animations through the documented offsets, sections and value
// encodings (not through the project's reader) and must arrive at what the
// decompiler prints, line for line, and at the names of the fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bounds-checked reads in the file's byte order.
class FileView {
 public:
  explicit FileView(const Bytes& bytes) : bytes_(bytes) {}
  void setBigEndian(bool bigEndian) { bigEndian_ = bigEndian; }
  bool bigEndian() const { return bigEndian_; }
  size_t size() const { return bytes_.size(); }

  uint8_t u8(size_t at) const {
    check(at, 1);
    return bytes_[at];
  }
  uint16_t u16(size_t at) const {
    check(at, 2);
    return bigEndian_ ? uint16_t(bytes_[at] << 8 | bytes_[at + 1]) : uint16_t(bytes_[at + 1] << 8 | bytes_[at]);
  }
  uint32_t u32(size_t at) const {
    check(at, 4);
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const uint32_t byte = bytes_[at + (bigEndian_ ? i : 3 - i)];
      value = value << 8 | byte;
    }
    return value;
  }
  int32_t i32(size_t at) const { return static_cast<int32_t>(u32(at)); }
  float f32(size_t at) const {
    const uint32_t bits = u32(at);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
  }
  // The section an offset field points at, 0 when absent.
  size_t section(size_t field) const {
    const int32_t offset = i32(field);
    return offset == 0 ? 0 : static_cast<size_t>(static_cast<int64_t>(field) + offset);
  }
  Bytes slice(size_t at, size_t count) const {
    check(at, count);
    return Bytes(bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(at + count));
  }

 private:
  void check(size_t at, size_t count) const {
    if (at > bytes_.size() || count > bytes_.size() - at) throw std::out_of_range("read past the end of the file");
  }
  const Bytes& bytes_;
  bool bigEndian_ = false;
};

// Most significant bit first.
class BitReader {
 public:
  explicit BitReader(const Bytes& bytes) : bytes_(bytes) {}
  uint32_t read(uint32_t count) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i, ++bit_) {
      if (bit_ / 8 >= bytes_.size()) throw std::out_of_range("bit stream too short");
      value = value << 1 | ((bytes_[bit_ / 8] >> (7 - bit_ % 8)) & 1u);
    }
    return value;
  }

 private:
  const Bytes& bytes_;
  size_t bit_ = 0;
};

std::string format(const char* pattern, ...) {
  char text[256];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

// ---------------------------------------------------------------- skeleton

struct LoadedSkeleton {
  bool bigEndian = false;
  uint32_t fileSize = 0;
  uint32_t numJoints = 0;
  uint32_t numUserChannels = 0;
  uint32_t simdWidth = 0;
  uint32_t locomotionJoint = 0;
  std::vector<int32_t> parents;
  std::vector<bool> scaleCompensate;
  std::vector<float> basePose;  // 12 floats per joint
  std::vector<uint32_t> jointHashes;
  std::vector<uint32_t> channelHashes, nodeHashes;
  std::vector<uint8_t> channelFlags;
  std::vector<uint16_t> linkage;
  std::vector<std::string> jointNames;  // from the JointNames custom data entry
};

uint32_t nameHash(const std::string& name) {
  uint32_t h = 0xFFFFFFFF;
  for (unsigned char byte : name) {
    h ^= byte;
    for (int i = 0; i < 8; ++i) h = (h & 1) ? (h >> 1) ^ 0xEDB88320u : h >> 1;
  }
  return h;
}

std::string readCString(const FileView& file, size_t at) {
  std::string text;
  while (char c = static_cast<char>(file.u8(at++))) text += c;
  return text;
}

LoadedSkeleton loadSkeleton(const Bytes& bytes) {
  FileView file(bytes);
  LoadedSkeleton s;
  if (file.u32(0) != 0x5A533036) {
    file.setBigEndian(true);
    if (file.u32(0) != 0x5A533036) throw std::runtime_error("not a skeleton");
  }
  s.bigEndian = file.bigEndian();
  s.fileSize = file.u32(4);
  s.numJoints = file.u16(16);
  s.numUserChannels = file.u16(18);
  s.simdWidth = 1u << (file.u16(20) & 0xF);
  s.locomotionJoint = file.u16(22);
  const uint32_t lanes = file.u32(60);

  s.parents.assign(s.numJoints, -1);
  s.scaleCompensate.assign(s.numJoints, false);
  for (uint32_t lane = 0; lane < lanes; ++lane) {
    const uint16_t joint = file.u16(64 + 4 * lane);
    const uint16_t word = file.u16(66 + 4 * lane);
    if (joint >= s.numJoints) throw std::runtime_error("lane names a joint past the end");
    s.parents[joint] = (word & 0x4000) ? -1 : (word & 0x7FFF);
    s.scaleCompensate[joint] = (word & 0x8000) != 0;
  }
  const size_t basePose = file.section(24);
  for (uint32_t i = 0; i < s.numJoints * 12; ++i) s.basePose.push_back(file.f32(basePose + 4 * i));
  const size_t linkage = file.section(28);
  for (uint32_t j = 0; j < s.numJoints; ++j) s.linkage.push_back(file.u16(linkage + 2 * j));
  const size_t jointHashes = file.section(32);
  for (uint32_t j = 0; j < s.numJoints; ++j) s.jointHashes.push_back(file.u32(jointHashes + 4 * j));
  const size_t channelHashes = file.section(36), nodeHashes = file.section(40), flags = file.section(44);
  for (uint32_t i = 0; i < s.numUserChannels; ++i) {
    s.channelHashes.push_back(file.u32(channelHashes + 4 * i));
    s.nodeHashes.push_back(file.u32(nodeHashes + 4 * i));
    s.channelFlags.push_back(file.u8(flags + i));
  }

  const size_t table = file.section(48);
  if (table != 0) {
    const uint32_t entries = file.u32(table);
    const size_t types = file.section(table + 4), sizes = file.section(table + 8), data = file.section(table + 12);
    for (uint32_t e = 0; e < entries; ++e) {
      if (file.u32(types + 4 * e) != nameHash("JointNames")) continue;
      const size_t names = file.section(data + 4 * e);
      const uint32_t size = file.u32(sizes + 4 * e);
      for (uint32_t j = 0; j < s.numJoints; ++j) {
        const size_t name = file.section(names + 4 * j);
        if (name < names || name >= names + size) throw std::runtime_error("joint name outside its entry");
        s.jointNames.push_back(readCString(file, name));
      }
    }
  }
  return s;
}

// The decompiler's flat skeleton listing, made from the loaded values.
std::string skeletonListing(const std::string& path, const LoadedSkeleton& s) {
  std::string out = format("ZentAnimSkel:        %s\n", path.c_str());
  out += format(" Endianness:         %s\n", s.bigEndian ? "BigEndian" : "LittleEndian");
  out += format(" Size:               %d bytes\n", static_cast<int>(s.fileSize));
  out += format(" Number of Joints:   %d\n", static_cast<int>(s.numJoints));
  out += format(" Number of Channels: %d\n", static_cast<int>(s.numUserChannels));
  out += format(" Joint SIMD Width:   %d\n", static_cast<int>(s.simdWidth));
  out += format(" Locomotion Joint:   %d\n", static_cast<int>(s.locomotionJoint));
  if (s.numJoints) {
    out += " Joint Hierarchy:\n";
    for (uint32_t j = 0; j < s.numJoints; ++j) {
      const float* p = &s.basePose[12 * j];
      out += format("  Joint[%d]\n", static_cast<int>(j));
      out += format("   Name:   0x%x\n", s.jointHashes[j]);
      out += format("   Parent: %d%s\n", s.parents[j], s.scaleCompensate[j] ? " (ScaleCompensated)" : "");
      out += format("   Quat:   % f, % f, % f, % f\n", double(p[0]), double(p[1]), double(p[2]), double(p[3]));
      out += format("   Trans:  % f, % f, % f\n", double(p[4]), double(p[5]), double(p[6]));
      out += format("   Scale:  % f, % f, % f\n\n", double(p[8]), double(p[9]), double(p[10]));
    }
    out += "\n";
  }
  if (s.numUserChannels) {
    out += " User Channels:\n";
    for (uint32_t i = 0; i < s.numUserChannels; ++i) {
      const uint32_t component = (s.channelFlags[i] >> 3) & 3, flags = s.channelFlags[i] & 0xE7;
      const char* note = (flags & 3) == 3 ? "(clamp01,minmax)" : (flags & 1) ? "(clamp01)" : (flags & 2) ? "(minmax)" : "";
      out += format("  Channel[%d]\n", static_cast<int>(i));
      out += format("   Name:      0x%x, 0x%x\n", s.nodeHashes[i], s.channelHashes[i]);
      out += format("   Component: %d\n", static_cast<int>(component));
      out += format("   Flags:     0x%x %s\n", flags, note);
    }
    out += "\n";
  }
  return out;
}

// ---------------------------------------------------------------- animation

enum Kind { ROTATION, TRANSLATION, SCALE, USER };

struct Format {
  uint32_t sign, exponent, mantissa;
  uint32_t width() const { return sign + exponent + mantissa; }
};
struct Spec {
  uint32_t dropped;
  Format components[3];
};

Spec unpackSpec(uint32_t word) {
  Spec spec{};
  for (int k = 0; k < 3; ++k) {
    const uint32_t group = (word >> (22 - 10 * k)) & 0x3FF;
    spec.components[k] = {group >> 9, (group >> 5) & 0xF, group & 0x1F};
  }
  spec.dropped = word & 3;
  return spec;
}

uint32_t valueBits(Kind kind, const Spec& spec) {
  return kind == USER ? spec.components[0].width()
                      : spec.components[0].width() + spec.components[1].width() + spec.components[2].width();
}

float decodeComponent(const Format& f, uint32_t field) {
  const uint32_t mask = f.mantissa >= 32 ? 0xFFFFFFFFu : (1u << f.mantissa) - 1;
  if (f.exponent > 0) {
    uint32_t mantissa = field & mask;
    mantissa = f.mantissa <= 23 ? mantissa << (23 - f.mantissa) : mantissa >> (f.mantissa - 23);
    int32_t exponent = static_cast<int32_t>((field >> f.mantissa) & ((1u << f.exponent) - 1)) +
                       (128 - (1 << (f.exponent - 1)));
    const uint32_t sign = f.sign ? (field >> (f.mantissa + f.exponent)) & 1 : 0;
    if (exponent < 0) return 0.0f;
    if (exponent >= 256) exponent = 255, mantissa = 0x7FFFFF;
    const uint32_t bits = static_cast<uint32_t>(exponent) << 23 | sign << 31 | (mantissa & 0x7FFFFF);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
  }
  if (f.mantissa == 0) return 0.0f;
  if (!f.sign) return static_cast<float>(field & mask) / static_cast<float>(mask);
  int32_t value = static_cast<int32_t>(field);
  if (field & (1u << f.mantissa)) value = static_cast<int32_t>(field | ~mask);
  else value = static_cast<int32_t>(field & mask);
  return static_cast<float>(value) / static_cast<float>(mask);
}

using Value = std::array<float, 4>;

Value readPacked(Kind kind, const Spec& spec, BitReader& bits) {
  Value v{0, 0, 0, kind == USER ? 0.0f : 1.0f};
  if (kind == USER) {
    v[0] = decodeComponent(spec.components[0], bits.read(spec.components[0].width()));
    return v;
  }
  float stored[3];
  for (int k = 0; k < 3; ++k) stored[k] = decodeComponent(spec.components[k], bits.read(spec.components[k].width()));
  if (kind != ROTATION) return {stored[0], stored[1], stored[2], 1.0f};
  float sum = 0;
  for (int slot = 0, k = 0; slot < 4; ++slot) {
    if (static_cast<uint32_t>(slot) == spec.dropped) continue;
    v[slot] = stored[k++];
    sum += v[slot] * v[slot];
  }
  v[spec.dropped] = std::sqrt(1.0f - std::min(1.0f, sum));
  return v;
}

Value readSmallest3(const FileView& file, size_t at) {
  uint64_t word = 0;
  for (int i = 0; i < 6; ++i) word = word << 8 | file.u8(at + i);
  const float scale = 23169.767578125f, offset = 16383.5f;
  const float a = (static_cast<float>((word >> 32) & 0x7FFF) - offset) / scale;
  const float b = (static_cast<float>((word >> 17) & 0x7FFF) - offset) / scale;
  const float c = (static_cast<float>((word >> 2) & 0x7FFF) - offset) / scale;
  const uint32_t largest = word & 3;
  Value v{};
  const float stored[3] = {a, b, c};
  for (int slot = 0, k = 0; slot < 4; ++slot)
    if (static_cast<uint32_t>(slot) != largest) v[slot] = stored[k++];
  v[largest] = std::sqrt(1.0f - a * a - b * b - c * c);
  return v;
}

struct Key {
  float time;
  Value value;
  bool hold = false;
};

struct LoadedAnimation {
  bool bigEndian = false;
  float duration = 0, frequency = 0;
  uint32_t numJoints = 0, numFrames = 0, numFrameSets = 0, numUserChannels = 0;
  uint32_t constantCount[4]{}, animatedCount[4]{};
  std::vector<uint16_t> constantTable[4], animatedTable[4];
  bool bitpacked[4]{};
  bool rotationsRaw = false;
  bool hasLocomotionDelta = false;
  std::vector<std::vector<Key>> keys[4];  // per kind, per joint (user: per channel)
};

// Reads `count` values of one kind starting at `at`, in the kind's encoding.
struct ValueSource {
  const FileView& file;
  const LoadedAnimation& anim;
  Kind kind;

  size_t rawSize() const {
    if (kind == ROTATION) return anim.rotationsRaw ? 16 : 6;
    return kind == USER ? 4 : 12;
  }
  Value raw(size_t at) const {
    if (kind == ROTATION && !anim.rotationsRaw) return readSmallest3(file, at);
    if (kind == ROTATION) return {file.f32(at), file.f32(at + 4), file.f32(at + 8), file.f32(at + 12)};
    if (kind == USER) {
      const float v = file.f32(at);
      return {v, v, v, v};
    }
    return {file.f32(at), file.f32(at + 4), file.f32(at + 8), 1.0f};
  }
};

LoadedAnimation loadAnimation(const Bytes& bytes) {
  FileView file(bytes);
  LoadedAnimation a;
  if (file.u32(0) != 0x5A413038) {
    file.setBigEndian(true);
    if (file.u32(0) != 0x5A413038) throw std::runtime_error("not an animation");
  }
  a.bigEndian = file.bigEndian();
  a.duration = file.f32(4);
  a.frequency = file.f32(8);
  a.numJoints = file.u16(14);
  a.numFrames = file.u16(16);
  a.numFrameSets = file.u16(18);
  for (int k = 0; k < 4; ++k) {
    a.constantCount[k] = file.u16(22 + 2 * k);
    a.animatedCount[k] = file.u16(30 + 2 * k);
  }
  a.numUserChannels = file.u16(38);
  const uint32_t flags = file.u32(44);
  for (int k = 0; k < 4; ++k) a.bitpacked[k] = (flags >> k) & 1;
  a.rotationsRaw = !a.bitpacked[ROTATION] && (flags & 16);
  a.hasLocomotionDelta = file.section(92) != 0;

  // Channel index tables at 96: the first padded to 8 entries, the rest to 4.
  size_t at = 96;
  for (int table = 0; table < 8; ++table) {
    const uint32_t count = table < 4 ? a.constantCount[table] : a.animatedCount[table - 4];
    std::vector<uint16_t>& out = table < 4 ? a.constantTable[table] : a.animatedTable[table - 4];
    for (uint32_t i = 0; i < count; ++i) out.push_back(file.u16(at + 2 * i));
    const uint32_t padTo = table == 0 ? 8 : 4;
    at += 2 * ((count + padTo - 1) / padTo * padTo);
  }

  // Packing specs: per bit-packed kind, the constant spec then one per animated channel.
  std::vector<Spec> specs[4];
  size_t specAt = file.section(80);
  for (int k = 0; k < 4; ++k) {
    if (!a.bitpacked[k]) continue;
    for (uint32_t i = 0; i < 1 + a.animatedCount[k]; ++i, specAt += 4) specs[k].push_back(unpackSpec(file.u32(specAt)));
  }

  const uint32_t channels[4] = {a.numJoints, a.numJoints, a.numJoints, a.numUserChannels};
  for (int k = 0; k < 4; ++k) a.keys[k].assign(channels[k], {});
  const float period = 1.0f / a.frequency;

  // Constant values: one key at time 0 each.
  for (int k = 0; k < 4; ++k) {
    const Kind kind = static_cast<Kind>(k);
    const size_t start = file.section(64 + 4 * k);
    const ValueSource source{file, a, kind};
    Bytes stream;
    if (a.bitpacked[k])
      stream = file.slice(start, (a.constantCount[k] * valueBits(kind, specs[k][0]) + 7) / 8);
    BitReader bits(stream);
    for (uint32_t i = 0; i < a.constantCount[k]; ++i) {
      const Value v = a.bitpacked[k] ? readPacked(kind, specs[k][0], bits) : source.raw(start + i * source.rawSize());
      a.keys[k].at(a.constantTable[k][i]).push_back({0.0f, v});
    }
  }

  // Frame sets: the transfer entries give each block's position, the info
  // entries its frames.
  const size_t dma = file.section(56), info = file.section(60);
  uint32_t totalAnimated = 0;
  for (int k = 0; k < 4; ++k) totalAnimated += a.animatedCount[k];
  for (uint32_t set = 0; set < a.numFrameSets; ++set) {
    const uint32_t startFrame = file.u16(info + 4 * set), intraFrames = file.u16(info + 4 * set + 2);
    const size_t block = file.u32(dma + 8 * set + 4);
    uint32_t sizes[8];
    for (int i = 0; i < 8; ++i) sizes[i] = file.u32(block + 4 * i);
    // Initial values, then the bit stream, then the intra values (user intra
    // values after padding to 4).
    size_t initialAt[4];
    size_t cursor = block + 32;
    for (int k = 0; k < 4; ++k) initialAt[k] = cursor, cursor += sizes[k];
    const size_t bitStreamAt = cursor;
    const size_t bitStreamBytes = (totalAnimated * intraFrames + 7) / 8;
    size_t intraAt[4];
    cursor = bitStreamAt + bitStreamBytes;
    for (int k = 0; k < 3; ++k) intraAt[k] = cursor, cursor += sizes[4 + k];
    intraAt[USER] = (cursor + 3) / 4 * 4;

    const float startTime = static_cast<float>(startFrame) * period;
    for (int k = 0; k < 4; ++k) {
      const Kind kind = static_cast<Kind>(k);
      const ValueSource source{file, a, kind};
      const Bytes stream = a.bitpacked[k] ? file.slice(initialAt[k], sizes[k]) : Bytes{};
      BitReader bits(stream);
      for (uint32_t c = 0; c < a.animatedCount[k]; ++c) {
        const Value v = a.bitpacked[k] ? readPacked(kind, specs[k][1 + c], bits)
                                       : source.raw(initialAt[k] + c * source.rawSize());
        a.keys[k].at(a.animatedTable[k][c]).push_back({startTime, v});
      }
    }
    const Bytes keyBits = file.slice(bitStreamAt, bitStreamBytes);
    BitReader present(keyBits);
    for (int k = 0; k < 4; ++k) {
      const Kind kind = static_cast<Kind>(k);
      const ValueSource source{file, a, kind};
      const Bytes stream = a.bitpacked[k] ? file.slice(intraAt[k], sizes[4 + k]) : Bytes{};
      BitReader values(stream);
      size_t next = intraAt[k];
      for (uint32_t c = 0; c < a.animatedCount[k]; ++c) {
        for (uint32_t j = 0; j < intraFrames; ++j) {
          if (!present.read(1)) continue;
          Value v;
          if (a.bitpacked[k]) {
            v = readPacked(kind, specs[k][1 + c], values);
          } else {
            v = source.raw(next);
            next += source.rawSize();
          }
          a.keys[k].at(a.animatedTable[k][c]).push_back({static_cast<float>(startFrame + j + 1) * period, v});
        }
      }
    }
  }

  // Two keys at the same time: the earlier one is held until then.
  for (auto& kind : a.keys)
    for (auto& list : kind)
      for (size_t i = 1; i < list.size(); ++i)
        if (std::fabs(list[i].time - list[i - 1].time) < period / 100.0f) list[i - 1].hold = true;
  return a;
}

// The decompiler's key listing, made from the loaded keys.
std::string keyListing(const LoadedAnimation& a) {
  std::string out = " KeyFrames:\n";
  auto note = [](const Key& key) { return key.hold ? "(Stepped)" : ""; };
  for (uint32_t j = 0; j < a.numJoints; ++j) {
    if (!a.keys[ROTATION][j].empty() || !a.keys[TRANSLATION][j].empty() || !a.keys[SCALE][j].empty()) {
      out += format("  Joint[%d]:\n", static_cast<int>(j));
      for (const Key& k : a.keys[ROTATION][j])
        out += format("   Quat:  % f, % f, % f, % f : %f %s\n", double(k.value[0]), double(k.value[1]),
                      double(k.value[2]), double(k.value[3]), double(k.time), note(k));
      for (const Key& k : a.keys[TRANSLATION][j])
        out += format("   Trans: % f, % f, % f : %f %s\n", double(k.value[0]), double(k.value[1]), double(k.value[2]),
                      double(k.time), note(k));
      for (const Key& k : a.keys[SCALE][j])
        out += format("   Scale: % f, % f, % f : %f %s\n", double(k.value[0]), double(k.value[1]), double(k.value[2]),
                      double(k.time), note(k));
    }
    out += "\n";
  }
  for (uint32_t i = 0; i < a.numUserChannels; ++i) {
    if (!a.keys[USER][i].empty()) {
      out += format("  Channel[%d]:\n", static_cast<int>(i));
      for (const Key& k : a.keys[USER][i])
        out += format("   Value: % f : %f %s\n", double(k.value[0]), double(k.time), note(k));
    }
    out += "\n";
  }
  return out;
}

std::string afterLine(const std::string& text, const std::string& line) {
  const size_t at = text.find(line);
  return at == std::string::npos ? std::string() : text.substr(at);
}

// The bytes of the xxd dump in the first code block after `heading` in the
// format description.
Bytes documentedDump(const std::string& heading) {
  const std::string doc = ZentTest::readText(std::string(ZENT_EXAMPLES_DIR) + "/../docs/binary-formats.md");
  const size_t at = doc.find(heading);
  if (at == std::string::npos) throw std::runtime_error("no heading " + heading);
  const size_t begin = doc.find("```\n", at), end = doc.find("```", begin + 4);
  if (begin == std::string::npos || end == std::string::npos) throw std::runtime_error("no dump after " + heading);
  Bytes bytes;
  size_t lineStart = begin + 4;
  while (lineStart < end) {
    const size_t lineEnd = doc.find('\n', lineStart);
    const std::string line = doc.substr(lineStart, lineEnd - lineStart);
    const size_t colon = line.find(": ");
    if (colon == std::string::npos || std::stoul(line.substr(0, colon), nullptr, 16) != bytes.size())
      throw std::runtime_error("dump line out of order: " + line);
    for (size_t i = colon + 2; i + 1 < line.size(); i += (line[i + 2] == ' ' ? 3 : 2))
      bytes.push_back(static_cast<uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
    lineStart = lineEnd + 1;
  }
  return bytes;
}

// ---------------------------------------------------------------- tests

TEST(BinaryFormatsDoc, WorkedExampleDumpsAreTheCompiledFiles) {
  ZentTest::TempDir dir;
  const std::string tiny = ZentTest::fixture("docs/tiny.dae");
  const std::string skel = dir.file("tiny.skel"), anim = dir.file("tiny.anim");
  ASSERT_EQ(ZentTest::runCompiler({"-pc", "-skel", tiny, skel, "-jointnames"}).exitCode, 0);
  ASSERT_EQ(ZentTest::runCompiler({"-pc", "-anim", tiny, skel, anim}).exitCode, 0);
  EXPECT_EQ(documentedDump("### tiny.skel"), ZentTest::readBytes(skel));
  EXPECT_EQ(documentedDump("### tiny.anim"), ZentTest::readBytes(anim));
}

TEST(BinaryFormatsDoc, TinySkeletonMatchesTheWorkedExample) {
  ZentTest::TempDir dir;
  const std::string skel = dir.file("tiny.skel");
  ASSERT_EQ(ZentTest::runCompiler({"-pc", "-skel", ZentTest::fixture("docs/tiny.dae"), skel, "-jointnames"}).exitCode, 0);
  const Bytes bytes = ZentTest::readBytes(skel);
  const LoadedSkeleton s = loadSkeleton(bytes);

  EXPECT_FALSE(s.bigEndian);
  EXPECT_EQ(s.fileSize, bytes.size());
  EXPECT_EQ(s.fileSize, 272u);
  EXPECT_EQ(s.numJoints, 2u);
  EXPECT_EQ(s.simdWidth, 4u);
  EXPECT_EQ(s.parents, (std::vector<int32_t>{-1, 0}));
  EXPECT_EQ(s.linkage, (std::vector<uint16_t>{0, 4}));  // joint 1 opens the second entry of 4 lanes
  EXPECT_EQ(s.basePose[12 + 5], 2.0f);                 // tip sits 2 above root
  EXPECT_EQ(s.jointNames, (std::vector<std::string>{"root", "tip"}));
  EXPECT_EQ(s.jointHashes, (std::vector<uint32_t>{nameHash("root"), nameHash("tip")}));
  EXPECT_EQ(nameHash("abc"), 0xCADBBE3Du);
}

TEST(BinaryFormatsDoc, SkeletonsReadAsTheDecompilerPrintsThem) {
  const std::string examples = ZENT_EXAMPLES_DIR;
  struct Case {
    const char* platform;
    bool jointNames;
  };
  for (const Case& c : {Case{"-pc", true}, Case{"-bex", true}, Case{"-kyte", false}}) {
    SCOPED_TRACE(c.platform);
    ZentTest::TempDir dir;
    const std::string skel = dir.file("humanoid.skel");
    std::vector<std::string> args = {c.platform, "-skel", examples + "/humanoid.dae", skel, "-userchannels",
                                      examples + "/humanoid_userchannels.txt", "-locojoint", "Hips"};
    if (c.jointNames) args.push_back("-jointnames");
    ASSERT_EQ(ZentTest::runCompiler(args).exitCode, 0);
    const LoadedSkeleton s = loadSkeleton(ZentTest::readBytes(skel));
    EXPECT_EQ(s.bigEndian, std::string(c.platform) == "-bex");
    EXPECT_EQ(s.simdWidth, std::string(c.platform) == "-kyte" ? 2u : 4u);
    ASSERT_EQ(s.numUserChannels, 2u);
    EXPECT_EQ(s.nodeHashes[1], nameHash("FaceMorph"));
    EXPECT_EQ(s.channelHashes[1], nameHash("Blink"));
    EXPECT_EQ(s.channelFlags[1], 0x01);  // component x, clamp01
    if (c.jointNames) {
      ASSERT_EQ(s.jointNames.size(), s.numJoints);
      for (uint32_t j = 0; j < s.numJoints; ++j) EXPECT_EQ(s.jointHashes[j], nameHash(s.jointNames[j]));
      EXPECT_EQ(s.jointNames[s.locomotionJoint], "Hips");
    }
    const ZentTest::RunResult printed = ZentTest::runDecompiler({"-skel", skel});
    ASSERT_EQ(printed.exitCode, 0);
    EXPECT_EQ(skeletonListing(skel, s), printed.out);
  }
}

TEST(BinaryFormatsDoc, AnimationsDecodeAsTheDecompilerPrintsThem) {
  const std::string examples = ZENT_EXAMPLES_DIR;
  struct Case {
    const char* name;
    std::string skelDocument, userChannels, clip;
    std::vector<std::string> options;
  };
  const std::string tiny = ZentTest::fixture("docs/tiny.dae"), turns = ZentTest::fixture("docs/turns.dae");
  const std::string humanoid = examples + "/humanoid.dae", walk = examples + "/walk.dae",
                    channels = examples + "/humanoid_userchannels.txt";
  const std::vector<Case> cases = {
      {"tiny, smallest-three rotations", tiny, "", tiny, {"-pc"}},
      {"tiny, big-endian", tiny, "", tiny, {"-bex"}},
      {"tiny, bit-packed", tiny, "", tiny, {"-pc", "-bitpacked"}},
      {"turns, largest component x, y or z, smallest-three", turns, "", turns, {"-pc"}},
      {"turns, bit-packed", turns, "", turns, {"-vemba", "-bitpacked"}},
      {"turns, raw big-endian", turns, "", turns, {"-bex", "-raw"}},
      {"walk, defaults", humanoid, channels, walk, {"-pc", "-locojoint", "Hips"}},
      {"walk, raw", humanoid, channels, walk, {"-pc", "-raw"}},
      {"walk, bit-packed big-endian with a small buffer", humanoid, channels, walk,
       {"-bex", "-bitpacked", "-buffersize", "2048", "-locojoint", "Hips"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZentTest::TempDir dir;
    const std::string skel = dir.file("bind.skel"), anim = dir.file("clip.anim");
    std::vector<std::string> skelArgs = {c.options[0], "-skel", c.skelDocument, skel};
    if (!c.userChannels.empty()) skelArgs.insert(skelArgs.end(), {"-userchannels", c.userChannels});
    ASSERT_EQ(ZentTest::runCompiler(skelArgs).exitCode, 0);
    std::vector<std::string> animArgs = {"-anim", c.clip, skel, anim};
    animArgs.insert(animArgs.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(ZentTest::runCompiler(animArgs).exitCode, 0);

    const Bytes bytes = ZentTest::readBytes(anim);
    const LoadedAnimation a = loadAnimation(bytes);
    EXPECT_EQ(a.bigEndian, c.options[0] == "-bex");
    const ZentTest::RunResult printed = ZentTest::runDecompiler({"-skel", skel, "-anim", anim});
    ASSERT_EQ(printed.exitCode, 0);
    EXPECT_NE(printed.out.find(format(" Number of Frames:     %d\n", static_cast<int>(a.numFrames))), std::string::npos);
    EXPECT_NE(printed.out.find(format(" Number of Frame Sets: %d\n", static_cast<int>(a.numFrameSets))),
              std::string::npos);
    EXPECT_NE(printed.out.find(format(" Duration:             %f\n", double(a.duration))), std::string::npos);
    EXPECT_EQ(keyListing(a), afterLine(printed.out, " KeyFrames:\n"));
  }
}

}  // namespace
