#pragma once
// Custom data tables: typed entries identified by a type-name hash, each with
// its size and an offset to its data. Tables can nest. Type names are hashed
// through the compile's hash list when the table is written.
#include <cstdint>
#include <string>
#include <vector>

#include "libzentanimtool/core/file_writer.h"
#include "libzentanimtool/core/hash_list.h"

namespace Zent::Tools {

class CustomDataTableEntry {
 public:
  virtual ~CustomDataTableEntry() = default;
  virtual uint32_t getTypeHash(HashList& hashes) const = 0;
  virtual uint32_t getAlignment() const = 0;
  virtual void write(FileWriter& writer, HashList& hashes) const = 0;
};

class CustomDataTable : public CustomDataTableEntry {
 public:
  std::vector<const CustomDataTableEntry*> entries;  // not owned

  uint32_t getTypeHash(HashList& hashes) const override;  // hashName("ZentAnimCustomDataTable")
  uint32_t getAlignment() const override { return 16; }
  void write(FileWriter& writer, HashList& hashes) const override;
};

class CustomDataJointNames : public CustomDataTableEntry {
 public:
  explicit CustomDataJointNames(std::vector<std::string> names) : names(std::move(names)) {}
  std::vector<std::string> names;

  uint32_t getTypeHash(HashList& hashes) const override;  // hashName("JointNames")
  uint32_t getAlignment() const override { return 4; }
  void write(FileWriter& writer, HashList& hashes) const override;
};

void writeCustomDataTable(FileWriter& writer, const CustomDataTable& table, HashList& hashes);

}  // namespace Zent::Tools
