#pragma once
// The binary skeleton (SkeletonLayout in binary_layout.h): writer and reader.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "libzentanimtool/core/binary_layout.h"
#include "libzentanimtool/core/file_io.h"
#include "libzentanimtool/core/file_writer.h"
#include "libzentanimtool/core/skeleton.h"
#include "libzentanimtool/skeleton/custom_data.h"

namespace Zent::Tools {

struct SimdHierarchyEntry {
  int32_t joint[4];
  int32_t parentWord[4];
};

struct SimdHierarchy {
  std::vector<SimdHierarchyEntry> entries;
  std::vector<uint16_t> linkage;  // per joint: entry index * width + lane
};

SimdHierarchy buildSimdHierarchy(const Skeleton& skeleton, uint32_t simdWidth);

// Writes the whole binary skeleton into a fresh writer (position 0). A
// skeleton the format cannot hold (counts or locomotion index beyond 16 bits,
// parent indices from 0x4000, SIMD slots beyond 16 bits, vectors shorter than
// the counts) is refused before anything is written. The custom data's type
// names are recorded in typeHashes when given.
void writeSkeletonBinary(FileWriter& writer, const Skeleton& skeleton, uint32_t simdWidth,
                         const CustomDataTable* customData = nullptr, HashList* typeHashes = nullptr);

// Fills an empty skeleton from a whole binary skeleton file. Returns true for
// a big-endian file; stores the SIMD width when simdWidth is given. Damaged
// files are rejected with an explanatory line and an exception; the reader
// never reads outside [data, data + size).
bool readSkeletonBinary(const uint8_t* data, size_t size, Skeleton& skeleton,
                        uint32_t* simdWidth = nullptr);

// The first check of readSkeletonBinary on its own: a block whose first four
// bytes are not the magic in either byte order is refused with the same line
// and identifier. Lets a caller refuse a large file of another kind after
// reading only its first bytes.
void checkSkeletonMagic(const uint8_t* data, size_t size);
constexpr size_t SKELETON_MAGIC_SIZE = 4;

// The file size that the first bytes of a skeleton (the magic, then the
// size field, SKELETON_SIZE_FIELD_END bytes) give, in the magic's byte order;
// none when the block is shorter or its magic is not the skeleton's. Every
// skeleton the writer makes is exactly that long.
std::optional<uint32_t> skeletonFileSizeField(const uint8_t* data, size_t size);
constexpr size_t SKELETON_SIZE_FIELD_END = 8;

// For readWholeFile: a file that is not a skeleton is refused by its magic
// before the rest of it is read. With the size field bound as well, a file
// longer than its size field is refused without reading past it (the
// compiler and the decompiler read any such file whole, as they always did).
LeadingBytesCheck skeletonLeadingBytes(bool boundBySizeField = false);

}  // namespace Zent::Tools
