#include "zentanimcompiler/scene_document.h"

#include <cstdint>
#include <exception>
#include <fstream>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "libzentanimtool/core/file_io.h"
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

}  // namespace

SceneFormat sceneFormatOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return SceneFormat::Collada;
  return Gltf::looksLikeGltf(leadingBytes(in)) ? SceneFormat::Gltf : SceneFormat::Collada;
}

bool loadSceneDocument(const std::string& path, Collada::Document& document) {
  if (sceneFormatOf(path) == SceneFormat::Collada) return document.load(path);
  try {
    std::optional<std::vector<uint8_t>> bytes = Tools::readWholeFile(path);
    if (!bytes) throw std::runtime_error("cannot be opened");
    document.adopt(Gltf::readGltfDocument(path, *bytes));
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
