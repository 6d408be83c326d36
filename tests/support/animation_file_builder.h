#pragma once
// Builds small binary animations for the reader and decompiler tests, laid
// out section by section as the animation writer lays them out, so that tests
// can write values in every encoding and byte order and then damage the file.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "libzentanimtool/core/compression_info.h"
#include "libzentanimtool/core/file_writer.h"
#include "libzentanimtool/encoding/bit_stream.h"
#include "libzentanimtool/encoding/encoding.h"

namespace ZentTest {

using V4 = std::array<float, 4>;

// Kinds in file order: rotation, translation, scale, user channel.
enum KindIndex { R = 0, T = 1, S = 2, U = 3 };

struct TestFrameSet {
  uint16_t startFrame = 0;
  uint16_t numIntraFrames = 0;
  std::array<std::vector<V4>, 4> initial;  // one per animated channel of the kind
  std::string keyBits;                     // '0'/'1': per animated channel (kinds in order) its intra frames
  std::array<std::vector<V4>, 4> intra;    // in key bit order
};

struct TestAnimation {
  bool bigEndian = false;
  float duration = 1.0f;
  float sampleFrequency = 30.0f;
  uint16_t numJoints = 0, numUserChannels = 0, numFrames = 31, evalBufferSize = 0;
  std::array<uint32_t, 4> types = {Zent::Tools::COMPRESSION_TYPE_SMALLEST_3, Zent::Tools::COMPRESSION_TYPE_NONE,
                                   Zent::Tools::COMPRESSION_TYPE_NONE, Zent::Tools::COMPRESSION_TYPE_NONE};
  std::array<std::vector<uint16_t>, 4> constantTables, animatedTables;
  std::array<std::vector<V4>, 4> constants;  // one per constant table entry
  std::array<Zent::Tools::PackingSpec, 4> constantSpecs;
  std::array<std::vector<Zent::Tools::PackingSpec>, 4> animatedSpecs;  // bit-packed kinds only
  bool hasLocomotionDelta = false;
  V4 locomotionRotation = {0, 0, 0, 1}, locomotionTranslation = {0, 0, 0, 0};
  bool writeWeights = false;
  std::vector<uint8_t> jointWeights, userWeights;
  std::vector<TestFrameSet> frameSets;
  std::vector<uint8_t> customData;
};

namespace detail {

inline Zent::Tools::TrackKind trackKind(int kind) { return static_cast<Zent::Tools::TrackKind>(kind); }

inline bool packed(const TestAnimation& a, int kind) {
  return a.types[kind] == Zent::Tools::COMPRESSION_TYPE_BITPACKED;
}

// Values of one section in the kind's encoding; specs[n] is the spec of value n.
inline void writeValues(Zent::Tools::FileWriter& w, const TestAnimation& a, int kind, const std::vector<V4>& values,
                        const std::vector<Zent::Tools::PackingSpec>& specs) {
  using namespace Zent::Tools;
  if (packed(a, kind)) {
    BitWriter bits;
    for (size_t n = 0; n < values.size(); ++n) writePacked(bits, trackKind(kind), specs[n], values[n].data());
    bits.flushTo(w);
  } else if (kind == R && a.types[R] == COMPRESSION_TYPE_SMALLEST_3) {
    BitWriter bits;
    for (const V4& q : values) bits.writeBits(encodeSmallest3(q.data()), 48);
    bits.flushTo(w);
  } else {
    const int floats = kind == R ? 4 : kind == U ? 1 : 3;
    for (const V4& v : values) {
      for (int k = 0; k < floats; ++k) w.writeFloat(v[k]);
    }
  }
}

inline std::vector<Zent::Tools::PackingSpec> repeatSpec(const Zent::Tools::PackingSpec& spec, size_t n) {
  return std::vector<Zent::Tools::PackingSpec>(n, spec);
}

// The spec of each intra value of a kind, following the key bits.
inline std::vector<Zent::Tools::PackingSpec> intraSpecs(const TestAnimation& a, const TestFrameSet& fs, int kind) {
  std::vector<Zent::Tools::PackingSpec> specs;
  if (!packed(a, kind)) return repeatSpec({}, fs.intra[kind].size());
  size_t bit = 0;
  for (int k = 0; k < kind; ++k) bit += a.animatedTables[k].size() * fs.numIntraFrames;
  for (size_t c = 0; c < a.animatedTables[kind].size(); ++c) {
    for (uint32_t j = 0; j < fs.numIntraFrames; ++j, ++bit) {
      if (bit < fs.keyBits.size() && fs.keyBits[bit] == '1') specs.push_back(a.animatedSpecs[kind][c]);
    }
  }
  specs.resize(fs.intra[kind].size(), specs.empty() ? Zent::Tools::PackingSpec{} : specs.back());
  return specs;
}

}  // namespace detail

inline std::vector<uint8_t> buildAnimationFile(const TestAnimation& a) {
  using namespace Zent::Tools;
  using detail::packed;
  FileWriter w(a.bigEndian);
  auto label = [](const char* name, size_t i) { return std::string(name) + std::to_string(i); };

  uint32_t flags = a.types[R] == COMPRESSION_TYPE_NONE ? 16 : 0;
  for (int k = 0; k < 4; ++k) flags |= packed(a, k) ? 1u << k : 0;

  w.setLabel("StartHeader");
  w.write32(0x5A413038);
  w.writeFloat(a.duration);
  w.writeFloat(a.sampleFrequency);
  w.writeOffset16("EndHeader", "StartHeader");
  w.write16(a.numJoints);
  w.write16(a.numFrames);
  w.write16(static_cast<uint16_t>(a.frameSets.size()));
  w.write16(a.evalBufferSize);
  for (int k = 0; k < 4; ++k) w.write16(static_cast<uint16_t>(a.constantTables[k].size()));
  for (int k = 0; k < 4; ++k) w.write16(static_cast<uint16_t>(a.animatedTables[k].size()));
  w.write16(a.numUserChannels);
  w.writeOffset16("JointWeightsEnd", "JointWeightsStart");
  w.writeOffset16("UserChannelWeightsEnd", "UserChannelWeightsStart");
  w.write32(flags);
  w.writeOffset32("JointWeightsStart", "StartHeader");
  w.writeOffset32("UserChannelWeightsStart", "StartHeader");
  for (const char* target : {"FrameSetDmaEntries", "FrameSetInfo", "ConstantRData", "ConstantTData", "ConstantSData",
                             "ConstantUserData", "PackingSpecs", "CustomData"})
    w.writeOffset32(target);
  w.writeOffset32("EndCustomData", "StartCustomData");
  w.writeOffset32("LocomotionDelta");

  w.align(16);
  w.setLabel("ChannelIndexTables");
  for (int table = 0; table < 8; ++table) {
    const int kind = table % 4;
    const std::vector<uint16_t>& entries = table < 4 ? a.constantTables[kind] : a.animatedTables[kind];
    const size_t multiple = table == 0 ? 8 : 4;
    const uint16_t padding = kind == U ? a.numUserChannels : a.numJoints;
    for (uint16_t e : entries) w.write16(e);
    for (size_t n = entries.size(); n % multiple != 0; ++n) w.write16(padding);
  }

  const char* constantLabels[4] = {"ConstantRData", "ConstantTData", "ConstantSData", "ConstantUserData"};
  for (int k = 0; k < 4; ++k) {
    if (!packed(a, k)) w.align(k == U ? 4 : 16);
    w.setLabel(constantLabels[k]);
    detail::writeValues(w, a, k, a.constants[k], detail::repeatSpec(a.constantSpecs[k], a.constants[k].size()));
  }
  if (a.hasLocomotionDelta) {
    w.align(16);
    w.setLabel("LocomotionDelta");
    for (float v : a.locomotionRotation) w.writeFloat(v);
    for (float v : a.locomotionTranslation) w.writeFloat(v);
  }
  if (flags & 15) {
    w.align(4);
    w.setLabel("PackingSpecs");
    for (int k = 0; k < 4; ++k) {
      if (!packed(a, k)) continue;
      w.write32(packSpecWord(a.constantSpecs[k]));
      for (const PackingSpec& spec : a.animatedSpecs[k]) w.write32(packSpecWord(spec));
    }
  }
  w.align(16);
  w.setLabel("FrameSetDmaEntries");
  for (size_t i = 0; i < a.frameSets.size(); ++i) {
    w.writeOffset32(label("FrameSetInitialPoseEnd", i + 1), label("FrameSetStart", i));
    w.writeOffset32(label("FrameSetStart", i), "StartHeader");
  }
  w.align(4);
  w.setLabel("FrameSetInfo");
  for (const TestFrameSet& fs : a.frameSets) {
    w.write16(fs.startFrame);
    w.write16(fs.numIntraFrames);
  }
  w.align(16);
  w.setLabel("EndHeader");

  if (a.writeWeights) {
    w.align(16);
    w.setLabel("JointWeightsStart");
    for (uint8_t b : a.jointWeights) w.write8(b);
    w.align(4);
    w.setLabel("JointWeightsEnd");
    w.setLabel("UserChannelWeightsStart");
    for (uint8_t b : a.userWeights) w.write8(b);
    w.align(16);
    w.setLabel("UserChannelWeightsEnd");
  }

  for (size_t i = 0; i < a.frameSets.size(); ++i) {
    const TestFrameSet& fs = a.frameSets[i];
    w.align(16);
    w.setLabel(label("FrameSetStart", i));
    const char* sizePairs[8][2] = {{"InitialTData", "InitialRData"}, {"InitialSData", "InitialTData"},
                                   {"InitialUData", "InitialSData"}, {"IntraBitStream", "InitialUData"},
                                   {"IntraTData", "IntraRData"},     {"IntraSData", "IntraTData"},
                                   {"IntraUData", "IntraSData"},     {"FrameSetEnd", "IntraUData"}};
    for (auto& pair : sizePairs) w.writeOffset32(label(pair[0], i), label(pair[1], i));
    const char* initialLabels[4] = {"InitialRData", "InitialTData", "InitialSData", "InitialUData"};
    for (int k = 0; k < 4; ++k) {
      if (k == U) w.align(4);
      w.setLabel(label(initialLabels[k], i));
      std::vector<PackingSpec> specs = a.animatedSpecs[k];
      specs.resize(fs.initial[k].size());
      detail::writeValues(w, a, k, fs.initial[k], specs);
    }
    w.setLabel(label("FrameSetInitialPoseEnd", i), 16);
    w.setLabel(label("IntraBitStream", i));
    BitWriter keyBits;
    for (char c : fs.keyBits) keyBits.writeBits(c == '1' ? 1 : 0, 1);
    keyBits.flushTo(w);
    const char* intraLabels[4] = {"IntraRData", "IntraTData", "IntraSData", "IntraUData"};
    for (int k = 0; k < 4; ++k) {
      if (k == U) w.align(4);
      w.setLabel(label(intraLabels[k], i));
      detail::writeValues(w, a, k, fs.intra[k], detail::intraSpecs(a, fs, k));
    }
    w.align(16);
    w.setLabel(label("FrameSetEnd", i));
  }

  if (!a.customData.empty()) {
    w.align(16);
    w.setLabel("StartCustomData");
    w.setLabel("CustomData");
    w.writeBytes(a.customData.data(), a.customData.size());
    w.align(16);
    w.setLabel("EndCustomData");
  }
  w.resolveOffsets();
  return w.bytes();
}

// Field access on a built file, in its byte order.
inline uint32_t fileU32(const std::vector<uint8_t>& f, size_t pos, bool bigEndian) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(f[pos + k]) << (bigEndian ? 24 - 8 * k : 8 * k);
  return v;
}
inline void putU32(std::vector<uint8_t>& f, size_t pos, uint32_t v, bool bigEndian) {
  for (int k = 0; k < 4; ++k) f[pos + k] = static_cast<uint8_t>(v >> (bigEndian ? 24 - 8 * k : 8 * k));
}
inline void putU16(std::vector<uint8_t>& f, size_t pos, uint16_t v, bool bigEndian) {
  f[pos + (bigEndian ? 1 : 0)] = static_cast<uint8_t>(v);
  f[pos + (bigEndian ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
}
// Position of the section a self-relative offset field points at.
inline size_t sectionAt(const std::vector<uint8_t>& f, size_t field, bool bigEndian) {
  return field + fileU32(f, field, bigEndian);
}

}  // namespace ZentTest
