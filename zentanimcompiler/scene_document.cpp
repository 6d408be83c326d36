#include "zentanimcompiler/scene_document.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

#include "libzentanimtool/core/messages.h"
#include "zentanimcompiler/gltf/gltf_reader.h"

namespace Zent::Compiler {
namespace {

// The first bytes up to and including the first one that is not white
// space: enough to tell the formats apart.
std::vector<uint8_t> leadingBytes(std::ifstream& in) {
  std::vector<uint8_t> bytes;
  char c;
  while (in.get(c)) {
    bytes.push_back(static_cast<uint8_t>(c));
    if (bytes.size() >= 4 && c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
  }
  return bytes;
}

// The file's bytes mapped read-only (the glTF reader copies what it keeps),
// which spares a copy of the binary buffers.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw std::runtime_error("cannot be opened");
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(descriptor);
      throw std::runtime_error("is not a readable file");
    }
    size_ = static_cast<size_t>(status.st_size);
    if (size_ > 0) {
      void* address = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
      if (address == MAP_FAILED) {
        ::close(descriptor);
        throw std::runtime_error("cannot be read");
      }
      data_ = static_cast<const uint8_t*>(address);
    }
    ::close(descriptor);
  }
  ~MappedFile() {
    if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace

SceneFormat sceneFormatOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return SceneFormat::Collada;
  return Gltf::looksLikeGltf(leadingBytes(in)) ? SceneFormat::Gltf : SceneFormat::Collada;
}

bool loadSceneDocument(const std::string& path, Collada::Document& document) {
  if (sceneFormatOf(path) == SceneFormat::Collada) return document.load(path);
  try {
    MappedFile file(path);
    document.adopt(Gltf::readGltfDocument(path, file.bytes()));
    return true;
  } catch (const std::bad_alloc&) {
    document.setLoadError(path + ": out of memory");
  } catch (const std::exception& error) {
    document.setLoadError(path + ": " + error.what());
  }
  Tools::errorMessage("%s\n", document.lastError().c_str());
  return false;
}

}  // namespace Zent::Compiler
