// Reading a binary animation into its stored image. The layout is the one the
// animation writer produces; every position, size and count taken from the
// file is checked against the file image before it is used, so a damaged or
// hostile file is rejected instead of being read outside its bytes.
#include <cstdarg>
#include <cstdio>
#include <optional>

#include "libzentanimtool/core/byte_reader.h"
#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/reader/animation_reader.h"

namespace Zent::Tools {
namespace {

// A file that is not what its header claims: one explanatory line, then the
// reader's own identifier.
[[noreturn]] ZENT_PRINTF_FORMAT(1, 2) void rejectDamagedAnimation(const char* format, ...) {
  char detail[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(detail, sizeof detail, format, args);
  va_end(args);
  errorMessage("Invalid zent animation binary: %s\n", detail);
  raiseError("libzentanimtool_animation(1560)");
}

using namespace AnimationLayout;

[[noreturn]] void rejectOutsideRead(const char* what) { rejectDamagedAnimation("%s lies outside the file", what); }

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
    if (entry >= channelCount) rejectDamagedAnimation("%s names channel %u of %u", what, entry, channelCount);
    position += 2;
  }
  position += (stored - length) * 2;
  return table;
}

uint32_t compressionTypeOf(uint32_t flags, uint32_t packedBit) {
  return (flags & packedBit) ? COMPRESSION_TYPE_BITPACKED : COMPRESSION_TYPE_NONE;
}

// Where a kind's stored values go in the image: raw, smallest-three or bytes.
struct ValueMembers {
  std::vector<Raw4>* raw = nullptr;
  std::vector<uint64_t>* smallest3 = nullptr;
  std::vector<uint32_t>* userRaw = nullptr;
  std::vector<uint8_t>* bits = nullptr;
};

// A frame set's data block of one kind, taken by the kind's compression type.
void takeFrameSetBlock(const ByteReader& file, uint64_t position, uint64_t size, TrackKind kind, uint32_t type,
                       const ValueMembers& members, const char* what) {
  file.bytes(position, size, what);
  if (type == COMPRESSION_TYPE_BITPACKED) {
    *members.bits = takeBytes(file, position, size, what);
  } else if (kind == TrackKind::Rotation && type == COMPRESSION_TYPE_SMALLEST_3) {
    *members.smallest3 = takeSmallest3(file, position, size / 6, what);
  } else if (kind == TrackKind::Rotation) {
    *members.raw = takeRaw(file, position, size / 16, 4, what);
  } else if (kind == TrackKind::User) {
    *members.userRaw = takeWords(file, position, size / 4, what);
  } else {
    *members.raw = takeRaw(file, position, size / 12, 3, what);
  }
}

void readConstants(const ByteReader& file, const HeaderField& field, TrackKind kind, uint32_t type, uint32_t count,
                   const std::vector<PackingSpec>& specs, const ValueMembers& members, const char* what) {
  uint64_t valueBytes;
  if (type == COMPRESSION_TYPE_BITPACKED) {
    valueBytes = (static_cast<uint64_t>(count) * valueWidth(kind, specs[0]) + 7) / 8;
  } else if (kind == TrackKind::Rotation) {
    valueBytes = static_cast<uint64_t>(count) * (type == COMPRESSION_TYPE_SMALLEST_3 ? 6 : 16);
  } else {
    valueBytes = static_cast<uint64_t>(count) * (kind == TrackKind::User ? 4 : 12);
  }
  if (valueBytes == 0) return;
  uint64_t position = 0;
  if (!sectionOf(file, field, what, position)) rejectDamagedAnimation("%s is missing", what);
  if (type == COMPRESSION_TYPE_BITPACKED) {
    *members.bits = takeBytes(file, position, valueBytes, what);
  } else if (kind == TrackKind::Rotation && type == COMPRESSION_TYPE_SMALLEST_3) {
    *members.smallest3 = takeSmallest3(file, position, count, what);
  } else if (kind == TrackKind::Rotation) {
    *members.raw = takeRaw(file, position, count, 4, what);
  } else if (kind == TrackKind::User) {
    *members.userRaw = takeWords(file, position, count, what);
  } else {
    *members.raw = takeRaw(file, position, count, 3, what);
  }
}

void readSpecs(const ByteReader& file, uint64_t& position, uint32_t animatedCount, std::vector<PackingSpec>& specs,
               const char* what) {
  for (uint64_t n = 0; n <= animatedCount; ++n, position += 4) {
    PackingSpec spec = unpackSpecWord(file.u32(position, what));
    if (!isValidPackingSpec(spec)) rejectDamagedAnimation("%s holds an impossible packing spec", what);
    specs.push_back(spec);
  }
}

void readFrameSets(const ByteReader& file, LoadedAnimation& loaded) {
  const uint32_t count = loaded.numFrameSets;
  if (count == 0) return;
  uint64_t transferEntries = 0, infoEntries = 0;
  if (!sectionOf(file, FRAME_SET_TRANSFER_ENTRIES, "frame set transfer table", transferEntries))
    rejectDamagedAnimation("frame set transfer table is missing");
  if (!sectionOf(file, FRAME_SET_INFORMATION, "frame set information table", infoEntries))
    rejectDamagedAnimation("frame set information table is missing");
  file.bytes(transferEntries, uint64_t{count} * FRAME_SET_TRANSFER_ENTRY_SIZE, "frame set transfer table");
  file.bytes(infoEntries, uint64_t{count} * FRAME_SET_INFORMATION_ENTRY_SIZE, "frame set information table");

  const uint64_t animatedChannels = uint64_t{loaded.numAnimatedRotations} + loaded.numAnimatedTranslations +
                                    loaded.numAnimatedScales + loaded.numAnimatedUserChannels;
  // Every frame set gives each animated channel an initial key; a file that
  // would decode to more of them than it has bits is not a real animation.
  if (animatedChannels * count > file.size() * 8)
    rejectDamagedAnimation("%u frame sets of %llu animated channels cannot fit in %llu bytes", count,
                           static_cast<unsigned long long>(animatedChannels),
                           static_cast<unsigned long long>(file.size()));

  const CompressionInfo& types = loaded.compression;
  // The blocks of a real file do not overlap, so together they fit in the file.
  uint64_t bytesTaken = 0;
  for (uint32_t i = 0; i < count; ++i) {
    LoadedFrameSet frameSet;
    frameSet.startFrame = file.u16(infoEntries + uint64_t{i} * FRAME_SET_INFORMATION_ENTRY_SIZE, "frame set information table");
    frameSet.numIntraFrames = file.u16(infoEntries + uint64_t{i} * FRAME_SET_INFORMATION_ENTRY_SIZE + 2,
                                       "frame set information table");
    const uint64_t block = file.u32(transferEntries + uint64_t{i} * FRAME_SET_TRANSFER_ENTRY_SIZE + 4, "frame set transfer table");
    uint64_t sizes[FRAME_SET_PART_COUNT];
    for (uint32_t k = 0; k < FRAME_SET_PART_COUNT; ++k) sizes[k] = file.u32(block + 4 * k, "frame set block");
    const uint64_t keyBitBytes = (animatedChannels * frameSet.numIntraFrames + 7) / 8;

    bytesTaken += FRAME_SET_SIZES_BYTES + keyBitBytes;
    for (uint64_t size : sizes) bytesTaken += size;
    if (bytesTaken > file.size()) rejectDamagedAnimation("frame set %u reaches beyond the file", i);

    uint64_t position = block + FRAME_SET_SIZES_BYTES;
    auto take = [&](uint64_t size, TrackKind kind, uint32_t type, const ValueMembers& members, const char* what) {
      takeFrameSetBlock(file, position, size, kind, type, members, what);
      position += size;
    };
    take(sizes[0], TrackKind::Rotation, types.compressionTypeRotation,
         {&frameSet.initialRotationsRaw, &frameSet.initialRotationsSmallest3, nullptr, &frameSet.initialRotationBits},
         "frame set initial rotations");
    take(sizes[1], TrackKind::Translation, types.compressionTypeTranslation,
         {&frameSet.initialTranslationsRaw, nullptr, nullptr, &frameSet.initialTranslationBits},
         "frame set initial translations");
    take(sizes[2], TrackKind::Scale, types.compressionTypeScale,
         {&frameSet.initialScalesRaw, nullptr, nullptr, &frameSet.initialScaleBits}, "frame set initial scales");
    take(sizes[3], TrackKind::User, types.compressionTypeUser,
         {nullptr, nullptr, &frameSet.initialUserValuesRaw, &frameSet.initialUserBits},
         "frame set initial user values");
    frameSet.intraKeyBits = takeBytes(file, position, keyBitBytes, "frame set key bits");
    position += keyBitBytes;
    take(sizes[4], TrackKind::Rotation, types.compressionTypeRotation,
         {&frameSet.intraRotationsRaw, &frameSet.intraRotationsSmallest3, nullptr, &frameSet.intraRotationBits},
         "frame set intra rotations");
    take(sizes[5], TrackKind::Translation, types.compressionTypeTranslation,
         {&frameSet.intraTranslationsRaw, nullptr, nullptr, &frameSet.intraTranslationBits},
         "frame set intra translations");
    take(sizes[6], TrackKind::Scale, types.compressionTypeScale,
         {&frameSet.intraScalesRaw, nullptr, nullptr, &frameSet.intraScaleBits}, "frame set intra scales");
    position = roundUp(position, USER_VALUES_ALIGNMENT);
    take(sizes[7], TrackKind::User, types.compressionTypeUser,
         {nullptr, nullptr, &frameSet.intraUserValuesRaw, &frameSet.intraUserBits}, "frame set intra user values");
    loaded.frameSets.push_back(std::move(frameSet));
  }
}

}  // namespace

bool readAnimationBinary(const uint8_t* data, size_t size, const Skeleton& skeleton, LoadedAnimation& loaded) {
  // Byte order from the magic.
  if (size < 4) rejectDamagedAnimation("the file holds %llu bytes, too few for a header", static_cast<unsigned long long>(size));
  const ByteOrder order = byteOrderOf(data, size, ANIMATION_MAGIC);
  if (order == ByteOrder::Neither) {
    errorMessage("Invalid zent animation binary (Expected: 0x%08X Actual: 0x%08X)\n", ANIMATION_MAGIC,
                 firstWordLittleEndian(data, size));
    raiseError("libzentanimtool_animation(1483)");
  }
  const bool bigEndian = order == ByteOrder::Big;
  const ByteReader file(data, size, bigEndian, rejectOutsideRead);
  if (size < HEADER_SIZE)
    rejectDamagedAnimation("the file holds %llu bytes, too few for a header", static_cast<unsigned long long>(size));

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
  uint32_t* tableLengths[8] = {&loaded.numConstantRotations,    &loaded.numConstantTranslations,
                               &loaded.numConstantScales,       &loaded.numConstantUserChannels,
                               &loaded.numAnimatedRotations,    &loaded.numAnimatedTranslations,
                               &loaded.numAnimatedScales,       &loaded.numAnimatedUserChannels};
  for (int k = 0; k < 4; ++k) {
    *tableLengths[k] = file.field(NUM_CONSTANT[k], "header");
    *tableLengths[4 + k] = file.field(NUM_ANIMATED[k], "header");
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
  const uint32_t joints = loaded.numJoints, users = loaded.numUserChannels;
  loaded.constantRotationChannels =
      takeTable(file, position, loaded.numConstantRotations, FIRST_TABLE_PADDING, joints, "constant rotation table");
  loaded.constantTranslationChannels =
      takeTable(file, position, loaded.numConstantTranslations, TABLE_PADDING, joints, "constant translation table");
  loaded.constantScaleChannels = takeTable(file, position, loaded.numConstantScales, TABLE_PADDING, joints, "constant scale table");
  loaded.constantUserChannels =
      takeTable(file, position, loaded.numConstantUserChannels, TABLE_PADDING, users, "constant user channel table");
  loaded.animatedRotationChannels =
      takeTable(file, position, loaded.numAnimatedRotations, TABLE_PADDING, joints, "animated rotation table");
  loaded.animatedTranslationChannels =
      takeTable(file, position, loaded.numAnimatedTranslations, TABLE_PADDING, joints, "animated translation table");
  loaded.animatedScaleChannels = takeTable(file, position, loaded.numAnimatedScales, TABLE_PADDING, joints, "animated scale table");
  loaded.animatedUserChannels =
      takeTable(file, position, loaded.numAnimatedUserChannels, TABLE_PADDING, users, "animated user channel table");

  CompressionInfo& types = loaded.compression;
  types.compressionTypeRotation = (flags & 1)    ? COMPRESSION_TYPE_BITPACKED
                                  : (flags & FLAG_ROTATIONS_UNCOMPRESSED) ? COMPRESSION_TYPE_NONE
                                                 : COMPRESSION_TYPE_SMALLEST_3;
  types.compressionTypeTranslation = compressionTypeOf(flags, 2);
  types.compressionTypeScale = compressionTypeOf(flags, 4);
  types.compressionTypeUser = compressionTypeOf(flags, 8);

  if (flags & FLAG_BITPACKED_KINDS) {
    if (!sectionOf(file, PACKING_SPECS, "packing specs", position)) rejectDamagedAnimation("packing specs are missing");
    if (types.compressionTypeRotation == COMPRESSION_TYPE_BITPACKED)
      readSpecs(file, position, loaded.numAnimatedRotations, loaded.rotationSpecs, "rotation packing specs");
    if (types.compressionTypeTranslation == COMPRESSION_TYPE_BITPACKED)
      readSpecs(file, position, loaded.numAnimatedTranslations, loaded.translationSpecs, "translation packing specs");
    if (types.compressionTypeScale == COMPRESSION_TYPE_BITPACKED)
      readSpecs(file, position, loaded.numAnimatedScales, loaded.scaleSpecs, "scale packing specs");
    if (types.compressionTypeUser == COMPRESSION_TYPE_BITPACKED)
      readSpecs(file, position, loaded.numAnimatedUserChannels, loaded.userSpecs, "user channel packing specs");
  }

  readConstants(file, CONSTANT_DATA[0], TrackKind::Rotation, types.compressionTypeRotation, loaded.numConstantRotations,
                loaded.rotationSpecs,
                {&loaded.constantRotationsRaw, &loaded.constantRotationsSmallest3, nullptr, &loaded.constantRotationBits},
                "constant rotations");
  readConstants(file, CONSTANT_DATA[1], TrackKind::Translation, types.compressionTypeTranslation, loaded.numConstantTranslations,
                loaded.translationSpecs,
                {&loaded.constantTranslationsRaw, nullptr, nullptr, &loaded.constantTranslationBits},
                "constant translations");
  readConstants(file, CONSTANT_DATA[2], TrackKind::Scale, types.compressionTypeScale, loaded.numConstantScales, loaded.scaleSpecs,
                {&loaded.constantScalesRaw, nullptr, nullptr, &loaded.constantScaleBits}, "constant scales");
  readConstants(file, CONSTANT_DATA[3], TrackKind::User, types.compressionTypeUser, loaded.numConstantUserChannels,
                loaded.userSpecs, {nullptr, nullptr, &loaded.constantUserValuesRaw, &loaded.constantUserBits},
                "constant user values");

  readFrameSets(file, loaded);
  return bigEndian;
}

}  // namespace Zent::Tools
