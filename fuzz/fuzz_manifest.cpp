// Build manifest reader on arbitrary text: the JSON reader with the places
// of its values and the schema checks.
#include <exception>
#include <string>

#include "libzentanimtool/batch/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    Zent::Batch::parseManifest(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
  } catch (const Zent::Batch::ManifestError&) {
  }
  return 0;
}
