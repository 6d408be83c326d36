// The one translation unit that compiles tinygltf. Images are neither loaded
// nor decoded: the image loader below accepts every image and does nothing.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include "libzentanimtool/import/gltf/model_loading.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include "libzentanimtool/core/file_io.h"
#include "libzentanimtool/core/file_system.h"
#include "libzentanimtool/core/path_text.h"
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

// The JSON parser and the reader's conversion of extras and extensions go one
// call deeper per level of nesting; far beyond any real document, and within
// the stack of a thread with little of it.
constexpr size_t MAX_JSON_DEPTH = 64;

// Where external buffers may come from: a relative path without any ".."
// step, resolved against the document's folder.
struct BufferFiles {
  std::filesystem::path folder;
  std::string rejection;  // why the last URI was refused
  // The byteLength of each buffer file by its URI as the reader decodes it
  // (the first entry of a URI named twice), and the URI being looked up.
  std::map<std::string, uint64_t> byteLengths;
  std::string uri;
  std::set<std::filesystem::path> read;  // every file read so far, resolved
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
  files->uri = uri;
  return Tools::utf8FromPath(files->folder / Tools::pathFromUtf8(uri));
}

bool fileExists(const std::string& path, void*) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(Tools::pathFromUtf8(path), error);
}

// A buffer file: its size is compared with the buffer's byteLength before
// anything is read, and no more than that is read (a file that grows while it
// is read stops there). A file is read for one buffer only: each buffer holds
// a copy of its whole file, so naming one file many times would multiply it.
bool readWholeFile(std::vector<unsigned char>* out, std::string* error, const std::string& path, void* userData) {
  auto* files = static_cast<BufferFiles*>(userData);
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::error_code ignored;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(Tools::pathFromUtf8(path), ignored);
  if (files->read.count(resolved)) return fail("named by an earlier buffer too (a file backs one buffer only)");
  std::string reason;
  const std::optional<uint64_t> size = Tools::regularFileSize(path, &reason);
  if (!size) return fail(reason);
  const auto known = files->byteLengths.find(files->uri);
  const uint64_t wanted = known != files->byteLengths.end() ? known->second : *size;
  if (*size != wanted) {
    return fail("the file holds " + std::to_string(*size) + " bytes, the buffer's byteLength is " +
                std::to_string(wanted));
  }
  if (wanted > SIZE_MAX) return fail("too large to be read");
  errno = 0;
  const Tools::FileHandle in(Tools::openFile(path, "rb"));
  if (!in) return fail(errno != 0 ? Tools::systemErrorText(errno) : "cannot be opened");
  out->resize(static_cast<size_t>(wanted));
  const size_t count = out->empty() ? 0 : std::fread(out->data(), 1, out->size(), in.get());
  if (count != out->size()) {
    out->clear();
    return fail("the file ends after " + std::to_string(count) + " of its " + std::to_string(wanted) + " bytes");
  }
  files->read.insert(resolved);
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

// The JSON text of a glTF document: a GLB file's first chunk (its layout
// checked), or the whole file.
std::string_view jsonText(std::span<const uint8_t> bytes) {
  if (bytes.size() >= 4 && readU32(bytes.data()) == GLB_MAGIC) {
    checkGlbLayout(bytes);
    // The layout check covers the chunks within the header's length; a
    // length too short for the JSON chunk leaves nothing to look at (the
    // reader refuses such a file).
    const uint64_t length = readU32(bytes.data() + 8);
    const uint64_t chunk = readU32(bytes.data() + 12);
    if (20 + chunk > length) return {};
    return {reinterpret_cast<const char*>(bytes.data() + 20), static_cast<size_t>(chunk)};
  }
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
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

DocumentOutline outlineDocument(std::span<const uint8_t> bytes) {
  DocumentOutline outline = outlineOf(jsonText(bytes));
  // JSON that is not valid is refused by tinygltf's parser, which does not
  // recurse; only what it parses is converted recursively.
  if (outline.parsed && outline.depth > MAX_JSON_DEPTH) {
    throw GltfError("JSON: arrays and objects nest " + std::to_string(outline.depth) + " levels deep, more than the " +
                    std::to_string(MAX_JSON_DEPTH) + " read");
  }
  return outline;
}

std::vector<std::string> bufferFiles(const std::string& path, const DocumentOutline& outline) {
  const std::filesystem::path folder = Tools::pathFromUtf8(path).parent_path();
  std::vector<std::string> files;
  for (const std::optional<std::string>& buffer : outline.bufferUri) {
    if (!buffer || tinygltf::IsDataURI(*buffer)) continue;
    const std::string uri = tinygltf::dlib::urldecode(*buffer);
    if (refusalOf(uri).empty())
      files.push_back(folder.empty() ? uri : Tools::utf8FromPath(folder / Tools::pathFromUtf8(uri)));
  }
  return files;
}

tinygltf::Model loadModel(const std::string& path, std::span<const uint8_t> bytes) {
  const bool binary = bytes.size() >= 4 && readU32(bytes.data()) == GLB_MAGIC;
  if (binary) checkGlbLayout(bytes);
  if (bytes.size() > 0xFFFFFFFFu) {
    throw GltfError(binary ? "GLB header: files of 4 GiB or more are not read"
                           : "JSON: documents of 4 GiB or more are not read");
  }
  // Before anything is parsed into a tree: how deep the JSON nests, and how
  // long each buffer file is said to be.
  const DocumentOutline outline = outlineDocument(bytes);
  BufferFiles files;
  files.folder = Tools::pathFromUtf8(path).parent_path();
  if (files.folder.empty()) files.folder = ".";
  for (size_t b = 0; b < outline.bufferUri.size() && b < outline.bufferByteLength.size(); ++b) {
    const std::optional<std::string>& uri = outline.bufferUri[b];
    if (uri && outline.bufferByteLength[b] && !tinygltf::IsDataURI(*uri))
      files.byteLengths.emplace(tinygltf::dlib::urldecode(*uri), *outline.bufferByteLength[b]);
  }

  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(ignoreImage, nullptr);
  loader.SetFsCallbacks({fileExists, expandPath, readWholeFile, nullptr, &files});

  tinygltf::Model model;
  std::string error;
  std::string warning;
  bool loaded = false;
  std::vector<uint8_t> rewritten;  // the document as tinygltf reads it, when it differs
  std::optional<std::string> json;
  if (binary) {
    json = prepareJson(jsonText(bytes), outline, true);
    if (json) {
      rewritten = withJsonChunk(bytes, *json);
      bytes = rewritten;
    }
    loaded = loader.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(), static_cast<unsigned int>(bytes.size()),
                                         BASE_MARKER, tinygltf::NO_REQUIRE);
  } else {
    json = prepareJson(jsonText(bytes), outline, false);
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
