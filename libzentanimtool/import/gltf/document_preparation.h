#pragma once
// The checks made on a glTF document's JSON before tinygltf reads it, and the
// JSON tinygltf is given.
#include <optional>
#include <string>
#include <string_view>

#include "libzentanimtool/import/gltf/document_outline.h"

namespace Zent::Gltf {

// Throws GltfError for a required extension that is not supported (see
// required_extensions.h) and, in a GLB (`binary`), for a buffer other than
// the first that has no uri: only the first buffer is the binary chunk.
// Returns the JSON to read instead of the document's own when tinygltf would
// refuse something that is legal or never read (see document_outline.h),
// else nothing.
// `outline` is the outline of `json` (outlineOf).
std::optional<std::string> prepareJson(std::string_view json, const DocumentOutline& outline, bool binary);

}  // namespace Zent::Gltf
