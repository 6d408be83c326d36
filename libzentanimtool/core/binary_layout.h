#pragma once
// The layouts of the two binary formats: magic numbers, header fields and the
// order of the sections after the header. The writers write the fields in the
// order given here, the readers take them at these offsets, and
// docs/binary-formats.md documents the same tables (its test compares them).
#include <array>
#include <cstdint>

#include "libzentanimtool/core/track_kind.h"

namespace Zent::Tools {

enum class FieldType { U16, U32, I32, F32 };

constexpr uint32_t fieldSize(FieldType type) { return type == FieldType::U16 ? 2 : 4; }

// One header field: its byte offset from the start of the file and its type.
// An I32 field is a self-relative offset: its section starts at the field's
// own position plus the stored value (0: the section is absent).
struct HeaderField {
  uint32_t offset;
  FieldType type;
  constexpr uint32_t end() const { return offset + fieldSize(type); }
};

// One section after the header, in file order. alignment is the multiple of
// the file position the section starts at (1: directly after what precedes).
struct SectionLayout {
  const char* name;
  uint32_t alignment;
  bool optional = false;
};

// True when each field starts where the previous one ends and the last ends
// at headerSize: writing the fields one after another puts each at its offset.
template <size_t N>
constexpr bool fieldsFollowEachOther(const std::array<HeaderField, N>& fields, uint32_t headerSize) {
  uint32_t position = 0;
  for (const HeaderField& field : fields) {
    if (field.offset != position) return false;
    position = field.end();
  }
  return position == headerSize;
}

// ------------------------------------------------------------ binary skeleton

constexpr uint32_t SKELETON_MAGIC = 0x5A533036;

namespace SkeletonLayout {

constexpr uint32_t HEADER_SIZE = 64;

constexpr HeaderField MAGIC{0, FieldType::U32};
constexpr HeaderField FILE_SIZE{4, FieldType::U32};
constexpr HeaderField CUSTOM_DATA_SIZE{8, FieldType::U32};
constexpr HeaderField NAME_HASHES_SIZE{12, FieldType::U32};
constexpr HeaderField NUM_JOINTS{16, FieldType::U16};
constexpr HeaderField NUM_USER_CHANNELS{18, FieldType::U16};
constexpr HeaderField SIMD_WIDTH_CODE{20, FieldType::U16};
constexpr HeaderField LOCOMOTION_JOINT{22, FieldType::U16};
constexpr HeaderField BASE_POSE{24, FieldType::I32};
constexpr HeaderField LINKAGE_TABLE{28, FieldType::I32};
constexpr HeaderField JOINT_NAME_HASHES{32, FieldType::I32};
constexpr HeaderField USER_CHANNEL_NAME_HASHES{36, FieldType::I32};
constexpr HeaderField USER_CHANNEL_NODE_NAME_HASHES{40, FieldType::I32};
constexpr HeaderField USER_CHANNEL_FLAGS{44, FieldType::I32};
constexpr HeaderField CUSTOM_DATA{48, FieldType::I32};
constexpr HeaderField RESERVED_0{52, FieldType::U32};
constexpr HeaderField RESERVED_1{56, FieldType::U32};
constexpr HeaderField NUM_HIERARCHY_LANES{60, FieldType::U32};

constexpr std::array<HeaderField, 18> HEADER_FIELDS = {
    MAGIC,         FILE_SIZE,          CUSTOM_DATA_SIZE,         NAME_HASHES_SIZE,
    NUM_JOINTS,    NUM_USER_CHANNELS,  SIMD_WIDTH_CODE,          LOCOMOTION_JOINT,
    BASE_POSE,     LINKAGE_TABLE,      JOINT_NAME_HASHES,        USER_CHANNEL_NAME_HASHES,
    USER_CHANNEL_NODE_NAME_HASHES,     USER_CHANNEL_FLAGS,       CUSTOM_DATA,
    RESERVED_0,    RESERVED_1,         NUM_HIERARCHY_LANES};
static_assert(fieldsFollowEachOther(HEADER_FIELDS, HEADER_SIZE));

// Per lane of the SIMD hierarchy: u16 joint index, u16 parent word.
constexpr uint32_t HIERARCHY_LANE_SIZE = 4;
// Per joint: rotation, translation and scale of 4 floats each.
constexpr uint32_t BASE_POSE_JOINT_SIZE = 48;

constexpr SectionLayout SIMD_HIERARCHY_SECTION{"SIMD hierarchy", 16};
constexpr SectionLayout BASE_POSE_SECTION{"base pose", 16};
constexpr SectionLayout LINKAGE_TABLE_SECTION{"linkage table", 4};
constexpr SectionLayout USER_CHANNEL_FLAGS_SECTION{"user-channel flags", 4};
constexpr SectionLayout CUSTOM_DATA_SECTION{"custom data", 16, true};
constexpr SectionLayout JOINT_NAME_HASHES_SECTION{"joint name hashes", 16};
constexpr SectionLayout USER_CHANNEL_NAME_HASHES_SECTION{"user-channel name hashes", 1};
constexpr SectionLayout USER_CHANNEL_NODE_NAME_HASHES_SECTION{"user-channel node name hashes", 1};
constexpr SectionLayout END_OF_FILE{"end of file", 16};

constexpr std::array<SectionLayout, 9> SECTIONS = {
    SIMD_HIERARCHY_SECTION,    BASE_POSE_SECTION,          LINKAGE_TABLE_SECTION,
    USER_CHANNEL_FLAGS_SECTION, CUSTOM_DATA_SECTION,       JOINT_NAME_HASHES_SECTION,
    USER_CHANNEL_NAME_HASHES_SECTION, USER_CHANNEL_NODE_NAME_HASHES_SECTION, END_OF_FILE};
static_assert(HEADER_SIZE % SIMD_HIERARCHY_SECTION.alignment == 0, "the hierarchy follows the header directly");

}  // namespace SkeletonLayout

// ----------------------------------------------------------- binary animation

constexpr uint32_t ANIMATION_MAGIC = 0x5A413038;

namespace AnimationLayout {

constexpr uint32_t HEADER_SIZE = 96;

constexpr HeaderField MAGIC{0, FieldType::U32};
constexpr HeaderField DURATION{4, FieldType::F32};
constexpr HeaderField SAMPLE_FREQUENCY{8, FieldType::F32};
constexpr HeaderField HEADER_BLOCK_SIZE{12, FieldType::U16};
constexpr HeaderField NUM_JOINTS{14, FieldType::U16};
constexpr HeaderField NUM_FRAMES{16, FieldType::U16};
constexpr HeaderField NUM_FRAME_SETS{18, FieldType::U16};
constexpr HeaderField EVAL_BUFFER_SIZE{20, FieldType::U16};
constexpr PerKind<HeaderField> NUM_CONSTANT = {
    {{{22, FieldType::U16}, {24, FieldType::U16}, {26, FieldType::U16}, {28, FieldType::U16}}}};
constexpr PerKind<HeaderField> NUM_ANIMATED = {
    {{{30, FieldType::U16}, {32, FieldType::U16}, {34, FieldType::U16}, {36, FieldType::U16}}}};
constexpr HeaderField NUM_USER_CHANNELS{38, FieldType::U16};
constexpr HeaderField JOINT_WEIGHTS_SIZE{40, FieldType::U16};
constexpr HeaderField USER_CHANNEL_WEIGHTS_SIZE{42, FieldType::U16};
constexpr HeaderField COMPRESSION_FLAGS{44, FieldType::U32};
// Weights are placed by position from the start of the file, not by offset.
constexpr HeaderField JOINT_WEIGHTS_POSITION{48, FieldType::U32};
constexpr HeaderField USER_CHANNEL_WEIGHTS_POSITION{52, FieldType::U32};
constexpr HeaderField FRAME_SET_TRANSFER_ENTRIES{56, FieldType::I32};
constexpr HeaderField FRAME_SET_INFORMATION{60, FieldType::I32};
constexpr PerKind<HeaderField> CONSTANT_DATA = {
    {{{64, FieldType::I32}, {68, FieldType::I32}, {72, FieldType::I32}, {76, FieldType::I32}}}};
constexpr HeaderField PACKING_SPECS{80, FieldType::I32};
constexpr HeaderField CUSTOM_DATA{84, FieldType::I32};
constexpr HeaderField CUSTOM_DATA_SIZE{88, FieldType::U32};
constexpr HeaderField LOCOMOTION_DELTA{92, FieldType::I32};

constexpr std::array<HeaderField, 32> HEADER_FIELDS = {
    MAGIC,           DURATION,           SAMPLE_FREQUENCY,  HEADER_BLOCK_SIZE,
    NUM_JOINTS,      NUM_FRAMES,         NUM_FRAME_SETS,    EVAL_BUFFER_SIZE,
    NUM_CONSTANT[TrackKind::Rotation], NUM_CONSTANT[TrackKind::Translation],
    NUM_CONSTANT[TrackKind::Scale],    NUM_CONSTANT[TrackKind::User],
    NUM_ANIMATED[TrackKind::Rotation], NUM_ANIMATED[TrackKind::Translation],
    NUM_ANIMATED[TrackKind::Scale],    NUM_ANIMATED[TrackKind::User],
    NUM_USER_CHANNELS, JOINT_WEIGHTS_SIZE, USER_CHANNEL_WEIGHTS_SIZE, COMPRESSION_FLAGS,
    JOINT_WEIGHTS_POSITION, USER_CHANNEL_WEIGHTS_POSITION, FRAME_SET_TRANSFER_ENTRIES, FRAME_SET_INFORMATION,
    CONSTANT_DATA[TrackKind::Rotation], CONSTANT_DATA[TrackKind::Translation],
    CONSTANT_DATA[TrackKind::Scale],    CONSTANT_DATA[TrackKind::User],
    PACKING_SPECS,   CUSTOM_DATA,        CUSTOM_DATA_SIZE,  LOCOMOTION_DELTA};
static_assert(fieldsFollowEachOther(HEADER_FIELDS, HEADER_SIZE));

// Bits of the compression flags: one per bit-packed kind, in the order of
// TRACK_KINDS from bit 0; ROTATIONS_UNCOMPRESSED marks raw rotations, which are
// otherwise smallest-three.
constexpr uint32_t flagBitpacked(TrackKind kind) { return 1u << static_cast<uint32_t>(kind); }
constexpr uint32_t FLAG_BITPACKED_KINDS = 0xF;
constexpr uint32_t FLAG_ROTATIONS_UNCOMPRESSED = 16;

// The channel index tables: the constant tables of the four kinds, then the
// animated ones. The first is padded to a multiple of 8 entries, the others to 4.
constexpr uint32_t FIRST_TABLE_PADDING = 8;
constexpr uint32_t TABLE_PADDING = 4;

constexpr SectionLayout CHANNEL_TABLES_SECTION{"channel index tables", 16};
// Constant data of a kind that is not bit-packed starts at the section's
// alignment; bit-packed constant data follows directly.
constexpr PerKind<SectionLayout> CONSTANT_DATA_SECTIONS = {{{{"constant rotations", 16},
                                                             {"constant translations", 16},
                                                             {"constant scales", 16},
                                                             {"constant user values", 4}}}};
constexpr SectionLayout LOCOMOTION_DELTA_SECTION{"locomotion delta", 16, true};
constexpr SectionLayout PACKING_SPECS_SECTION{"packing specs", 4, true};
constexpr SectionLayout FRAME_SET_TRANSFER_SECTION{"frame-set transfer entries", 16};
constexpr SectionLayout FRAME_SET_INFORMATION_SECTION{"frame-set information", 4};
constexpr SectionLayout END_OF_HEADER_BLOCK{"end of header block", 16};
constexpr SectionLayout WEIGHTS_SECTION{"weights", 16, true};
constexpr SectionLayout FRAME_SETS_SECTION{"frame sets", 16};
constexpr SectionLayout CUSTOM_DATA_SECTION{"custom data", 16, true};

constexpr std::array<SectionLayout, 13> SECTIONS = {
    CHANNEL_TABLES_SECTION,
    CONSTANT_DATA_SECTIONS[TrackKind::Rotation], CONSTANT_DATA_SECTIONS[TrackKind::Translation],
    CONSTANT_DATA_SECTIONS[TrackKind::Scale],    CONSTANT_DATA_SECTIONS[TrackKind::User],
    LOCOMOTION_DELTA_SECTION,
    PACKING_SPECS_SECTION,      FRAME_SET_TRANSFER_SECTION, FRAME_SET_INFORMATION_SECTION,
    END_OF_HEADER_BLOCK,        WEIGHTS_SECTION,            FRAME_SETS_SECTION,
    CUSTOM_DATA_SECTION};
static_assert(HEADER_SIZE % CHANNEL_TABLES_SECTION.alignment == 0, "the tables follow the header directly");

// Weights: one byte per joint, padded to JOINT_WEIGHTS_ALIGNMENT, then one byte per user channel.
constexpr uint32_t JOINT_WEIGHTS_ALIGNMENT = 4;

// Per frame set: 8 bytes of transfer entry (u32 transfer size, u32 block
// position) and 4 bytes of information (u16 first frame, u16 intra frames).
constexpr uint32_t FRAME_SET_TRANSFER_ENTRY_SIZE = 8;
constexpr uint32_t FRAME_SET_INFORMATION_ENTRY_SIZE = 4;

// A frame-set block opens with eight u32 sizes, one per value part: the initial
// values of the four kinds, then the intra values of the four kinds. The key
// bit stream lies between the two groups and has no size of its own; the intra
// user values start at USER_VALUES_ALIGNMENT.
constexpr uint32_t FRAME_SET_PART_COUNT = 8;
constexpr uint32_t FRAME_SET_SIZES_BYTES = 4 * FRAME_SET_PART_COUNT;
constexpr uint32_t USER_VALUES_ALIGNMENT = 4;

}  // namespace AnimationLayout

}  // namespace Zent::Tools
