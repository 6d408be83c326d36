#include "libzentanimtool/skeleton/custom_data.h"

namespace Zent::Tools {

uint32_t CustomDataTable::getTypeHash(HashList& hashes) const { return hashes.hashName("ZentAnimCustomDataTable"); }

void CustomDataTable::write(FileWriter& writer, HashList& hashes) const {
  writeCustomDataTable(writer, *this, hashes);
}

uint32_t CustomDataJointNames::getTypeHash(HashList& hashes) const { return hashes.hashName("JointNames"); }

void CustomDataJointNames::write(FileWriter& writer, HashList&) const {
  // Labels are file-wide, so each name's label carries the name itself; joint
  // names are distinct within a skeleton.
  const std::string prefix = "CustomDataJointNames_";
  for (const std::string& name : names) writer.writeOffset32(prefix + name);
  for (const std::string& name : names) {
    writer.setLabel(prefix + name);
    writer.writeBytes(name.c_str(), name.size() + 1);
  }
}

void writeCustomDataTable(FileWriter& writer, const CustomDataTable& table, HashList& hashes) {
  const std::string typeArray = writer.makeUniqueLabel();
  const std::string sizeArray = writer.makeUniqueLabel();
  const std::string dataOffsetArray = writer.makeUniqueLabel();
  std::vector<std::string> entryStart;
  std::vector<std::string> entryEnd;
  for (size_t i = 0; i < table.entries.size(); ++i) {
    entryStart.push_back(writer.makeUniqueLabel());
    entryEnd.push_back(writer.makeUniqueLabel());
  }

  writer.write32(static_cast<uint32_t>(table.entries.size()));
  writer.writeOffset32(typeArray);
  writer.writeOffset32(sizeArray);
  writer.writeOffset32(dataOffsetArray);

  writer.setLabel(typeArray);
  for (const CustomDataTableEntry* entry : table.entries) writer.write32(entry->getTypeHash(hashes));

  writer.setLabel(sizeArray);
  for (size_t i = 0; i < table.entries.size(); ++i) writer.writeOffset32(entryEnd[i], entryStart[i]);

  writer.setLabel(dataOffsetArray);
  for (size_t i = 0; i < table.entries.size(); ++i) writer.writeOffset32(entryStart[i]);

  for (size_t i = 0; i < table.entries.size(); ++i) {
    const CustomDataTableEntry& entry = *table.entries[i];
    writer.align(entry.getAlignment());
    writer.setLabel(entryStart[i]);
    entry.write(writer, hashes);
    writer.align(entry.getAlignment());
    writer.setLabel(entryEnd[i]);
  }
}

}  // namespace Zent::Tools
