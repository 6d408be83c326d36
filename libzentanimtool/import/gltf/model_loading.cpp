// The one translation unit that compiles tinygltf. Images are neither loaded
// nor decoded: the image loader below accepts every image and does nothing.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include "libzentanimtool/import/gltf/model_loading.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "libzentanimtool/import/gltf/document_preparation.h"
#include "libzentanimtool/import/gltf/gltf_error.h"

namespace Zent::Gltf {
namespace {

constexpr uint32_t GLB_MAGIC = 0x46546C67;  // "glTF"
constexpr uint32_t CHUNK_JSON = 0x4E4F534A;
constexpr uint32_t CHUNK_BIN = 0x004E4942;
// tinygltf joins this marker with each buffer URI; the file callbacks below
// take the URI back out, so that they alone decide which file is read.
const char* const BASE_MARKER = "\x01";

uint32_t readU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The GLB layout before tinygltf sees it, so that a fault is named exactly:
// 12-byte header, then chunks of (length, type, data) inside the stated
// length; the first chunk is JSON.
void checkGlbLayout(std::span<const uint8_t> bytes) {
  if (bytes.size() < 20) throw GltfError("GLB header: the file has " + std::to_string(bytes.size()) + " bytes, fewer than a header and one chunk header (20)");
  uint32_t version = readU32(bytes.data() + 4);
  if (version != 2) throw GltfError("GLB header: version " + std::to_string(version) + ", not 2");
  uint64_t length = readU32(bytes.data() + 8);
  if (length > bytes.size()) {
    throw GltfError("GLB header: length " + std::to_string(length) + " is beyond the end of the file (" +
                    std::to_string(bytes.size()) + " bytes)");
  }
  uint64_t offset = 12;
  for (int chunk = 0; offset < length; ++chunk) {
    std::string where = "GLB chunk " + std::to_string(chunk) + " at byte " + std::to_string(offset);
    if (offset + 8 > length) throw GltfError(where + ": its header is cut off by the end of the data");
    uint64_t chunkLength = readU32(bytes.data() + offset);
    uint32_t type = readU32(bytes.data() + offset + 4);
    if (offset + 8 + chunkLength > length) {
      throw GltfError(where + ": its " + std::to_string(chunkLength) + " bytes run past the end of the data (" +
                      std::to_string(length) + " bytes)");
    }
    if (chunk == 0 && type != CHUNK_JSON) throw GltfError(where + ": the first chunk is not JSON");
    if (chunk == 0 && chunkLength == 0) throw GltfError(where + ": the JSON chunk is empty");
    if (chunk == 1 && type == CHUNK_BIN && chunkLength % 4 != 0) throw GltfError(where + ": the BIN chunk length is not a multiple of 4");
    offset += 8 + chunkLength;
  }
}

// The GLB with its JSON chunk replaced by `json` (padded with blanks to a
// multiple of 4); the chunks after it are copied as they are.
std::vector<uint8_t> withJsonChunk(std::span<const uint8_t> glb, const std::string& json) {
  const uint32_t oldLength = readU32(glb.data() + 12);
  const uint32_t length = readU32(glb.data() + 8);
  std::vector<uint8_t> padded(json.begin(), json.end());
  padded.resize((padded.size() + 3) / 4 * 4, ' ');
  std::vector<uint8_t> out(glb.begin(), glb.begin() + 12);
  auto put = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(static_cast<uint32_t>(padded.size()));
  put(CHUNK_JSON);
  out.insert(out.end(), padded.begin(), padded.end());
  out.insert(out.end(), glb.begin() + 20 + oldLength, glb.begin() + length);
  const uint64_t total = out.size();
  if (total > 0xFFFFFFFFu) throw GltfError("GLB header: files of 4 GiB or more are not read");
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(total >> (8 * i));
  return out;
}

// Where external buffers may come from: a relative path without any ".."
// step, resolved against the document's folder.
struct BufferFiles {
  std::filesystem::path folder;
  std::string rejection;  // why the last URI was refused
};

std::string refusalOf(const std::string& uri) {
  if (uri.empty()) return "an empty uri";
  if (uri.find('\0') != std::string::npos) return "a NUL character";
  if (uri.front() == '/' || uri.front() == '\\') return "an absolute path";
  size_t firstSeparator = uri.find_first_of("/\\");
  if (uri.substr(0, firstSeparator).find(':') != std::string::npos) return "a scheme or drive (only data: and relative paths are read)";
  size_t start = 0;
  while (start <= uri.size()) {
    size_t end = uri.find_first_of("/\\", start);
    if (end == std::string::npos) end = uri.size();
    if (uri.compare(start, end - start, "..") == 0 && end - start == 2) return "a '..' step out of the document's folder";
    start = end + 1;
  }
  return "";
}

std::string expandPath(const std::string& joined, void* userData) {
  auto* files = static_cast<BufferFiles*>(userData);
  std::string prefix = std::string(BASE_MARKER) + "/";
  // The second place tinygltf looks is the working folder: never used.
  if (joined.compare(0, prefix.size(), prefix) != 0) return "";
  std::string uri = joined.substr(prefix.size());
  files->rejection = refusalOf(uri);
  if (!files->rejection.empty()) return "";
  return (files->folder / uri).string();
}

bool fileExists(const std::string& path, void*) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

bool readWholeFile(std::vector<unsigned char>* out, std::string* error, const std::string& path, void*) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot be opened";
    return false;
  }
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool ignoreImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  return true;
}

// tinygltf's messages end in newlines and may hold several lines.
std::string firstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  return line.empty() ? "the document is not valid glTF 2.0" : line;
}

}  // namespace

bool isGltfContent(const uint8_t* data, size_t size) {
  if (size >= 4 && readU32(data) == GLB_MAGIC) return true;
  for (size_t i = 0; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '{';
  }
  return false;
}

tinygltf::Model loadModel(const std::string& path, std::span<const uint8_t> bytes) {
  BufferFiles files;
  files.folder = std::filesystem::path(path).parent_path();
  if (files.folder.empty()) files.folder = ".";

  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(ignoreImage, nullptr);
  loader.SetFsCallbacks({fileExists, expandPath, readWholeFile, nullptr, &files});

  tinygltf::Model model;
  std::string error;
  std::string warning;
  bool loaded = false;
  bool binary = bytes.size() >= 4 && readU32(bytes.data()) == GLB_MAGIC;
  std::vector<uint8_t> rewritten;  // the document as tinygltf reads it, when it differs
  std::optional<std::string> json;
  if (binary) {
    checkGlbLayout(bytes);
    if (bytes.size() > 0xFFFFFFFFu) throw GltfError("GLB header: files of 4 GiB or more are not read");
    json = prepareJson(std::string_view(reinterpret_cast<const char*>(bytes.data()) + 20, readU32(bytes.data() + 12)), true);
    if (json) {
      rewritten = withJsonChunk(bytes, *json);
      bytes = rewritten;
    }
    loaded = loader.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(), static_cast<unsigned int>(bytes.size()),
                                         BASE_MARKER, tinygltf::NO_REQUIRE);
  } else {
    if (bytes.size() > 0xFFFFFFFFu) throw GltfError("JSON: documents of 4 GiB or more are not read");
    json = prepareJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), false);
    if (json) bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(json->data()), json->size());
    loaded = loader.LoadASCIIFromString(&model, &error, &warning, reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<unsigned int>(bytes.size()), BASE_MARKER, tinygltf::NO_REQUIRE);
  }
  if (!loaded) {
    if (!files.rejection.empty()) throw GltfError("buffer uri refused: it has " + files.rejection);
    throw GltfError(firstLine(error));
  }
  return model;
}

}  // namespace Zent::Gltf
