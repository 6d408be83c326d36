#include <cstring>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"

namespace Zent::Tools {
namespace {

constexpr size_t HEADER_SIZE = 64;

// Field access in the file's byte order. Every position handed to these has
// been checked against the block's size first.
class SkeletonBytes {
 public:
  SkeletonBytes(const uint8_t* data, size_t size, bool bigEndian) : data_(data), size_(size), bigEndian_(bigEndian) {}

  size_t size() const { return size_; }
  const uint8_t* at(size_t position) const { return data_ + position; }
  uint8_t read8(size_t position) const { return data_[position]; }
  uint16_t read16(size_t position) const {
    const uint8_t* p = data_ + position;
    return bigEndian_ ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
  }
  uint32_t read32(size_t position) const {
    const uint8_t* p = data_ + position;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | p[bigEndian_ ? i : 3 - i];
    return value;
  }
  float readFloat(size_t position) const {
    const uint32_t bits = read32(position);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
  }

  // Start of the section whose self-relative offset field is at fieldPosition
  // and that holds byteCount bytes. An empty section needs no valid offset; a
  // section with data needs a non-zero offset that keeps it inside the block.
  size_t section(size_t fieldPosition, uint64_t byteCount, const char* name) const {
    if (byteCount == 0) return 0;
    const int32_t offset = static_cast<int32_t>(read32(fieldPosition));
    const int64_t start = static_cast<int64_t>(fieldPosition) + offset;
    if (offset == 0 || start < 0 || static_cast<uint64_t>(start) + byteCount > size_) {
      errorMessage("Invalid zent skeleton binary (section %s of %llu bytes lies outside the file of %zu bytes)\n",
                   name, static_cast<unsigned long long>(byteCount), size_);
      raiseError("libzentanimtool_skeleton(914)");
    }
    return static_cast<size_t>(start);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  bool bigEndian_;
};

// Byte order from the magic; a block shorter than the magic compares its
// missing bytes as zero.
bool detectBigEndian(const uint8_t* data, size_t size) {
  uint8_t magic[4] = {};
  if (size > 0) std::memcpy(magic, data, size < 4 ? size : 4);
  const uint32_t little = uint32_t(magic[0]) | uint32_t(magic[1]) << 8 | uint32_t(magic[2]) << 16 | uint32_t(magic[3]) << 24;
  const uint32_t big = uint32_t(magic[3]) | uint32_t(magic[2]) << 8 | uint32_t(magic[1]) << 16 | uint32_t(magic[0]) << 24;
  if (little == SKELETON_MAGIC) return false;
  if (big == SKELETON_MAGIC) return true;
  errorMessage("Invalid zent skeleton binary (Expected: 0x%08X Actual: 0x%08X)\n", SKELETON_MAGIC, little);
  raiseError("libzentanimtool_skeleton(75)");
}

}  // namespace

void checkSkeletonMagic(const uint8_t* data, size_t size) { detectBigEndian(data, data ? size : 0); }

bool readSkeletonBinary(const uint8_t* data, size_t size, Skeleton& skeleton, uint32_t* simdWidth) {
  if (!data) size = 0;
  const bool bigEndian = detectBigEndian(data, size);
  if (size < HEADER_SIZE) {
    errorMessage("Invalid zent skeleton binary (%zu bytes, shorter than the %zu byte header)\n", size, HEADER_SIZE);
    raiseError("libzentanimtool_skeleton(911)");
  }
  const SkeletonBytes file(data, size, bigEndian);
  const uint32_t numJoints = file.read16(16);
  const uint32_t numUserChannels = file.read16(18);

  // Everything the file's counts and offsets promise is checked before
  // anything is allocated or copied.
  const uint32_t laneCount = file.read32(60);
  if (HEADER_SIZE + uint64_t(laneCount) * 4 > size) {
    errorMessage("Invalid zent skeleton binary (%u hierarchy lanes do not fit in the file of %zu bytes)\n", laneCount,
                 size);
    raiseError("libzentanimtool_skeleton(912)");
  }
  for (uint32_t k = 0; k < laneCount; ++k) {
    const uint32_t joint = file.read16(HEADER_SIZE + 4 * size_t(k));
    if (joint >= numJoints) {
      errorMessage("Invalid zent skeleton binary (hierarchy lane %u names joint %u of %u joints)\n", k, joint,
                   numJoints);
      raiseError("libzentanimtool_skeleton(913)");
    }
  }
  const size_t basePose = file.section(24, uint64_t(numJoints) * 48, "BasePose");
  const size_t jointNames = file.section(32, uint64_t(numJoints) * 4, "JointNameHashes");
  const size_t channelNames = file.section(36, uint64_t(numUserChannels) * 4, "UserChannelNameHashes");
  const size_t nodeNames = file.section(40, uint64_t(numUserChannels) * 4, "UserChannelNodeNameHashes");
  const size_t channelFlags = file.section(44, numUserChannels, "UserChannelFlags");
  // A zero offset means no custom data, whatever the size field says.
  const uint32_t customDataSize = file.read32(8);
  const bool hasCustomData = file.read32(48) != 0;
  const size_t customData = hasCustomData ? file.section(48, customDataSize, "CustomData") : 0;

  skeleton.locomotionJointIndex = file.read16(22);
  skeleton.numJoints = numJoints;
  skeleton.parentIndices.resize(numJoints, -1);
  skeleton.scaleCompensate.resize(numJoints, false);
  for (uint32_t k = 0; k < laneCount; ++k) {
    const uint32_t joint = file.read16(HEADER_SIZE + 4 * size_t(k));
    const uint32_t word = file.read16(HEADER_SIZE + 4 * size_t(k) + 2);
    skeleton.parentIndices[joint] = (word & 0x4000) ? -1 : static_cast<int32_t>(word & 0x7FFF);
    skeleton.scaleCompensate[joint] = (word & 0x8000) != 0;
  }
  if (simdWidth) *simdWidth = 1u << (file.read16(20) & 0xF);

  for (uint32_t j = 0; j < numJoints; ++j) {
    JointTransform pose;
    const size_t p = basePose + 48 * size_t(j);
    for (int c = 0; c < 4; ++c) {
      pose.rotation[c] = file.readFloat(p + 4 * c);
      pose.translation[c] = file.readFloat(p + 16 + 4 * c);
      pose.scale[c] = file.readFloat(p + 32 + 4 * c);
    }
    skeleton.basePose.push_back(pose);
  }
  for (uint32_t j = 0; j < numJoints; ++j) skeleton.jointNameHashes.push_back(file.read32(jointNames + 4 * size_t(j)));

  skeleton.numUserChannels = numUserChannels;
  for (uint32_t i = 0; i < numUserChannels; ++i) {
    UserChannel channel;
    channel.nodeNameHash = file.read32(nodeNames + 4 * size_t(i));
    channel.channelNameHash = file.read32(channelNames + 4 * size_t(i));
    const uint8_t flagByte = file.read8(channelFlags + i);
    channel.component = (flagByte >> 3) & 3;
    channel.flags = flagByte & 0xE7;
    skeleton.userChannels.push_back(channel);
  }

  if (hasCustomData) skeleton.customData.insert(skeleton.customData.end(), file.at(customData),
                                                file.at(customData) + customDataSize);
  return bigEndian;
}

}  // namespace Zent::Tools
