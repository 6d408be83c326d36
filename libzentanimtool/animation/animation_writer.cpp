#include "libzentanimtool/animation/animation_writer.h"

#include "libzentanimtool/animation/stored_size_limits.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/encoding/bit_stream.h"
#include "libzentanimtool/encoding/encoding.h"
#include "libzentanimtool/encoding/track_access.h"

namespace Zent::Tools {
namespace {

using namespace AnimationLayout;

enum class Encoding { Raw, Smallest3, Packed };

Encoding encodingFor(TrackKind kind, uint32_t type) {
  if (type == COMPRESSION_TYPE_BITPACKED) return Encoding::Packed;
  // Every other rotation type but none is stored as smallest-three, as the
  // flags word tells a reader.
  if (kind == TrackKind::Rotation && type != COMPRESSION_TYPE_NONE) return Encoding::Smallest3;
  return Encoding::Raw;
}

uint32_t rawComponents(TrackKind kind) {
  switch (kind) {
    case TrackKind::Rotation:
      return 4;
    case TrackKind::User:
      return 1;
    default:
      return 3;
  }
}

// Channel indices of the eight tables, in table order (ascending index).
struct ChannelTables {
  PerKind<std::vector<uint32_t>> constant;
  PerKind<std::vector<uint32_t>> animated;
};

ChannelTables buildChannelTables(const Animation& animation) {
  ChannelTables tables;
  for (TrackKind kind : TRACK_KINDS) {
    for (uint32_t channel = 0; channel < channelCount(animation, kind); ++channel) {
      size_t keys = keysOf(animation, kind, channel).size();
      if (keys == 1) tables.constant[kind].push_back(channel);
      if (keys > 1) tables.animated[kind].push_back(channel);
    }
  }
  return tables;
}

// One section of values in one encoding: raw floats go straight to the file,
// smallest-three and bit-packed values through a bit stream of their own.
class ValueSection {
 public:
  ValueSection(FileWriter& file, TrackKind kind, Encoding encoding) : file_(file), kind_(kind), encoding_(encoding) {}

  void add(const float value[4], const PackingSpec& spec) {
    switch (encoding_) {
      case Encoding::Raw:
        for (uint32_t i = 0; i < rawComponents(kind_); ++i) file_.writeFloat(value[i]);
        break;
      case Encoding::Smallest3:
        bits_.writeBits(encodeSmallest3(value), 48);
        break;
      case Encoding::Packed:
        writePacked(bits_, kind_, spec, value);
        break;
    }
  }
  void add(float value, const PackingSpec& spec) {
    const float v[4] = {value, 0, 0, 0};
    add(v, spec);
  }
  void finish() {
    if (encoding_ != Encoding::Raw) bits_.flushTo(file_);
  }

 private:
  FileWriter& file_;
  TrackKind kind_;
  Encoding encoding_;
  BitWriter bits_;
};

uint8_t weightByte(float weight) {
  if (!(weight > 0)) return 0;  // NaN included
  if (weight >= 1) return 255;
  return static_cast<uint8_t>(weight * 255.0f);
}

class AnimationWriter {
 public:
  AnimationWriter(FileWriter& file, const Animation& animation, const CompressionInfo& info,
                  const PackingSpecSet& specs, const std::vector<FrameSet>& frameSets)
      : file_(file), animation_(animation), info_(info), specs_(specs), frameSets_(frameSets),
        tables_(buildChannelTables(animation)) {
    for (TrackKind kind : TRACK_KINDS) encodings_[kind] = encodingFor(kind, info.compressionTypes[kind]);
  }

  AnimationStats write(const CustomDataWriter& customData) {
    warnWhenEmpty();
    file_.setLabel("StartHeader");
    writeHeader();
    writeChannelTables();
    for (TrackKind kind : TRACK_KINDS) writeConstantData(kind);
    writeLocomotionDelta();
    writePackingSpecs();
    writeFrameSetTables();
    file_.align(END_OF_HEADER_BLOCK.alignment);
    file_.setLabel("EndHeader");
    writeWeights();
    for (uint32_t i = 0; i < frameSets_.size(); ++i) writeFrameSet(i);
    if (customData) writeCustomData(customData);
    stats_.total = file_.tell();
    file_.resolveOffsets();
    return stats_;
  }

 private:
  bool isPacked(TrackKind kind) const { return encodingOf(kind) == Encoding::Packed; }
  Encoding encodingOf(TrackKind kind) const { return encodings_[kind]; }
  const std::vector<uint32_t>& constantTable(TrackKind kind) const { return tables_.constant[kind]; }
  const std::vector<uint32_t>& animatedTable(TrackKind kind) const { return tables_.animated[kind]; }
  const PackingSpec& channelSpec(TrackKind kind, uint32_t channel) const {
    // Only bit-packed kinds have a PackingSpec per channel; other encodings ignore it.
    const std::vector<PackingSpec>& list = specs_.channelSpecs[kind];
    return channel < list.size() ? list[channel] : specs_.constantSpecs[kind];
  }
  uint32_t numJoints() const { return static_cast<uint32_t>(animation_.jointAnimations.size()); }
  uint32_t numUserChannels() const { return static_cast<uint32_t>(animation_.userChannelAnimations.size()); }

  void warnWhenEmpty() const {
    for (TrackKind kind : TRACK_KINDS)
      if (!constantTable(kind).empty() || !animatedTable(kind).empty()) return;
    outputMessage("Warning: no channels found\n");
  }

  uint32_t compressionFlags() const {
    uint32_t flags = encodingOf(TrackKind::Rotation) == Encoding::Raw ? FLAG_ROTATIONS_UNCOMPRESSED : 0;
    for (TrackKind kind : TRACK_KINDS)
      if (isPacked(kind)) flags |= flagBitpacked(kind);
    return flags;
  }

  // The fields of AnimationLayout::HEADER_FIELDS, one after another.
  void writeHeader() {
    file_.write32(ANIMATION_MAGIC);
    file_.writeFloat(animation_.endTime - animation_.startTime);
    file_.writeFloat(1.0f / animation_.samplePeriod);
    file_.writeOffset16("EndHeader", "StartHeader");
    // Counts keep their low 16 bits; compileAnimation rejects larger ones.
    file_.write16(static_cast<uint16_t>(numJoints()));
    file_.write16(static_cast<uint16_t>(animation_.numFrames));
    file_.write16(static_cast<uint16_t>(frameSets_.size()));
    file_.write16(static_cast<uint16_t>(info_.maxEvalBufferSize));
    for (TrackKind kind : TRACK_KINDS) file_.write16(static_cast<uint16_t>(constantTable(kind).size()));
    for (TrackKind kind : TRACK_KINDS) file_.write16(static_cast<uint16_t>(animatedTable(kind).size()));
    file_.write16(static_cast<uint16_t>(numUserChannels()));
    file_.writeOffset16("JointWeightsEnd", "JointWeightsStart");
    file_.writeOffset16("UserChannelWeightsEnd", "UserChannelWeightsStart");
    file_.write32(compressionFlags());
    file_.writeOffset32("JointWeightsStart", "StartHeader");
    file_.writeOffset32("UserChannelWeightsStart", "StartHeader");
    for (const char* label : {"FrameSetDmaEntries", "FrameSetInfo", "ConstantRData", "ConstantTData", "ConstantSData",
                              "ConstantUserData", "PackingSpecs", "CustomData"})
      file_.writeOffset32(label);
    file_.writeOffset32("EndCustomData", "StartCustomData");
    file_.writeOffset32("LocomotionDelta");
    stats_.header = file_.tell();
  }

  // Tables are padded with the channel count, which no entry can equal.
  uint32_t tablePadding(TrackKind kind) const { return kind == TrackKind::User ? numUserChannels() : numJoints(); }

  void writeTable(const std::vector<uint32_t>& channels, uint32_t multiple, uint32_t paddingValue) {
    for (uint32_t channel : channels) file_.write16(static_cast<uint16_t>(channel));
    for (size_t n = channels.size(); n % multiple != 0; ++n) file_.write16(static_cast<uint16_t>(paddingValue));
  }

  void writeChannelTables() {
    file_.align(CHANNEL_TABLES_SECTION.alignment);
    file_.setLabel("ChannelIndexTables");
    uint32_t start = file_.tell();
    for (TrackKind kind : TRACK_KINDS) {
      uint32_t multiple = kind == TrackKind::Rotation ? FIRST_TABLE_PADDING : TABLE_PADDING;
      writeTable(constantTable(kind), multiple, tablePadding(kind));
    }
    for (TrackKind kind : TRACK_KINDS) writeTable(animatedTable(kind), TABLE_PADDING, tablePadding(kind));
    stats_.channelTables = file_.tell() - start;
  }

  void writeConstantData(TrackKind kind) {
    constexpr PerKind<const char*> LABELS = {{"ConstantRData", "ConstantTData", "ConstantSData", "ConstantUserData"}};
    if (!isPacked(kind)) file_.align(CONSTANT_DATA_SECTIONS[kind].alignment);
    file_.setLabel(LABELS[kind]);
    uint32_t start = file_.tell();
    ValueSection section(file_, kind, encodingOf(kind));
    for (uint32_t channel : constantTable(kind))
      section.add(keysOf(animation_, kind, channel).front().value, specs_.constantSpecs[kind]);
    section.finish();
    stats_.constantData[kind] = file_.tell() - start;
  }

  void writeLocomotionDelta() {
    if (!animation_.hasLocomotionDelta) return;
    uint32_t start = file_.tell();
    file_.align(LOCOMOTION_DELTA_SECTION.alignment);
    file_.setLabel("LocomotionDelta");
    for (float v : animation_.locomotionDeltaRotation) file_.writeFloat(v);
    for (float v : animation_.locomotionDeltaTranslation) file_.writeFloat(v);
    stats_.locomotionDelta = file_.tell() - start;
  }

  void writePackingSpecs() {
    bool anyPacked = false;
    for (TrackKind kind : TRACK_KINDS) anyPacked = anyPacked || isPacked(kind);
    if (!anyPacked) return;
    file_.align(PACKING_SPECS_SECTION.alignment);
    file_.setLabel("PackingSpecs");
    uint32_t start = file_.tell();
    for (TrackKind kind : TRACK_KINDS) {
      if (!isPacked(kind)) continue;
      file_.write32(packSpecWord(specs_.constantSpecs[kind]));
      for (uint32_t channel : animatedTable(kind)) file_.write32(packSpecWord(channelSpec(kind, channel)));
    }
    stats_.packingSpecs = file_.tell() - start;
  }

  void writeFrameSetTables() {
    file_.align(FRAME_SET_TRANSFER_SECTION.alignment);
    file_.setLabel("FrameSetDmaEntries");
    uint32_t start = file_.tell();
    for (size_t i = 0; i < frameSets_.size(); ++i) {
      file_.writeOffset32("FrameSetInitialPoseEnd" + std::to_string(i + 1), "FrameSetStart" + std::to_string(i));
      file_.writeOffset32("FrameSetStart" + std::to_string(i), "StartHeader");
    }
    stats_.frameSetDmaArray = file_.tell() - start;

    file_.align(FRAME_SET_INFORMATION_SECTION.alignment);
    file_.setLabel("FrameSetInfo");
    start = file_.tell();
    for (const FrameSet& frameSet : frameSets_) {
      file_.write16(static_cast<uint16_t>(frameSet.startFrame));
      file_.write16(static_cast<uint16_t>(frameSet.numIntraFrames));
    }
    stats_.frameSetInfoArray = file_.tell() - start;
  }

  void writeWeights() {
    if (!writesWeightBlocks(animation_)) return;
    file_.align(WEIGHTS_SECTION.alignment);
    file_.setLabel("JointWeightsStart");
    for (const JointAnimation& joint : animation_.jointAnimations) file_.write8(weightByte(joint.weight));
    file_.align(JOINT_WEIGHTS_ALIGNMENT);
    file_.setLabel("JointWeightsEnd");
    file_.setLabel("UserChannelWeightsStart");
    for (const UserChannelAnimation& channel : animation_.userChannelAnimations)
      file_.write8(weightByte(channel.weight));
    file_.align(16);
    file_.setLabel("UserChannelWeightsEnd");
  }

  // A channel missing from a frame set stores zeros and no intra keys.
  static const FrameSetChannel& channelOf(const FrameSet& frameSet, TrackKind kind, uint32_t index) {
    static const FrameSetChannel none;
    const FrameSetChannel* channel = frameSet.find(kind, index);
    return channel != nullptr ? *channel : none;
  }

  // Writes one part of a frame set block and returns its size in bytes.
  uint32_t writeInitialValues(const FrameSet& frameSet, TrackKind kind) {
    uint32_t start = file_.tell();
    ValueSection section(file_, kind, encodingOf(kind));
    for (uint32_t channel : animatedTable(kind)) {
      const Value4& initial = channelOf(frameSet, kind, channel).initial;
      if (kind == TrackKind::User)
        section.add(initial[0], channelSpec(kind, channel));
      else
        section.add(initial.data(), channelSpec(kind, channel));
    }
    section.finish();
    return file_.tell() - start;
  }

  uint32_t writeIntraValues(const FrameSet& frameSet, TrackKind kind) {
    uint32_t start = file_.tell();
    ValueSection section(file_, kind, encodingOf(kind));
    for (uint32_t channel : animatedTable(kind)) {
      const PackingSpec& spec = channelSpec(kind, channel);
      for (const Value4& value : channelOf(frameSet, kind, channel).values) {
        if (kind == TrackKind::User)
          section.add(value[0], spec);
        else
          section.add(value.data(), spec);
      }
    }
    section.finish();
    return file_.tell() - start;
  }

  uint32_t writeIntraBitStream(const FrameSet& frameSet) {
    uint32_t start = file_.tell();
    // The bits go to the stream 32 at a time; the stream runs on across channels.
    BitWriter bits;
    uint64_t chunk = 0;
    uint32_t pending = 0;
    for (TrackKind kind : TRACK_KINDS) {
      for (uint32_t channel : animatedTable(kind)) {
        for (bool bit : channelOf(frameSet, kind, channel).bits) {
          chunk = chunk << 1 | (bit ? 1 : 0);
          if (++pending == 32) {
            bits.writeBits(chunk, 32);
            chunk = 0;
            pending = 0;
          }
        }
      }
    }
    bits.writeBits(chunk, pending);
    bits.flushTo(file_);
    return file_.tell() - start;
  }

  void writeFrameSet(uint32_t index) {
    const FrameSet& frameSet = frameSets_[index];
    const std::string n = std::to_string(index);
    file_.align(FRAME_SETS_SECTION.alignment);
    file_.setLabel("FrameSetStart" + n);
    const char* const sizes[FRAME_SET_PART_COUNT][2] = {{"InitialTData", "InitialRData"}, {"InitialSData", "InitialTData"},
                                     {"InitialUData", "InitialSData"}, {"IntraBitStream", "InitialUData"},
                                     {"IntraTData", "IntraRData"},     {"IntraSData", "IntraTData"},
                                     {"IntraUData", "IntraSData"},     {"FrameSetEnd", "IntraUData"}};
    for (const auto& size : sizes) file_.writeOffset32(size[0] + n, size[1] + n);

    constexpr PerKind<const char*> INITIAL_LABELS = {{"InitialRData", "InitialTData", "InitialSData", "InitialUData"}};
    constexpr PerKind<const char*> INTRA_LABELS = {{"IntraRData", "IntraTData", "IntraSData", "IntraUData"}};
    for (TrackKind kind : TRACK_KINDS) {
      if (kind == TrackKind::User) file_.align(USER_VALUES_ALIGNMENT);
      file_.setLabel(INITIAL_LABELS[kind] + n);
      stats_.animatedData[kind] += writeInitialValues(frameSet, kind);
    }
    file_.setLabel("FrameSetInitialPoseEnd" + n, 16);

    file_.setLabel("IntraBitStream" + n);
    stats_.intraFrameBitStreams += writeIntraBitStream(frameSet);
    for (TrackKind kind : TRACK_KINDS) {
      if (kind == TrackKind::User) file_.align(USER_VALUES_ALIGNMENT);
      file_.setLabel(INTRA_LABELS[kind] + n);
      stats_.animatedData[kind] += writeIntraValues(frameSet, kind);
    }
    file_.align(16);
    file_.setLabel("FrameSetEnd" + n);
  }

  void writeCustomData(const CustomDataWriter& customData) {
    uint32_t start = file_.tell();
    file_.align(CUSTOM_DATA_SECTION.alignment);
    file_.setLabel("StartCustomData");
    file_.setLabel("CustomData");
    customData(file_);
    file_.align(16);
    file_.setLabel("EndCustomData");
    stats_.customData = file_.tell() - start;
  }

  FileWriter& file_;
  const Animation& animation_;
  const CompressionInfo& info_;
  const PackingSpecSet& specs_;
  const std::vector<FrameSet>& frameSets_;
  ChannelTables tables_;
  PerKind<Encoding> encodings_;
  AnimationStats stats_;
};

}  // namespace

uint32_t AnimationStats::padding() const {
  uint32_t covered = header + channelTables + frameSetDmaArray + frameSetInfoArray + intraFrameBitStreams +
                     packingSpecs + locomotionDelta + customData;
  for (TrackKind kind : TRACK_KINDS) covered += constantData[kind] + animatedData[kind];
  return total - covered;
}

AnimationStats writeAnimationBinary(FileWriter& writer, const Animation& animation, const CompressionInfo& info,
                                    const PackingSpecSet& specs, const std::vector<FrameSet>& frameSets,
                                    const CustomDataWriter& customData) {
  return AnimationWriter(writer, animation, info, specs, frameSets).write(customData);
}

}  // namespace Zent::Tools
