// Reading a binary animation into its stored image. The layout is the one the
// animation writer produces; every position, size and count taken from the
// file is checked against the file image before it is used, so a damaged or
// hostile file is rejected instead of being read outside its bytes.
#include <optional>
#include <string>

#include "libzentanimtool/core/byte_reader.h"
#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/reader/animation_reader.h"
#include "libzentanimtool/reader/invalid_animation.h"

namespace Zent::Tools {
namespace {

using namespace AnimationLayout;

[[noreturn]] void rejectOutsideRead(const char* what) {
  rejectAnimation(DAMAGED_ANIMATION, "%s lies outside the file", what);
}

uint64_t roundUp(uint64_t value, uint64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// Target of the self-relative offset field; false when the section is absent
// (stored 0). The target must lie within the file.
bool sectionOf(const ByteReader& file, const HeaderField& field, const char* what, uint64_t& target) {
  const std::optional<int64_t> start = file.sectionStart(field, what);
  if (!start) return false;
  if (*start < 0 || static_cast<uint64_t>(*start) > file.size()) rejectOutsideRead(what);
  target = static_cast<uint64_t>(*start);
  return true;
}

std::vector<uint8_t> takeBytes(const ByteReader& file, uint64_t position, uint64_t length, const char* what) {
  const uint8_t* b = file.bytes(position, length, what);
  return std::vector<uint8_t>(b, b + length);
}

// count values of floatCount floats each (3: translations and scales, w = 1).
std::vector<Raw4> takeRaw(const ByteReader& file, uint64_t position, uint64_t count, int floatCount,
                          const char* what) {
  file.bytes(position, count * 4 * floatCount, what);
  std::vector<Raw4> values(count, Raw4{0, 0, 0, 1});
  for (Raw4& value : values) {
    for (int k = 0; k < floatCount; ++k, position += 4) value[k] = file.f32(position, what);
  }
  return values;
}

// Smallest-three words are stored most significant byte first in every file.
std::vector<uint64_t> takeSmallest3(const ByteReader& file, uint64_t position, uint64_t count, const char* what) {
  const uint8_t* b = file.bytes(position, count * 6, what);
  std::vector<uint64_t> words(count);
  for (uint64_t& word : words) {
    word = 0;
    for (int k = 0; k < 6; ++k) word = word << 8 | *b++;
  }
  return words;
}

std::vector<uint32_t> takeWords(const ByteReader& file, uint64_t position, uint64_t count, const char* what) {
  file.bytes(position, count * 4, what);
  std::vector<uint32_t> words(count);
  for (uint32_t& word : words) {
    word = file.u32(position, what);
    position += 4;
  }
  return words;
}

// One channel index table: length entries kept out of paddedLength stored.
std::vector<uint16_t> takeTable(const ByteReader& file, uint64_t& position, uint32_t length, uint64_t padding,
                                uint32_t channelCount, const char* what) {
  uint64_t stored = roundUp(length, padding);
  file.bytes(position, stored * 2, what);
  std::vector<uint16_t> table(length);
  for (uint16_t& entry : table) {
    entry = file.u16(position, what);
    if (entry >= channelCount)
      rejectAnimation(DAMAGED_ANIMATION, "%s names channel %u of %u", what, entry, channelCount);
    position += 2;
  }
  position += (stored - length) * 2;
  return table;
}

// The values of a kind, as they are called in what the reader rejects.
constexpr PerKind<const char*> VALUE_NAMES = {{"rotations", "translations", "scales", "user values"}};

// count values of one kind from position on, taken by the kind's compression type.
void takeValues(const ByteReader& file, uint64_t position, uint64_t count, uint64_t byteCount, TrackKind kind,
                uint32_t type, StoredValues& values, const char* what) {
  if (type == COMPRESSION_TYPE_BITPACKED) {
    values.bits = takeBytes(file, position, byteCount, what);
  } else if (kind == TrackKind::Rotation && type == COMPRESSION_TYPE_SMALLEST_3) {
    values.smallest3 = takeSmallest3(file, position, count, what);
  } else if (kind == TrackKind::Rotation) {
    values.raw = takeRaw(file, position, count, 4, what);
  } else if (kind == TrackKind::User) {
    values.userRaw = takeWords(file, position, count, what);
  } else {
    values.raw = takeRaw(file, position, count, 3, what);
  }
}

// Bytes of one unpacked value of a kind.
uint64_t unpackedValueBytes(TrackKind kind, uint32_t type) {
  if (kind == TrackKind::Rotation) return type == COMPRESSION_TYPE_SMALLEST_3 ? 6 : 16;
  return kind == TrackKind::User ? 4 : 12;
}

// A frame set's data block of one kind: as many whole values as its size holds.
void takeFrameSetBlock(const ByteReader& file, uint64_t position, uint64_t size, TrackKind kind, uint32_t type,
                       StoredValues& values, const char* what) {
  file.bytes(position, size, what);
  takeValues(file, position, size / unpackedValueBytes(kind, type), size, kind, type, values, what);
}

void readConstants(const ByteReader& file, TrackKind kind, uint32_t type, uint32_t count,
                   const std::vector<PackingSpec>& specs, StoredValues& values) {
  const char* what = CONSTANT_DATA_SECTIONS[kind].name;
  uint64_t valueBytes;
  if (type == COMPRESSION_TYPE_BITPACKED) {
    valueBytes = (static_cast<uint64_t>(count) * valueWidth(kind, specs[0]) + 7) / 8;
  } else {
    valueBytes = static_cast<uint64_t>(count) * unpackedValueBytes(kind, type);
  }
  if (valueBytes == 0) return;
  uint64_t position = 0;
  if (!sectionOf(file, CONSTANT_DATA[kind], what, position)) rejectAnimation(DAMAGED_ANIMATION, "%s is missing", what);
  takeValues(file, position, count, valueBytes, kind, type, values, what);
}

void readSpecs(const ByteReader& file, uint64_t& position, uint32_t animatedCount, std::vector<PackingSpec>& specs,
               const char* what) {
  for (uint64_t n = 0; n <= animatedCount; ++n, position += 4) {
    PackingSpec spec = unpackSpecWord(file.u32(position, what));
    if (!isValidPackingSpec(spec)) rejectAnimation(DAMAGED_ANIMATION, "%s holds an impossible packing spec", what);
    specs.push_back(spec);
  }
}

void readFrameSets(const ByteReader& file, LoadedAnimation& loaded) {
  const uint32_t count = loaded.numFrameSets;
  if (count == 0) return;
  uint64_t transferEntries = 0, infoEntries = 0;
  if (!sectionOf(file, FRAME_SET_TRANSFER_ENTRIES, "frame set transfer table", transferEntries))
    rejectAnimation(DAMAGED_ANIMATION, "frame set transfer table is missing");
  if (!sectionOf(file, FRAME_SET_INFORMATION, "frame set information table", infoEntries))
    rejectAnimation(DAMAGED_ANIMATION, "frame set information table is missing");
  file.bytes(transferEntries, uint64_t{count} * FRAME_SET_TRANSFER_ENTRY_SIZE, "frame set transfer table");
  file.bytes(infoEntries, uint64_t{count} * FRAME_SET_INFORMATION_ENTRY_SIZE, "frame set information table");

  uint64_t animatedChannels = 0;
  for (uint32_t channels : loaded.numAnimated) animatedChannels += channels;
  // Every frame set gives each animated channel an initial key; a file that
  // would decode to more of them than it has bits is not a real animation.
  if (animatedChannels * count > file.size() * 8)
    rejectAnimation(DAMAGED_ANIMATION, "%u frame sets of %llu animated channels cannot fit in %llu bytes", count,
                    static_cast<unsigned long long>(animatedChannels), static_cast<unsigned long long>(file.size()));

  const PerKind<uint32_t> types = loaded.compression.compressionTypes;
  // The blocks of a real file do not overlap, so together they fit in the file.
  uint64_t bytesTaken = 0;
  for (uint32_t i = 0; i < count; ++i) {
    LoadedFrameSet frameSet;
    frameSet.startFrame = file.u16(infoEntries + uint64_t{i} * FRAME_SET_INFORMATION_ENTRY_SIZE, "frame set information table");
    frameSet.numIntraFrames = file.u16(infoEntries + uint64_t{i} * FRAME_SET_INFORMATION_ENTRY_SIZE + 2,
                                       "frame set information table");
    const uint64_t block = file.u32(transferEntries + uint64_t{i} * FRAME_SET_TRANSFER_ENTRY_SIZE + 4, "frame set transfer table");
    // The sizes of the initial values of each kind, then of the intra values.
    PerKind<uint64_t> initialSizes, intraSizes;
    uint64_t sizeField = block;
    for (PerKind<uint64_t>* sizes : {&initialSizes, &intraSizes}) {
      for (uint64_t& size : *sizes) {
        size = file.u32(sizeField, "frame set block");
        sizeField += 4;
      }
    }
    static_assert(2 * PerKind<uint64_t>::size() == FRAME_SET_PART_COUNT);
    const uint64_t keyBitBytes = (animatedChannels * frameSet.numIntraFrames + 7) / 8;

    bytesTaken += FRAME_SET_SIZES_BYTES + keyBitBytes;
    for (TrackKind kind : TRACK_KINDS) bytesTaken += initialSizes[kind] + intraSizes[kind];
    if (bytesTaken > file.size()) rejectAnimation(DAMAGED_ANIMATION, "frame set %u reaches beyond the file", i);

    uint64_t position = block + FRAME_SET_SIZES_BYTES;
    for (TrackKind kind : TRACK_KINDS) {
      const std::string what = std::string("frame set initial ") + VALUE_NAMES[kind];
      takeFrameSetBlock(file, position, initialSizes[kind], kind, types[kind], frameSet.initialValues[kind],
                        what.c_str());
      position += initialSizes[kind];
    }
    frameSet.intraKeyBits = takeBytes(file, position, keyBitBytes, "frame set key bits");
    position += keyBitBytes;
    for (TrackKind kind : TRACK_KINDS) {
      if (kind == TrackKind::User) position = roundUp(position, USER_VALUES_ALIGNMENT);
      const std::string what = std::string("frame set intra ") + VALUE_NAMES[kind];
      takeFrameSetBlock(file, position, intraSizes[kind], kind, types[kind], frameSet.intraValues[kind], what.c_str());
      position += intraSizes[kind];
    }
    loaded.frameSets.push_back(std::move(frameSet));
  }
}

}  // namespace

void checkAnimationMagic(const uint8_t* data, size_t size) {
  if (size < ANIMATION_MAGIC_SIZE)
    rejectAnimation(DAMAGED_ANIMATION, "the file holds %llu bytes, too few for a header",
                    static_cast<unsigned long long>(size));
  if (byteOrderOf(data, size, ANIMATION_MAGIC) != ByteOrder::Neither) return;
  errorMessage("Invalid zent animation binary (Expected: 0x%08X Actual: 0x%08X)\n", ANIMATION_MAGIC,
               firstWordLittleEndian(data, size));
  raiseError("libzentanimtool_animation(1483)");
}

LeadingBytesCheck animationLeadingBytes() {
  LeadingBytesCheck leading;
  leading.size = ANIMATION_MAGIC_SIZE;
  leading.check = [](std::span<const uint8_t> bytes) {
    if (bytes.size() == ANIMATION_MAGIC_SIZE) checkAnimationMagic(bytes.data(), bytes.size());
  };
  return leading;
}

bool readAnimationBinary(const uint8_t* data, size_t size, const Skeleton& skeleton, LoadedAnimation& loaded) {
  // Byte order from the magic.
  checkAnimationMagic(data, size);
  const bool bigEndian = byteOrderOf(data, size, ANIMATION_MAGIC) == ByteOrder::Big;
  const ByteReader file(data, size, bigEndian, rejectOutsideRead);
  if (size < HEADER_SIZE)
    rejectAnimation(DAMAGED_ANIMATION, "the file holds %llu bytes, too few for a header",
                    static_cast<unsigned long long>(size));

  loaded.numJoints = file.field(NUM_JOINTS, "header");
  if (loaded.numJoints != skeleton.numJoints) {
    errorMessage("Invalid zent animation binary contains different joint count (%d) to bind skeleton (%d)\n",
                 static_cast<int>(loaded.numJoints), static_cast<int>(skeleton.numJoints));
    raiseError("libzentanimtool_animation(1492)");
  }
  loaded.numUserChannels = file.field(NUM_USER_CHANNELS, "header");
  if (loaded.numUserChannels != skeleton.numUserChannels) {
    errorMessage("Invalid zent animation binary contains different user channel count (%d) to bind skeleton (%d)\n",
                 static_cast<int>(loaded.numUserChannels), static_cast<int>(skeleton.numUserChannels));
    raiseError("libzentanimtool_animation(1500)");
  }

  loaded.duration = file.f32(DURATION.offset, "header");
  loaded.sampleFrequency = file.f32(SAMPLE_FREQUENCY.offset, "header");
  loaded.numFrames = file.field(NUM_FRAMES, "header");
  loaded.numFrameSets = file.field(NUM_FRAME_SETS, "header");
  loaded.evalBufferSize = file.field(EVAL_BUFFER_SIZE, "header");
  for (TrackKind kind : TRACK_KINDS) {
    loaded.numConstant[kind] = file.field(NUM_CONSTANT[kind], "header");
    loaded.numAnimated[kind] = file.field(NUM_ANIMATED[kind], "header");
  }
  const uint32_t flags = file.field(COMPRESSION_FLAGS, "header");

  // Weights: the joint bytes, then the user channel bytes at the next multiple of 4.
  loaded.hasPartialWeights = file.field(JOINT_WEIGHTS_SIZE, "header") + file.field(USER_CHANNEL_WEIGHTS_SIZE, "header") != 0;
  if (loaded.hasPartialWeights) {
    const uint64_t jointWeights = file.field(JOINT_WEIGHTS_POSITION, "header");
    if (jointWeights == 0) {
      errorMessage("Invalid zent animation binary missing joints weighting data\n");
      raiseError("libzentanimtool_animation(1535)");
    }
    loaded.jointWeights = takeBytes(file, jointWeights, skeleton.numJoints, "joint weights");
    loaded.userChannelWeights = takeBytes(file, jointWeights + roundUp(skeleton.numJoints, JOINT_WEIGHTS_ALIGNMENT),
                                          skeleton.numUserChannels, "user channel weights");
  }

  uint64_t position = 0;
  if (sectionOf(file, LOCOMOTION_DELTA, "locomotion delta", position)) {
    loaded.hasLocomotionDelta = true;
    for (int k = 0; k < 4; ++k) loaded.locomotionDeltaRotation[k] = file.f32(position + 4 * k, "locomotion delta");
    for (int k = 0; k < 4; ++k)
      loaded.locomotionDeltaTranslation[k] = file.f32(position + 16 + 4 * k, "locomotion delta");
  }

  if (sectionOf(file, CUSTOM_DATA, "custom data", position)) {
    loaded.customData = takeBytes(file, position, file.field(CUSTOM_DATA_SIZE, "header"), "custom data");
  }

  // Channel index tables right after the header.
  position = HEADER_SIZE;
  // Table entries name joints, those of the user tables user channels.
  PerKind<uint32_t> channelCounts;
  for (TrackKind kind : TRACK_KINDS)
    channelCounts[kind] = kind == TrackKind::User ? loaded.numUserChannels : loaded.numJoints;
  for (TrackKind kind : TRACK_KINDS) {
    const std::string what = std::string("constant ") + KIND_NAMES[kind] + " table";
    const uint32_t padding = kind == TrackKind::Rotation ? FIRST_TABLE_PADDING : TABLE_PADDING;
    loaded.constantChannels[kind] =
        takeTable(file, position, loaded.numConstant[kind], padding, channelCounts[kind], what.c_str());
  }
  for (TrackKind kind : TRACK_KINDS) {
    const std::string what = std::string("animated ") + KIND_NAMES[kind] + " table";
    loaded.animatedChannels[kind] =
        takeTable(file, position, loaded.numAnimated[kind], TABLE_PADDING, channelCounts[kind], what.c_str());
  }

  PerKind<uint32_t> types;
  for (TrackKind kind : TRACK_KINDS)
    types[kind] = (flags & flagBitpacked(kind)) ? COMPRESSION_TYPE_BITPACKED : COMPRESSION_TYPE_NONE;
  if (types[TrackKind::Rotation] != COMPRESSION_TYPE_BITPACKED && !(flags & FLAG_ROTATIONS_UNCOMPRESSED))
    types[TrackKind::Rotation] = COMPRESSION_TYPE_SMALLEST_3;
  loaded.compression.compressionTypes = types;

  if (flags & FLAG_BITPACKED_KINDS) {
    if (!sectionOf(file, PACKING_SPECS, "packing specs", position))
      rejectAnimation(DAMAGED_ANIMATION, "packing specs are missing");
    for (TrackKind kind : TRACK_KINDS) {
      if (types[kind] != COMPRESSION_TYPE_BITPACKED) continue;
      const std::string what = std::string(KIND_NAMES[kind]) + " packing specs";
      readSpecs(file, position, loaded.numAnimated[kind], loaded.specs[kind], what.c_str());
    }
  }

  for (TrackKind kind : TRACK_KINDS)
    readConstants(file, kind, types[kind], loaded.numConstant[kind], loaded.specs[kind], loaded.constantValues[kind]);

  readFrameSets(file, loaded);
  return bigEndian;
}

}  // namespace Zent::Tools
