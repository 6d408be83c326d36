#pragma once
// The raw glTF 2.0 model of a document, read through tinygltf with image
// decoding compiled out. Buffers come from the GLB binary chunk, from data:
// URIs (base64), or from files named by a relative path in the document's own
// folder or below it; nothing else is opened and nothing goes to the network.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <tiny_gltf.h>

#include "libzentanimtool/import/gltf/document_outline.h"

namespace Zent::Gltf {

// True for a GLB file (magic "glTF") or a JSON document (first character
// other than white space is '{').
bool isGltfContent(const uint8_t* data, size_t size);

// Throws GltfError naming what is wrong where. `path` locates external
// buffers.
tinygltf::Model loadModel(const std::string& path, std::span<const uint8_t> bytes);

// The outline of a document's JSON (of a GLB file's JSON chunk): throws
// GltfError for a GLB layout that is wrong and for JSON that nests deeper than
// the reader goes.
DocumentOutline outlineDocument(std::span<const uint8_t> bytes);
// The files the buffers of an outline name for the document at `path`, as
// the reader opens them; data: URIs and refused URIs left out.
std::vector<std::string> bufferFiles(const std::string& path, const DocumentOutline& outline);

}  // namespace Zent::Gltf
