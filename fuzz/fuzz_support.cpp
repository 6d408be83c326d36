#include "fuzz_support.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/messages.h"

namespace ZentFuzz {
namespace {

void discard(const char* format, va_list args) {
  // Format anyway so that format/argument mismatches still surface under the
  // sanitizers.
  char buffer[512];
  std::vsnprintf(buffer, sizeof buffer, format, args);
}

std::set<std::string>& temporaryPaths() {
  static std::set<std::string> paths;
  return paths;
}

void removeTemporaryFiles() {
  for (const std::string& path : temporaryPaths()) std::remove(path.c_str());
}

}  // namespace

void beginInput() {
  Zent::Tools::setOutputMessageHook(discard);
  Zent::Tools::setErrorMessageHook(discard);
}

std::string temporaryPath(const std::string& suffix) {
  static const std::string prefix = [] {
    const char* folder = std::getenv("TMPDIR");
    // The list exists before the exit handler is registered, so it is still
    // alive when the handler runs.
    temporaryPaths();
    std::atexit(removeTemporaryFiles);
    return std::string(folder && *folder ? folder : "/tmp") + "/zent-fuzz-" + std::to_string(getpid());
  }();
  std::string path = prefix + suffix;
  temporaryPaths().insert(path);
  return path;
}

std::string writeTemporaryFile(const uint8_t* data, size_t size, const std::string& suffix) {
  const std::string path = temporaryPath(suffix);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  return path;
}

void addMorphChannels(const Zent::Scene::Document& document, Zent::Tools::Skeleton& skeleton) {
  for (const Zent::Scene::Controller& controller : document.controllers()) {
    for (const Zent::Scene::MorphTarget& target : controller.morphTargets) {
      if (!target.geometry) continue;
      Zent::Tools::UserChannel channel;
      channel.nodeNameHash = Zent::Tools::nameHash(controller.name);
      channel.channelNameHash = Zent::Tools::nameHash(target.geometry->name);
      skeleton.userChannels.push_back(channel);
    }
  }
  skeleton.numUserChannels = static_cast<uint32_t>(skeleton.userChannels.size());
}

}  // namespace ZentFuzz
