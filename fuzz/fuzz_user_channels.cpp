// User-channel definition file parser on arbitrary text.
#include <exception>

#include "fuzz_support.h"
#include "libzentanimtool/skeleton/user_channel_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZentFuzz::beginInput();
  const std::string path = ZentFuzz::writeTemporaryFile(data, size, ".txt");
  try {
    Zent::Tools::HashList hashes;
    Zent::Tools::parseUserChannelFile(path, hashes);
  } catch (const std::exception&) {
  }
  return 0;
}
