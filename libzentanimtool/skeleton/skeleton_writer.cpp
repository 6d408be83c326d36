#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"

namespace Zent::Tools {
namespace {

// The file stores counts, the locomotion index and parent words in 16 bits,
// and the reader takes bit 14 of a parent word as the root mark; anything
// beyond these limits would be written as a different skeleton.
void checkFitsFormat(const Skeleton& skeleton) {
  if (skeleton.numJoints > 0xFFFF) {
    errorMessage("Error ZentSkeleton has %u joints, at most 65535 can be stored\n", skeleton.numJoints);
    raiseError("libzentanimtool_skeleton(901)");
  }
  if (skeleton.numUserChannels > 0xFFFF) {
    errorMessage("Error ZentSkeleton has %u user channels, at most 65535 can be stored\n", skeleton.numUserChannels);
    raiseError("libzentanimtool_skeleton(902)");
  }
  if (skeleton.locomotionJointIndex < 0 || skeleton.locomotionJointIndex > 0xFFFF) {
    errorMessage("Error ZentSkeleton locomotion joint index %d does not fit in 16 bits\n",
                 skeleton.locomotionJointIndex);
    raiseError("libzentanimtool_skeleton(903)");
  }
  if (skeleton.parentIndices.size() < skeleton.numJoints || skeleton.basePose.size() < skeleton.numJoints ||
      skeleton.jointNameHashes.size() < skeleton.numJoints ||
      skeleton.userChannels.size() < skeleton.numUserChannels) {
    errorMessage("Error ZentSkeleton vectors are shorter than its joint and user channel counts\n");
    raiseError("libzentanimtool_skeleton(905)");
  }
  for (uint32_t j = 0; j < skeleton.numJoints; ++j) {
    if (skeleton.parentIndices[j] >= 0x4000) {
      errorMessage("Error ZentSkeleton joint %u has parent index %d, parent indices must stay below 16384\n", j,
                   skeleton.parentIndices[j]);
      raiseError("libzentanimtool_skeleton(904)");
    }
  }
}

using namespace SkeletonLayout;

// The fields of SkeletonLayout::HEADER_FIELDS, one after another.
void writeHeader(FileWriter& writer, const Skeleton& skeleton, uint32_t simdWidth, uint32_t laneCount) {
  writer.setLabel("Start");
  writer.write32(SKELETON_MAGIC);
  writer.writeOffset32("End", "Start");
  writer.writeOffset32("EndCustomData", "StartCustomData");
  writer.writeOffset32("EndNames", "StartNames");
  writer.write16(static_cast<uint16_t>(skeleton.numJoints));
  writer.write16(static_cast<uint16_t>(skeleton.numUserChannels));
  writer.write16(simdWidth == 2 ? 1 : 2);
  writer.write16(static_cast<uint16_t>(skeleton.locomotionJointIndex));
  writer.writeOffset32("BasePose");
  writer.writeOffset32("LinkageTable");
  writer.writeOffset32("JointNameHashes");
  writer.writeOffset32("UserChannelNameHashes");
  writer.writeOffset32("UserChannelNodeNameHashes");
  writer.writeOffset32("UserChannelFlags");
  writer.writeOffset32("CustomData");
  writer.write32(0);
  writer.write32(0);
  writer.write32(laneCount);
}

void writeFloats(FileWriter& writer, const float (&values)[4]) {
  for (float value : values) writer.writeFloat(value);
}

}  // namespace

void writeSkeletonBinary(FileWriter& writer, const Skeleton& skeleton, uint32_t simdWidth,
                         const CustomDataTable* customData, HashList* typeHashes) {
  if (simdWidth != 2 && simdWidth != 4) {
    errorMessage("Error ZentSkeleton SIMD width must be 2 or 4\n");
    raiseError("libzentanimtool_skeleton(168)");
  }
  checkFitsFormat(skeleton);
  const SimdHierarchy hierarchy = buildSimdHierarchy(skeleton, simdWidth);
  const uint32_t numJoints = skeleton.numJoints;
  const uint32_t numUserChannels = skeleton.numUserChannels;

  writeHeader(writer, skeleton, simdWidth, static_cast<uint32_t>(hierarchy.entries.size() * simdWidth));
  if (writer.tell() % SIMD_HIERARCHY_SECTION.alignment != 0) {
    errorMessage("Error ZentSkeleton SIMD Hierarchy must be aligned to a 16 byte boundary\n");
    raiseError("libzentanimtool_skeleton(208)");
  }

  writer.setLabel("SimdHierarchy");
  for (const SimdHierarchyEntry& entry : hierarchy.entries) {
    for (uint32_t lane = 0; lane < simdWidth; ++lane) {
      writer.write16(static_cast<uint16_t>(entry.joint[lane]));
      writer.write16(static_cast<uint16_t>(entry.parentWord[lane]));
    }
  }

  writer.align(BASE_POSE_SECTION.alignment);
  writer.setLabel("BasePose");
  for (uint32_t j = 0; j < numJoints; ++j) {
    const JointTransform& pose = skeleton.basePose[j];
    writeFloats(writer, pose.rotation);
    writeFloats(writer, pose.translation);
    writeFloats(writer, pose.scale);
  }

  writer.align(LINKAGE_TABLE_SECTION.alignment);
  writer.setLabel("LinkageTable");
  for (uint16_t slot : hierarchy.linkage) writer.write16(slot);

  writer.align(USER_CHANNEL_FLAGS_SECTION.alignment);
  writer.setLabel("UserChannelFlags");
  for (uint32_t i = 0; i < numUserChannels; ++i) {
    const UserChannel& channel = skeleton.userChannels[i];
    writer.write8(static_cast<uint8_t>(channel.component * 8 + channel.flags));
  }

  if (customData) {
    writer.align(CUSTOM_DATA_SECTION.alignment);
    writer.setLabel("StartCustomData");
    writer.setLabel("CustomData");
    HashList unrecorded;
    writeCustomDataTable(writer, *customData, typeHashes ? *typeHashes : unrecorded);
    writer.align(16);
    writer.setLabel("EndCustomData");
  }

  writer.align(JOINT_NAME_HASHES_SECTION.alignment);
  writer.setLabel("StartNames");
  writer.setLabel("JointNameHashes");
  for (uint32_t j = 0; j < numJoints; ++j) writer.write32(skeleton.jointNameHashes[j]);
  writer.setLabel("UserChannelNameHashes");
  for (uint32_t i = 0; i < numUserChannels; ++i) writer.write32(skeleton.userChannels[i].channelNameHash);
  writer.setLabel("UserChannelNodeNameHashes");
  for (uint32_t i = 0; i < numUserChannels; ++i) writer.write32(skeleton.userChannels[i].nodeNameHash);

  writer.align(END_OF_FILE.alignment);
  writer.setLabel("EndNames");
  writer.setLabel("End");
  writer.resolveOffsets();
}

}  // namespace Zent::Tools
