#include "libzentanimtool/import/gltf/document_preparation.h"

#include "libzentanimtool/import/gltf/document_outline.h"
#include "libzentanimtool/import/gltf/gltf_error.h"
#include "libzentanimtool/import/gltf/required_extensions.h"

namespace Zent::Gltf {
namespace {

// Rewriting a document walks its tree recursively; documents nested deeper
// than any real one are read as they are.
constexpr size_t MAX_REWRITTEN_DEPTH = 64;

}  // namespace

std::optional<std::string> prepareJson(std::string_view json, const DocumentOutline& outline, bool binary) {
  if (!outline.parsed) return std::nullopt;  // tinygltf names the syntax error
  checkRequiredExtensions(outline.extensionsRequired);
  if (binary) {
    for (size_t b = 1; b < outline.bufferHasUri.size(); ++b) {
      if (!outline.bufferHasUri[b]) {
        throw GltfError("buffers[" + std::to_string(b) +
                        "]: no uri; in a GLB file only the first buffer may omit it (it is the binary chunk)");
      }
    }
  }
  const Repairs repairs = repairsOf(outline);
  if (repairs.empty() || outline.depth > MAX_REWRITTEN_DEPTH) return std::nullopt;
  return repaired(json, repairs);
}

}  // namespace Zent::Gltf
