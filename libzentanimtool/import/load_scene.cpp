/*
 * Tells a glTF input from a COLLADA one by its leading bytes and hands it to the matching reader,
 * which fills the caller's document. A path is first sorted by file type: a pipe is read once into
 * memory and goes through the overload that takes bytes, an existing file that is neither a pipe
 * nor regular is refused, and the rest are opened for the format test and then read again for
 * loading. glTF failures arrive as exceptions and become a load error on the document with a false
 * result.
 */
#include "libzentanimtool/import/load_scene.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "libzentanimtool/core/file_io.h"
#include "libzentanimtool/core/file_system.h"
#include "libzentanimtool/core/path_text.h"
#include "libzentanimtool/import/collada/collada_reader.h"
#include "libzentanimtool/import/gltf/gltf_reader.h"

namespace Zent::Import {
namespace {

// The first bytes up to and including the first one that is not white
// space: enough to tell the formats apart.
std::vector<uint8_t> leadingBytes(std::FILE* in) {
  // At least four bytes are gathered where the input has them, since a GLB file begins with a
  // four-byte magic. Six spaces and then '{' give seven bytes; input that is all white space is
  // read to its end.
  std::vector<uint8_t> bytes;
  // An int keeps EOF apart from a 0xFF byte.
  for (int c; (c = std::getc(in)) != EOF;) {
    bytes.push_back(static_cast<uint8_t>(c));
    if (bytes.size() >= 4 && c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
  }
  return bytes;
}

// Bytes is a span, or a vector the reader may free early.
template <class Bytes>
bool loadGltf(Bytes&& bytes, const std::string& name, Scene::Document& document, const std::string& animation,
              const AnimationScope& scope) {
  // bad_alloc derives from std::exception, so its handler has to come first to give its own text.
  try {
    document.adopt(Gltf::readGltfDocument(name, std::forward<Bytes>(bytes), animation, scope));
    return true;
  } catch (const std::bad_alloc&) {
    document.setLoadError(name + ": out of memory");
  } catch (const std::exception& error) {
    document.setLoadError(name + ": " + error.what());
  }
  return false;
}

}  // namespace

SceneFormat sceneFormatOf(const std::string& path) {
  const Tools::FileHandle in(Tools::openFile(path, "rb"));
  if (!in) return SceneFormat::Collada;
  return Gltf::looksLikeGltf(leadingBytes(in.get())) ? SceneFormat::Gltf : SceneFormat::Collada;
}

bool loadSceneDocument(const std::string& path, Scene::Document& document, const std::string& animation,
                       const AnimationScope& scope) {
  std::error_code error;
  // With the error code, status does not throw for a missing path: that path fails both type tests
  // below and goes on to sceneFormatOf, which answers Collada.
  const std::filesystem::file_status status = std::filesystem::status(Tools::pathFromUtf8(path), error);
  if (std::filesystem::is_fifo(status)) {
    // A named pipe can be read only once: it is read whole, then its format
    // is told from the bytes.
    std::string reason;
    const std::optional<std::vector<uint8_t>> bytes = Tools::readWholeFileOrReason(path, reason);
    if (!bytes) {
      document.setLoadError(reason);
      return false;
    }
    return loadSceneDocument(bytes->data(), bytes->size(), path, document, animation, scope);
  }
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    // A folder or a device is refused before anything is read from it.
    std::string reason;
    Tools::isReadableInput(path, reason);
    document.setLoadError(path + ": " + reason);
    return false;
  }
  if (sceneFormatOf(path) == SceneFormat::Collada) return Collada::loadColladaDocument(path, document, animation);
  std::string reason;
  std::optional<std::vector<uint8_t>> bytes = Tools::readWholeFile(path, &reason);
  if (!bytes) {
    document.setLoadError(reason);
    return false;
  }
  return loadGltf(std::move(*bytes), path, document, animation, scope);
}

bool loadSceneDocument(const void* data, size_t size, const std::string& name, Scene::Document& document,
                       const std::string& animation, const AnimationScope& scope) {
  const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(data), data ? size : 0);
  if (!Gltf::looksLikeGltf(bytes)) return Collada::loadColladaDocument(data, size, name, document, animation);
  return loadGltf(bytes, name, document, animation, scope);
}

std::vector<std::string> documentFiles(const std::string& path) {
  std::vector<std::string> files{path};
  std::error_code error;
  // The file type is tested first, so that a pipe is not opened by sceneFormatOf, which would use
  // up bytes of it.
  if (!std::filesystem::is_regular_file(Tools::pathFromUtf8(path), error) || sceneFormatOf(path) != SceneFormat::Gltf)
    return files;
  for (std::string& buffer : Gltf::bufferFilesOf(path)) files.push_back(std::move(buffer));
  return files;
}

}  // namespace Zent::Import
