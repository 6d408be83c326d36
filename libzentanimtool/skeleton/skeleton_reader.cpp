#include <optional>

#include "libzentanimtool/core/byte_reader.h"
#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"

namespace Zent::Tools {
namespace {

using namespace SkeletonLayout;

// Reads the reader makes are checked against the file's size before they are
// made; a read that would still leave the file is damage all the same.
[[noreturn]] void rejectOutsideRead(const char* what) {
  errorMessage("Invalid zent skeleton binary (%s lies outside the file)\n", what);
  raiseError("libzentanimtool_skeleton(914)");
}

// Start of the section whose self-relative offset field is field and that
// holds byteCount bytes. An empty section needs no valid offset; a section
// with data needs a non-zero offset that keeps it inside the file.
size_t sectionOf(const ByteReader& file, const HeaderField& field, uint64_t byteCount, const char* name) {
  if (byteCount == 0) return 0;
  const std::optional<int64_t> start = file.sectionStart(field, name);
  if (!start || *start < 0 || static_cast<uint64_t>(*start) + byteCount > file.size()) {
    errorMessage("Invalid zent skeleton binary (section %s of %llu bytes lies outside the file of %zu bytes)\n",
                 name, static_cast<unsigned long long>(byteCount), static_cast<size_t>(file.size()));
    raiseError("libzentanimtool_skeleton(914)");
  }
  return static_cast<size_t>(*start);
}

// Byte order from the magic; a block shorter than the magic compares its
// missing bytes as zero.
bool detectBigEndian(const uint8_t* data, size_t size) {
  const ByteOrder order = byteOrderOf(data, size, SKELETON_MAGIC);
  if (order == ByteOrder::Little) return false;
  if (order == ByteOrder::Big) return true;
  errorMessage("Invalid zent skeleton binary (Expected: 0x%08X Actual: 0x%08X)\n", SKELETON_MAGIC,
               firstWordLittleEndian(data, size));
  raiseError("libzentanimtool_skeleton(75)");
}

}  // namespace

void checkSkeletonMagic(const uint8_t* data, size_t size) { detectBigEndian(data, data ? size : 0); }

LeadingBytesCheck skeletonLeadingBytes(bool boundBySizeField) {
  LeadingBytesCheck leading;
  leading.size = SKELETON_MAGIC_SIZE;
  leading.check = [](std::span<const uint8_t> bytes) {
    if (bytes.size() >= SKELETON_MAGIC_SIZE) checkSkeletonMagic(bytes.data(), bytes.size());
  };
  if (boundBySizeField) {
    leading.sizeBytes = SKELETON_SIZE_FIELD_END;
    leading.largestSize = [](std::span<const uint8_t> bytes) -> uint64_t {
      const std::optional<uint32_t> size = skeletonFileSizeField(bytes.data(), bytes.size());
      return size ? *size : UINT64_MAX;
    };
  }
  return leading;
}

std::optional<uint32_t> skeletonFileSizeField(const uint8_t* data, size_t size) {
  if (!data || size < SKELETON_SIZE_FIELD_END) return std::nullopt;
  const ByteOrder order = byteOrderOf(data, size, SKELETON_MAGIC);
  if (order == ByteOrder::Neither) return std::nullopt;
  const ByteReader file(data, size, order == ByteOrder::Big, rejectOutsideRead);
  return file.u32(FILE_SIZE.offset, "header");
}

bool readSkeletonBinary(const uint8_t* data, size_t size, Skeleton& skeleton, uint32_t* simdWidth) {
  if (!data) size = 0;
  const bool bigEndian = detectBigEndian(data, size);
  if (size < HEADER_SIZE) {
    errorMessage("Invalid zent skeleton binary (%zu bytes, shorter than the %zu byte header)\n", size,
                 static_cast<size_t>(HEADER_SIZE));
    raiseError("libzentanimtool_skeleton(911)");
  }
  const ByteReader file(data, size, bigEndian, rejectOutsideRead);
  const uint32_t numJoints = file.u16(NUM_JOINTS.offset, "header");
  const uint32_t numUserChannels = file.u16(NUM_USER_CHANNELS.offset, "header");

  // Everything the file's counts and offsets promise is checked before
  // anything is allocated or copied.
  const uint32_t laneCount = file.u32(NUM_HIERARCHY_LANES.offset, "header");
  if (HEADER_SIZE + uint64_t(laneCount) * HIERARCHY_LANE_SIZE > size) {
    errorMessage("Invalid zent skeleton binary (%u hierarchy lanes do not fit in the file of %zu bytes)\n", laneCount,
                 size);
    raiseError("libzentanimtool_skeleton(912)");
  }
  for (uint32_t k = 0; k < laneCount; ++k) {
    const uint32_t joint = file.u16(HEADER_SIZE + HIERARCHY_LANE_SIZE * size_t(k), "hierarchy");
    if (joint >= numJoints) {
      errorMessage("Invalid zent skeleton binary (hierarchy lane %u names joint %u of %u joints)\n", k, joint,
                   numJoints);
      raiseError("libzentanimtool_skeleton(913)");
    }
  }
  const size_t basePose = sectionOf(file, BASE_POSE, uint64_t(numJoints) * BASE_POSE_JOINT_SIZE, "BasePose");
  const size_t jointNames = sectionOf(file, JOINT_NAME_HASHES, uint64_t(numJoints) * 4, "JointNameHashes");
  const size_t channelNames = sectionOf(file, USER_CHANNEL_NAME_HASHES, uint64_t(numUserChannels) * 4, "UserChannelNameHashes");
  const size_t nodeNames = sectionOf(file, USER_CHANNEL_NODE_NAME_HASHES, uint64_t(numUserChannels) * 4, "UserChannelNodeNameHashes");
  const size_t channelFlags = sectionOf(file, USER_CHANNEL_FLAGS, numUserChannels, "UserChannelFlags");
  // A zero offset means no custom data, whatever the size field says.
  const uint32_t customDataSize = file.u32(CUSTOM_DATA_SIZE.offset, "header");
  const bool hasCustomData = file.u32(CUSTOM_DATA.offset, "header") != 0;
  const size_t customData = hasCustomData ? sectionOf(file, CUSTOM_DATA, customDataSize, "CustomData") : 0;

  skeleton.locomotionJointIndex = file.u16(LOCOMOTION_JOINT.offset, "header");
  skeleton.numJoints = numJoints;
  skeleton.parentIndices.resize(numJoints, -1);
  skeleton.scaleCompensate.resize(numJoints, false);
  for (uint32_t k = 0; k < laneCount; ++k) {
    const uint32_t joint = file.u16(HEADER_SIZE + HIERARCHY_LANE_SIZE * size_t(k), "hierarchy");
    const uint32_t word = file.u16(HEADER_SIZE + HIERARCHY_LANE_SIZE * size_t(k) + 2, "hierarchy");
    skeleton.parentIndices[joint] = (word & 0x4000) ? -1 : static_cast<int32_t>(word & 0x7FFF);
    skeleton.scaleCompensate[joint] = (word & 0x8000) != 0;
  }
  if (simdWidth) *simdWidth = 1u << (file.u16(SIMD_WIDTH_CODE.offset, "header") & 0xF);

  for (uint32_t j = 0; j < numJoints; ++j) {
    JointTransform pose;
    const size_t p = basePose + BASE_POSE_JOINT_SIZE * size_t(j);
    for (int c = 0; c < 4; ++c) {
      pose.rotation[c] = file.f32(p + 4 * c, "BasePose");
      pose.translation[c] = file.f32(p + 16 + 4 * c, "BasePose");
      pose.scale[c] = file.f32(p + 32 + 4 * c, "BasePose");
    }
    skeleton.basePose.push_back(pose);
  }
  for (uint32_t j = 0; j < numJoints; ++j) skeleton.jointNameHashes.push_back(file.u32(jointNames + 4 * size_t(j), "JointNameHashes"));

  skeleton.numUserChannels = numUserChannels;
  for (uint32_t i = 0; i < numUserChannels; ++i) {
    UserChannel channel;
    channel.nodeNameHash = file.u32(nodeNames + 4 * size_t(i), "UserChannelNodeNameHashes");
    channel.channelNameHash = file.u32(channelNames + 4 * size_t(i), "UserChannelNameHashes");
    const uint8_t flagByte = file.u8(channelFlags + i, "UserChannelFlags");
    channel.component = (flagByte >> 3) & 3;
    channel.flags = flagByte & 0xE7;
    skeleton.userChannels.push_back(channel);
  }

  if (hasCustomData) {
    const uint8_t* bytes = file.bytes(customData, customDataSize, "CustomData");
    skeleton.customData.insert(skeleton.customData.end(), bytes, bytes + customDataSize);
  }
  return bigEndian;
}

}  // namespace Zent::Tools
